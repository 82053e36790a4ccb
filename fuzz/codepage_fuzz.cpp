// Code page 936 both ways on any bytes and any UTF-16 code units: a probe
// gives the size that the conversion then writes; well-formed GBK comes back
// unchanged; whatever the conversions make of bad input converts on without
// further change.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/codepage.h"

namespace lantrel {
namespace {

using test::Hex;

std::string HexUnits(const std::u16string& units) {
  return Hex(std::string_view(reinterpret_cast<const char*>(units.data()), units.size() * 2));
}

std::u16string ToWide(const std::string& bytes, int length) {
  const int needed = MultiByteToWideChar(kCodePageGbk, 0, bytes.c_str(), length, nullptr, 0);
  FUZZ_CHECK(needed > 0, "bytes [" + Hex(bytes) + "] length " + std::to_string(length));
  std::u16string wide(static_cast<std::size_t>(needed), u'\0');
  const int written = MultiByteToWideChar(kCodePageGbk, 0, bytes.c_str(), length, wide.data(), needed);
  FUZZ_CHECK(written == needed, "bytes [" + Hex(bytes) + "] probe " + std::to_string(needed) + " wrote " +
                                    std::to_string(written));
  return wide;
}

std::u16string ToWide(const std::string& bytes) {
  return bytes.empty() ? std::u16string() : ToWide(bytes, static_cast<int>(bytes.size()));
}

std::string ToGbk(const std::u16string& wide, std::uint32_t flags, int length) {
  const int needed = WideCharToMultiByte(kCodePageGbk, flags, wide.c_str(), length, nullptr, 0, nullptr, nullptr);
  FUZZ_CHECK(needed > 0, "units [" + HexUnits(wide) + "] length " + std::to_string(length));
  std::string bytes(static_cast<std::size_t>(needed), '\0');
  const int written =
      WideCharToMultiByte(kCodePageGbk, flags, wide.c_str(), length, bytes.data(), needed, nullptr, nullptr);
  FUZZ_CHECK(written == needed, "units [" + HexUnits(wide) + "] flags " + std::to_string(flags) + " probe " +
                                    std::to_string(needed) + " wrote " + std::to_string(written));
  return bytes;
}

std::string ToGbk(const std::u16string& wide, std::uint32_t flags = 0) {
  return wide.empty() ? std::string() : ToGbk(wide, flags, static_cast<int>(wide.size()));
}

bool HasReplacement(const std::u16string& wide) { return wide.find(u'\uFFFD') != std::u16string::npos; }

// Bytes that the conversions made come back unchanged from a round trip.
void CheckStable(const std::string& gbk, const std::string& shown) {
  const std::u16string wide = ToWide(gbk);
  FUZZ_CHECK(!HasReplacement(wide), shown + " made [" + Hex(gbk) + "]");
  FUZZ_CHECK(ToGbk(wide) == gbk, shown + " made [" + Hex(gbk) + "]");
}

}  // namespace
}  // namespace lantrel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lantrel;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string shownBytes = "bytes [" + Hex(bytes) + "]";

  // Bytes to UTF-16: GBK without malformed or unmapped sequences comes back as it was.
  const std::u16string wide = ToWide(bytes);
  if (!HasReplacement(wide)) {
    FUZZ_CHECK(ToGbk(wide) == bytes, shownBytes + " via [" + HexUnits(wide) + "]");
  }
  CheckStable(ToGbk(wide), shownBytes);

  // With the length -1 the conversion reads up to and including the first zero byte.
  const std::string terminated = bytes.substr(0, bytes.find('\0')) + '\0';
  FUZZ_CHECK(ToWide(bytes, -1) == ToWide(terminated), shownBytes);

  // UTF-16 to bytes: characters that the code page has come back as they were.
  std::u16string units(size / 2, u'\0');
  std::memcpy(units.data(), data, units.size() * 2);
  const std::string shownUnits = "units [" + HexUnits(units) + "]";
  const std::string gbk = ToGbk(units);
  CheckStable(gbk, shownUnits);
  if (units.find(u'?') == std::u16string::npos && gbk.find('?') == std::string::npos) {
    FUZZ_CHECK(ToWide(gbk) == units, shownUnits + " via [" + Hex(gbk) + "]");
  }
  CheckStable(ToGbk(units, WC_COMPOSITECHECK), shownUnits + " composed");
  if (!units.empty()) {
    const std::u16string unitsTerminated = units.substr(0, units.find(u'\0')) + u'\0';
    FUZZ_CHECK(ToGbk(units, 0, -1) == ToGbk(unitsTerminated), shownUnits);
  }
  return 0;
}
