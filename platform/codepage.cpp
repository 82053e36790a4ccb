#include "platform/codepage.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/unorm2.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace lantrel {
namespace {

// Microsoft's own table for code page 936.
constexpr const char* kGbkConverterName = "windows-936-2000";

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
struct SetCloser {
  void operator()(USet* set) const { uset_close(set); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;
using SetPtr = std::unique_ptr<USet, SetCloser>;

// ICU's own substitution drops an unmappable code point that Unicode calls
// default-ignorable (U+2062, U+200B and the like) without a trace; this one
// writes the default character for every code unit the code page lacks, as
// the system call does.
void SubstituteEveryUnmappable(const void* /*context*/, UConverterFromUnicodeArgs* args, const UChar* /*units*/,
                               int32_t /*length*/, UChar32 /*codePoint*/, UConverterCallbackReason reason,
                               UErrorCode* status) {
  if (reason <= UCNV_IRREGULAR) {
    *status = U_ZERO_ERROR;
    ucnv_cbFromUWriteSub(args, 0, status);
  }
}

// One converter per thread: ICU converters keep state and are not shared.
// Each conversion resets it before it starts.
UConverter* GbkConverter() {
  thread_local ConverterPtr converter = [] {
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr made(ucnv_open(kGbkConverterName, &status));
    if (U_SUCCESS(status)) {
      ucnv_setFromUCallBack(made.get(), SubstituteEveryUnmappable, nullptr, nullptr, nullptr, &status);
    }
    return U_SUCCESS(status) ? std::move(made) : ConverterPtr();
  }();
  return converter.get();
}

// The characters that code page 936 maps both ways.
const USet* GbkRoundTripSet() {
  thread_local SetPtr set = [] {
    SetPtr made(uset_openEmpty());
    UErrorCode status = U_ZERO_ERROR;
    if (UConverter* converter = GbkConverter()) {
      ucnv_getUnicodeSet(converter, made.get(), UCNV_ROUNDTRIP_SET, &status);
    }
    uset_freeze(made.get());
    return made;
  }();
  return set.get();
}

// Reads the code point at index i of a UTF-16 run and moves i past it; a lone
// surrogate is read as itself.
UChar32 NextCodePoint(const char16_t* units, int& i, int length) {
  const UChar32 first = units[i++];
  if (first >= 0xD800 && first <= 0xDBFF && i < length && units[i] >= 0xDC00 && units[i] <= 0xDFFF) {
    const UChar32 second = units[i++];
    return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
  }
  return first;
}

void AppendCodePoint(std::u16string& out, UChar32 c) {
  if (c <= 0xFFFF) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
  }
}

bool HasNonSpacingMark(const char16_t* src, int length) {
  for (int i = 0; i < length; ++i) {
    // Combining marks all lie above U+02FF.
    if (src[i] >= 0x300 && u_charType(src[i]) == U_NON_SPACING_MARK) {
      return true;
    }
  }
  return false;
}

// Joins each base character with a following non-spacing mark into the
// precomposed character when code page 936 has it; otherwise both stay.
std::u16string ComposeForCodePage(const char16_t* src, int length) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  const USet* mappable = GbkRoundTripSet();
  std::u16string out;
  out.reserve(static_cast<std::size_t>(length));
  std::size_t lastStart = std::u16string::npos;  // where the last code point of out begins
  int i = 0;
  while (i < length) {
    UChar32 c = NextCodePoint(src, i, length);
    if (U_SUCCESS(status) && lastStart != std::u16string::npos && u_charType(c) == U_NON_SPACING_MARK) {
      int at = static_cast<int>(lastStart);
      const UChar32 base = NextCodePoint(out.data(), at, static_cast<int>(out.size()));
      const UChar32 composed = unorm2_composePair(nfc, base, c);
      if (composed >= 0 && uset_contains(mappable, composed)) {
        out.resize(lastStart);
        c = composed;
      }
    }
    lastStart = out.size();
    AppendCodePoint(out, c);
  }
  return out;
}

// True when every byte is below 0x80. Code page 936 maps those one to one onto
// U+0000..U+007F, so such texts (urls, header lines, most pages' heads) need
// no table at all.
bool IsAscii(const char* src, std::size_t length) {
  std::size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, src + i, sizeof word);
    if ((word & 0x8080808080808080ULL) != 0) {
      return false;
    }
  }
  for (; i < length; ++i) {
    if (static_cast<unsigned char>(src[i]) >= 0x80) {
      return false;
    }
  }
  return true;
}

bool IsAscii(const char16_t* src, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (src[i] >= 0x80) {
      return false;
    }
  }
  return true;
}

