/*
 * A COM stream object that collects bytes through Write and hands them back as text decoded by
 * ICU. Write copies byte arrays into bytes_ at position_, growing it as needed. ReadText decodes
 * from position_ to the end, using the converter that the last accepted Charset put chose through
 * AdodbStreamConverterName and kCharsets. Open must come before Write, ReadText and any Position
 * access. Write needs Type 1 and ReadText needs Type 2, and Type changes only while closed or at
 * position 0, so a byte-to-text round trip runs Type=1, Open, Write, Position=0, Type=2, ReadText.
 * Close drops the bytes but keeps Type, Mode and Charset.
 */
#include "platform/adodb_stream.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace lantrel {
namespace {

// One alias row; name is compared whole against the lower-cased request, so no prefix or partial
// match counts.
struct CharsetName {
  std::string_view name;       // lower case
  const char* converter;       // ICU's name of the decoder
};

// The names that Windows' MIME database knows, with the decoder that stands for
// each. Latin-1 is read as windows-1252, as Windows and browsers read it.
constexpr CharsetName kCharsets[] = {
    {"utf-8", "UTF-8"},
    {"unicode-1-1-utf-8", "UTF-8"},
    {"unicode-2-0-utf-8", "UTF-8"},
    {"x-unicode20utf8", "UTF-8"},
    {"utf-7", "UTF-7"},
    {"unicode-1-1-utf-7", "UTF-7"},
    {"unicode-2-0-utf-7", "UTF-7"},
    {"unicode", "UTF-16LE"},
    {"utf-16", "UTF-16LE"},
    {"utf-16le", "UTF-16LE"},
    {"unicodefffe", "UTF-16BE"},
    {"utf-16be", "UTF-16BE"},
    {"us-ascii", "US-ASCII"},
    {"ascii", "US-ASCII"},
    {"us", "US-ASCII"},
    {"ansi_x3.4-1968", "US-ASCII"},
    {"ansi_x3.4-1986", "US-ASCII"},
    {"iso646-us", "US-ASCII"},
    {"iso_646.irv:1991", "US-ASCII"},
    {"iso-ir-6", "US-ASCII"},
    {"cp367", "US-ASCII"},
    {"ibm367", "US-ASCII"},
    {"csascii", "US-ASCII"},
    {"iso-8859-1", "windows-1252"},
    {"iso8859-1", "windows-1252"},
    {"iso_8859-1", "windows-1252"},
    {"iso_8859-1:1987", "windows-1252"},
    {"iso-ir-100", "windows-1252"},
    {"latin1", "windows-1252"},
    {"l1", "windows-1252"},
    {"cp819", "windows-1252"},
    {"ibm819", "windows-1252"},
    {"csisolatin1", "windows-1252"},
    {"x-ansi", "windows-1252"},
    {"windows-1250", "windows-1250"},
    {"windows-1251", "windows-1251"},
    {"windows-1252", "windows-1252"},
    {"windows-1253", "windows-1253"},
    {"windows-1254", "windows-1254"},
    {"windows-1255", "windows-1255"},
    {"windows-1256", "windows-1256"},
    {"windows-1257", "windows-1257"},
    {"windows-1258", "windows-1258"},
    {"x-cp1250", "windows-1250"},
    {"x-cp1251", "windows-1251"},
    {"cp1250", "windows-1250"},
    {"cp1251", "windows-1251"},
    {"cp1252", "windows-1252"},
    {"iso-8859-2", "ISO-8859-2"},
    {"latin2", "ISO-8859-2"},
    {"l2", "ISO-8859-2"},
    {"iso-8859-3", "ISO-8859-3"},
    {"iso-8859-4", "ISO-8859-4"},
    {"iso-8859-5", "ISO-8859-5"},
    {"iso-8859-6", "ISO-8859-6"},
    {"iso-8859-7", "ISO-8859-7"},
    {"iso-8859-8", "ISO-8859-8"},
    {"iso-8859-8-i", "ISO-8859-8"},
    {"iso-8859-9", "windows-1254"},
    {"latin5", "windows-1254"},
    {"iso-8859-13", "ISO-8859-13"},
    {"iso-8859-15", "ISO-8859-15"},
    {"latin-9", "ISO-8859-15"},
    {"l9", "ISO-8859-15"},
    {"koi8-r", "KOI8-R"},
    {"koi8r", "KOI8-R"},
    {"koi", "KOI8-R"},
    {"koi8", "KOI8-R"},
    {"cskoi8r", "KOI8-R"},
    {"koi8-u", "KOI8-U"},
    {"koi8-ru", "KOI8-U"},
    {"ibm866", "ibm-866"},
    {"cp866", "ibm-866"},
    {"ibm437", "ibm-437"},
    {"cp437", "ibm-437"},
    {"ibm850", "ibm-850"},
    {"cp850", "ibm-850"},
    {"macintosh", "macos-0_2-10.2"},
    {"gb2312", "windows-936-2000"},
    {"gbk", "windows-936-2000"},
    {"cp936", "windows-936-2000"},
    {"windows-936", "windows-936-2000"},
    {"ms936", "windows-936-2000"},
    {"x-gbk", "windows-936-2000"},
    {"chinese", "windows-936-2000"},
    {"csgb2312", "windows-936-2000"},
    {"csgb231280", "windows-936-2000"},
    {"gb_2312-80", "windows-936-2000"},
    {"gb2312-80", "windows-936-2000"},
    {"iso-ir-58", "windows-936-2000"},
    {"euc-cn", "windows-936-2000"},
    {"x-euc-cn", "windows-936-2000"},
    {"gb18030", "gb18030"},
    {"hz-gb-2312", "HZ"},
    {"big5", "windows-950-2000"},
    {"cn-big5", "windows-950-2000"},
    {"csbig5", "windows-950-2000"},
    {"x-x-big5", "windows-950-2000"},
    {"shift_jis", "ibm-943_P15A-2003"},
    {"shift-jis", "ibm-943_P15A-2003"},
    {"sjis", "ibm-943_P15A-2003"},
    {"x-sjis", "ibm-943_P15A-2003"},
    {"ms_kanji", "ibm-943_P15A-2003"},
    {"csshiftjis", "ibm-943_P15A-2003"},
    {"cswindows31j", "ibm-943_P15A-2003"},
    {"windows-31j", "ibm-943_P15A-2003"},
    {"x-ms-cp932", "ibm-943_P15A-2003"},
    {"cp932", "ibm-943_P15A-2003"},
    {"euc-jp", "EUC-JP"},
    {"x-euc-jp", "EUC-JP"},
    {"x-euc", "EUC-JP"},
    {"cseucpkdfmtjapanese", "EUC-JP"},
    {"iso-2022-jp", "ISO_2022,locale=ja,version=0"},
    {"csiso2022jp", "ISO_2022,locale=ja,version=0"},
    {"iso-2022-kr", "ISO_2022,locale=ko,version=0"},
    {"euc-kr", "windows-949-2000"},
    {"cseuckr", "windows-949-2000"},
    {"ks_c_5601-1987", "windows-949-2000"},
    {"ks_c_5601-1989", "windows-949-2000"},
    {"ks_c_5601", "windows-949-2000"},
    {"ksc_5601", "windows-949-2000"},
    {"ksc5601", "windows-949-2000"},
    {"korean", "windows-949-2000"},
    {"csksc56011987", "windows-949-2000"},
    {"iso-ir-149", "windows-949-2000"},
    {"cp949", "windows-949-2000"},
    {"windows-949", "windows-949-2000"},
    {"windows-874", "windows-874-2000"},
    {"tis-620", "windows-874-2000"},
    {"iso-8859-11", "windows-874-2000"},
    {"dos-874", "windows-874-2000"},
};

// The only two values a Type put accepts; any other number is refused and the type stays.
constexpr std::int32_t adTypeBinary = 1;
constexpr std::int32_t adTypeText = 2;

// Deleter that lets every early return in Decode close the ICU converter it opened.
struct ConverterClose {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterClose>;

// Only these three converters have a byte-order mark stripped in ReadText; a UTF-7 or legacy
// stream keeps a leading U+FEFF.
bool IsUnicodeConverter(const char* converter) {
  const std::string_view name(converter);
  return name == "UTF-8" || name == "UTF-16LE" || name == "UTF-16BE";
}

// The bytes decoded; invalid bytes become ICU's substitution characters.
std::optional<std::u16string> Decode(const char* converterName, const std::uint8_t* bytes, std::size_t size) {
  // Two passes: the first finds the UTF-16 length with no buffer, and the second converts into a
  // string of exactly that length.
  UErrorCode status = U_ZERO_ERROR;
  ConverterPtr converter(ucnv_open(converterName, &status));
  // ICU takes an int32 length, so a larger input is refused rather than truncated.
  if (U_FAILURE(status) || !converter || size > static_cast<std::size_t>(INT32_MAX)) {
    return std::nullopt;
  }
  // Empty input gives empty text without calling ICU.
  if (size == 0) {
    return std::u16string();
  }
  const char* source = reinterpret_cast<const char*>(bytes);
  const auto length = static_cast<std::int32_t>(size);
  // With zero capacity, ICU reports U_BUFFER_OVERFLOW_ERROR whenever there is any output; that
  // error is expected and only other failures abort.
  const std::int32_t needed = ucnv_toUChars(converter.get(), nullptr, 0, source, length, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
    return std::nullopt;
  }
  std::u16string text(static_cast<std::size_t>(needed), u'\0');
  status = U_ZERO_ERROR;
  // Clears any state the first pass left in the converter, so the second pass decodes the same
  // bytes from the same starting state.
  ucnv_reset(converter.get());
  const std::int32_t written = ucnv_toUChars(converter.get(), text.data(), needed, source, length, &status);
  // The buffer has no room for a terminator, which ICU reports as a warning only.
  if (U_FAILURE(status)) {
    return std::nullopt;
  }
  // Trims the string to the units ICU reports having written.
  text.resize(static_cast<std::size_t>(written));
  return text;
}

class Stream final : public ComObject {
 public:
  // A put needs exactly one argument and a get needs none. A get that Get does not answer is
  // refused, because only ComCall::kMethod reaches the method names.
  bool Invoke(std::string_view member, ComCall call, std::span<const Variant> args, Variant& result) override {
    if (call == ComCall::kPropertyPut) {
      return args.size() == 1 && Put(member, args[0]);
    }
    if (call == ComCall::kPropertyGet && args.empty() && Get(member, result)) {
      return true;
    }
    if (call != ComCall::kMethod) {
      return false;
    }
    if (SameMemberName(member, "Open")) {
      return Open(args);
    }
    if (SameMemberName(member, "Write")) {
      return Write(args);
    }
    if (SameMemberName(member, "ReadText")) {
      return ReadText(args, result);
    }
    if (SameMemberName(member, "Close")) {
      return Close(args);
    }
    return false;
  }

 private:
  bool Put(std::string_view member, const Variant& value) {
    if (SameMemberName(member, "Type")) {
      const std::optional<std::int32_t> type = VariantToInt32(value);
      // The kind of a stream changes only at its start.
      if (!type || (*type != adTypeBinary && *type != adTypeText) || (open_ && position_ != 0)) {
        return false;
      }
      type_ = *type;
      return true;
    }
    if (SameMemberName(member, "Mode")) {
      const std::optional<std::int32_t> mode = VariantToInt32(value);
      // Any non-negative mode is accepted while closed; it is only stored and returned by Get.
      if (!mode || *mode < 0 || open_) {
        return false;
      }
      mode_ = *mode;
      return true;
    }
    if (SameMemberName(member, "Position")) {
      const std::optional<double> position = VariantToDouble(value);
      // The position must be a whole number from 0 to the stream size inclusive. 2.5 is refused
      // because casting it to size_t and back gives 2.0, and the size itself is allowed so the
      // next Write appends.
      if (!open_ || !position || *position < 0 || *position > static_cast<double>(bytes_.size()) ||
          *position != static_cast<double>(static_cast<std::size_t>(*position))) {
        return false;
      }
      position_ = static_cast<std::size_t>(*position);
      return true;
    }
    if (SameMemberName(member, "Charset")) {
      const std::optional<std::u16string> name = VariantToString(value);
      if (!name) {
        return false;
      }
      // The name is narrowed to ASCII so it can be looked up in the ASCII table.
      std::string ascii;
      for (char16_t c : *name) {
        if (c >= 0x80) {
          return false;  // no charset name has a character beyond ASCII
        }
        ascii += static_cast<char>(c);
      }
      const char* converter = AdodbStreamConverterName(ascii);
      if (converter == nullptr) {
        return false;
      }
      // The name is kept as given, so a get returns the caller's spelling while converter_ changes
      // with it; a refused name leaves both unchanged.
      charset_ = *name;
      converter_ = converter;
      return true;
    }
    return false;
  }