// A text that IsAscii accepts, copied unit for unit, with the probe protocol below.
template <typename In, typename Out>
int CopyAscii(const In* src, int length, Out* dst, int dstSize) {
  if (dstSize == 0) {
    return length;
  }
  if (dstSize < length) {
    return 0;
  }
  std::transform(src, src + length, dst, [](In unit) { return static_cast<Out>(unit); });
  return length;
}

// The protocol of both calls: with dstSize 0 the size needed, otherwise the
// count converted, or 0 when the destination is too small or ICU fails.
// convert(dst, capacity, status) runs the ICU conversion; it is first called
// with no destination to measure.
template <typename Out, typename Convert>
int ProbeOrConvert(Out* dst, int dstSize, Convert convert) {
  UErrorCode status = U_ZERO_ERROR;
  const std::int32_t needed = convert(static_cast<Out*>(nullptr), 0, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
    return 0;
  }
  if (dstSize == 0) {
    return needed;
  }
  if (dstSize < needed) {
    return 0;
  }
  status = U_ZERO_ERROR;
  const std::int32_t written = convert(dst, dstSize, &status);
  return U_FAILURE(status) ? 0 : written;
}

}  // namespace

int MultiByteToWideChar(unsigned codePage, std::uint32_t flags, const char* src, int srcLength, char16_t* dst,
                        int dstSize) {
  (void)flags;  // no flag changes how code page 936 is read
  if (codePage != kCodePageGbk || src == nullptr || srcLength == 0 || srcLength < -1 || dstSize < 0 ||
      (dstSize > 0 && dst == nullptr)) {
    return 0;
  }
  UConverter* converter = GbkConverter();
  if (converter == nullptr) {
    return 0;
  }
  const auto length =
      static_cast<std::int32_t>(srcLength == -1 ? std::strlen(src) + 1 : static_cast<std::size_t>(srcLength));
  if (IsAscii(src, static_cast<std::size_t>(length))) {
    return CopyAscii(src, length, dst, dstSize);
  }
  return ProbeOrConvert(dst, dstSize, [&](char16_t* out, std::int32_t capacity, UErrorCode* status) {
    ucnv_reset(converter);
    return ucnv_toUChars(converter, out, capacity, src, length, status);
  });
}

int WideCharToMultiByte(unsigned codePage, std::uint32_t flags, const char16_t* src, int srcLength, char* dst,
                        int dstSize, const char* defaultChar, int* usedDefault) {
  if (codePage != kCodePageGbk || src == nullptr || srcLength == 0 || srcLength < -1 || dstSize < 0 ||
      (dstSize > 0 && dst == nullptr) || defaultChar != nullptr || usedDefault != nullptr) {
    return 0;
  }
  UConverter* converter = GbkConverter();
  if (converter == nullptr) {
    return 0;
  }
  const int length = srcLength == -1 ? u_strlen(src) + 1 : srcLength;
  if (IsAscii(src, static_cast<std::size_t>(length))) {
    return CopyAscii(src, length, dst, dstSize);
  }
  std::u16string composed;
  const char16_t* units = src;
  int unitCount = length;
  if ((flags & WC_COMPOSITECHECK) != 0 && HasNonSpacingMark(src, length)) {
    composed = ComposeForCodePage(src, length);
    units = composed.data();
    unitCount = static_cast<int>(composed.size());
  }
  return ProbeOrConvert(dst, dstSize, [&](char* out, std::int32_t capacity, UErrorCode* status) {
    ucnv_reset(converter);
    return ucnv_fromUChars(converter, out, capacity, units, unitCount, status);
  });
}

namespace {
// A length the two calls take: an int, with room for the size they report.
int CallLength(std::size_t size) {
  return static_cast<int>(std::min<std::size_t>(size, std::numeric_limits<int>::max() / 2));
}
}  // namespace

std::u16string GbkToUtf16(std::string_view bytes) {
  if (bytes.empty()) {
    return {};
  }
  const int length = CallLength(bytes.size());
  const int needed = MultiByteToWideChar(kCodePageGbk, 0, bytes.data(), length, nullptr, 0);
  std::u16string out(static_cast<std::size_t>(needed), u'\0');
  if (needed > 0) {
    MultiByteToWideChar(kCodePageGbk, 0, bytes.data(), length, out.data(), needed);
  }
  return out;
}

std::string Utf16ToGbk(std::u16string_view units) {
  if (units.empty()) {
    return {};
  }
  const int length = CallLength(units.size());
  const int needed = WideCharToMultiByte(kCodePageGbk, 0, units.data(), length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(needed), '\0');
  if (needed > 0) {
    WideCharToMultiByte(kCodePageGbk, 0, units.data(), length, out.data(), needed, nullptr, nullptr);
  }
  return out;
}

}  // namespace lantrel