  bool Get(std::string_view member, Variant& result) const {
    if (SameMemberName(member, "Type")) {
      result = type_;
    } else if (SameMemberName(member, "Mode")) {
      result = mode_;
    } else if (SameMemberName(member, "Position") && open_) {
      // Position is readable only while open; otherwise Get fails and so does the Invoke.
      result = static_cast<std::int32_t>(position_);
    } else if (SameMemberName(member, "Charset")) {
      result = charset_;
    } else {
      return false;
    }
    return true;
  }

  bool Open(std::span<const Variant> args) {
    if (!args.empty() || open_) {
      return false;
    }
    // Opening starts from an empty buffer at position 0.
    open_ = true;
    bytes_.clear();
    position_ = 0;
    return true;
  }

  // Writes at the position, over what lies there and beyond the end.
  bool Write(std::span<const Variant> args) {
    if (args.size() != 1 || !open_ || type_ != adTypeBinary) {
      return false;
    }
    const auto* data = std::get_if<ByteSet>(&args[0]);
    if (data == nullptr) {
      return false;
    }
    // Example: with 4 bytes and position 2, writing 3 bytes gives end 5, grows the buffer to 5,
    // overwrites bytes 2 to 4 and leaves the position at 5.
    const std::size_t end = position_ + data->size();
    if (end > bytes_.size()) {
      bytes_.resize(end);
    }
    std::copy(data->begin(), data->end(), bytes_.begin() + static_cast<std::ptrdiff_t>(position_));
    position_ = end;
    return true;
  }

  // Decodes the rest of the stream.
  bool ReadText(std::span<const Variant> args, Variant& result) {
    if (!args.empty() || !open_ || type_ != adTypeText) {
      return false;
    }
    // Decodes from the position to the end; position_ never exceeds bytes_.size() because Position
    // puts and Write both keep it within range.
    std::optional<std::u16string> text =
        Decode(converter_, bytes_.data() + position_, bytes_.size() - position_);
    if (!text) {
      return false;
    }
    // The mark is dropped only when decoding from the start; a UTF-8 mark also decodes to U+FEFF,
    // so one test covers all three converters.
    if (position_ == 0 && IsUnicodeConverter(converter_) && !text->empty() && text->front() == u'\uFEFF') {
      text->erase(0, 1);  // the byte-order mark is not part of the text
    }
    // Reading consumes the rest, so a second ReadText without a Position put returns empty text.
    position_ = bytes_.size();
    result = std::move(*text);
    return true;
  }

  bool Close(std::span<const Variant> args) {
    if (!args.empty() || !open_) {
      return false;
    }
    // Type, Mode and Charset survive a Close; only the contents and position are reset.
    open_ = false;
    bytes_.clear();
    position_ = 0;
    return true;
  }

  // Defaults match the "unicode" row of kCharsets: a text stream decoding UTF-16LE.
  std::int32_t type_ = adTypeText;
  std::int32_t mode_ = 0;
  bool open_ = false;
  ByteSet bytes_;
  std::size_t position_ = 0;
  std::u16string charset_ = u"Unicode";
  const char* converter_ = "UTF-16LE";
};

}  // namespace

// Folds ASCII letters to lower case and scans the table in order for an exact match. For example,
// "GBK" becomes "gbk" and maps to windows-936-2000, while "utf8" matches no row and gives nullptr.
const char* AdodbStreamConverterName(std::string_view charset) {
  std::string lower(charset);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  for (const CharsetName& entry : kCharsets) {
    if (entry.name == lower) {
      return entry.converter;
    }
  }
  return nullptr;
}

// Each call gives a new, independent, closed stream.
ComObjectRef CreateAdodbStream() { return std::make_shared<Stream>(); }

}  // namespace lantrel
