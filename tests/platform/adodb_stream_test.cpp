/*
 * Checks a Stream object reached through the program's COM helpers. Bytes are written into a
 * binary stream, the stream is rewound and switched to text with a chosen Charset, and ReadText
 * decodes them. Decoding is compared with what ICU's converter of the matching name makes of the
 * same bytes. Unknown charset names are refused and the previous charset stays in force; members
 * fail outside their required order, with Open before Write and type changes only at position 0.
 * Each MIME name in the table must map to a converter that ICU can open.
 */
#include "platform/adodb_stream.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "test_support/hex.h"

namespace lantrel {
namespace {

using test::Bytes;
using test::Hex;

// Prints each UTF-16 unit as four hex digits and a space, so u"AB" gives "0041 0042 " and
// mismatches show code units.
std::string HexUnits(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%04X ", static_cast<unsigned>(c));
    out += buffer;
  }
  return out;
}

// What ICU's own decoder of that name makes of the bytes.
std::u16string IcuDecode(const char* name, const ByteSet& bytes) {
  UErrorCode status = U_ZERO_ERROR;
  // ucnv_close as the deleter closes the converter on every return path.
  std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(name, &status), &ucnv_close);
  EXPECT_TRUE(U_SUCCESS(status)) << name;
  // The buffer is sized well above the byte count and then cut to the n units that ucnv_toUChars
  // reports.
  std::u16string out(bytes.size() * 2 + 4, u'\0');
  const std::int32_t n = ucnv_toUChars(converter.get(), out.data(), static_cast<std::int32_t>(out.size()),
                                       reinterpret_cast<const char*>(bytes.data()),
                                       static_cast<std::int32_t>(bytes.size()), &status);
  EXPECT_TRUE(U_SUCCESS(status)) << name;
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// The charset step's sequence of members, the stream's raw text result returned.
std::optional<std::u16string> ReadThrough(const ByteSet& body, const Text& charset, bool* charsetTaken = nullptr) {
  // The steps follow the order the stream requires: binary type and mode before Open, Write while
  // binary, Position back to 0, then text type, Charset and ReadText; Charset's result goes to
  // charsetTaken instead of an assertion.
  ComObjectHolder stream;
  EXPECT_TRUE(ComObjectCreate(stream, "Adodb.Stream"));
  VariantHolder bodyVariant;
  VariantAssign(bodyVariant, body);
  EXPECT_TRUE(ComObjectWriteProperty(stream, "Type", 1));
  EXPECT_TRUE(ComObjectWriteProperty(stream, "Mode", 3));
  EXPECT_TRUE(ComObjectCallMethod(stream, "Open"));
  EXPECT_TRUE(ComObjectCallMethod(stream, "Write", {bodyVariant}));
  EXPECT_TRUE(ComObjectWriteProperty(stream, "Position", 0));
  EXPECT_TRUE(ComObjectWriteProperty(stream, "Type", 2));
  const bool taken = ComObjectWriteProperty(stream, "Charset", charset);
  if (charsetTaken != nullptr) {
    *charsetTaken = taken;
  }
  Variant text;
  // ReadText is invoked directly, not through ComObjectCallTextMethod, so the UTF-16 result comes
  // back without any narrowing.
  const bool read = stream.object->Invoke("ReadText", ComCall::kMethod, {}, text);
  EXPECT_TRUE(ComObjectCallMethod(stream, "Close"));
  // A failed call or a result that is not a string gives nullopt, which callers assert against.
  if (!read || !std::holds_alternative<std::u16string>(text)) {
    return std::nullopt;
  }
  return std::get<std::u16string>(text);
}

TEST(AdodbStream, DecodesAsIcuDecodersDo) {
  struct Case {
    const char* charset;
    const char* icuName;  // ICU's decoder for the same bytes
    const char* bytes;
    bool bomSkipped;
  };
  // Where bomSkipped is set, ICU keeps a leading U+FEFF that the stream drops; a mark after the
  // first byte stays in both, and iso-8859-1 is expected to decode as windows-1252 does, including
  // bytes 80 to 9F.
  const Case cases[] = {
      {"utf-8", "UTF-8", "E4 B8 AD E6 96 87 41", false},
      {"UTF-8", "UTF-8", "EF BB BF E4 B8 AD 41", true},
      {"utf-8", "UTF-8", "41 EF BB BF 42", false},  // a mark inside the text stays
      {"big5", "big5", "A4 A4 A4 E5 41 A1 40", false},
      {"Big5", "big5", "B3 6F AC 4F", false},
      {"shift_jis", "shift_jis", "93 FA 96 7B 8C EA 82 A0 B1 5C", false},
      {"windows-1252", "windows-1252", "63 61 66 E9 20 80 99 9F", false},
      {"iso-8859-1", "windows-1252", "63 61 66 E9 20 80 99 9F", false},
      {"gb18030", "gb18030", "D6 D0 81 30 89 38", false},
      {"koi8-r", "koi8-r", "F0 D2 C9 D7 C5 D4", false},
      {"euc-jp", "euc-jp", "C6 FC CB DC", false},
      {"us-ascii", "US-ASCII", "41 42 43", false},
      {"unicode", "UTF-16LE", "FF FE 2D 4E 87 65", true},
      // Bytes that are not valid in the charset: the decoder's substitutes, no crash.
      {"utf-8", "UTF-8", "FF FE C3 41 E4 B8", false},
      {"big5", "big5", "A4 41 FF", false},
      {"shift_jis", "shift_jis", "81 FF 82", false},
      {"euc-kr", "windows-949-2000", "B0 A1 FF FF B0", false},
      {"unicode", "UTF-16LE", "41 00 00 D8 42", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.charset) + ": " + c.bytes);
    const ByteSet body = Bytes(c.bytes);
    std::u16string expected = IcuDecode(c.icuName, body);
    if (c.bomSkipped) {
      // Asserting first means a case wrongly marked bomSkipped fails instead of erasing a real
      // character.
      ASSERT_EQ(expected.substr(0, 1), u"\uFEFF");
      expected.erase(0, 1);
    }
    const auto decoded = ReadThrough(body, c.charset);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(HexUnits(*decoded), HexUnits(expected));
  }
}

TEST(AdodbStream, ReadTextGoesThroughCodePage936ToTheEndOfTheFirstZero) {
  ComObjectHolder stream;
  ASSERT_TRUE(ComObjectCreate(stream, "Adodb.Stream"));
  VariantHolder body;
  VariantAssign(body, Bytes("E4 B8 AD 00 E6 96 87"));  // "中", a zero, "文" in UTF-8
  ComObjectWriteProperty(stream, "Type", 1);
  ComObjectCallMethod(stream, "Open");
  ComObjectCallMethod(stream, "Write", {body});
  ComObjectWriteProperty(stream, "Position", 0);
  ComObjectWriteProperty(stream, "Type", 2);
  ComObjectWriteProperty(stream, "Charset", "utf-8");
  // Decoding stops at the zero byte, and the first character comes back as its code page 936
  // bytes, not its UTF-8 ones.
  EXPECT_EQ(Hex(ComObjectCallTextMethod(stream, "ReadText")), "D6 D0");
}

TEST(AdodbStream, UnknownCharsetIsRefusedAndTheOldOneDecodes) {
  const ByteSet body = Bytes("41 00 42 00");  // "AB" in UTF-16LE, the stream's first charset
  struct Case {
    const char* charset;
  };
  // An unknown name, an empty one, a known name with a trailing space, non-ASCII bytes and a
  // prefix of a known name are all refused: there is no trimming and no prefix matching.
  const Case cases[] = {{"x-no-such-charset"}, {""}, {"utf-8 "}, {"\xD6\xD0"}, {"utf"}};
  for (const Case& c : cases) {
    // taken starts true so the check sees the value that ReadThrough writes.
    bool taken = true;
    const auto decoded = ReadThrough(body, c.charset, &taken);
    EXPECT_FALSE(taken) << Hex(c.charset);
    ASSERT_TRUE(decoded.has_value()) << Hex(c.charset);
    // With the name refused, the stream's first charset still decodes the bytes as "AB".
    EXPECT_EQ(*decoded, u"AB") << Hex(c.charset);
  }
  // After a known charset, an unknown one leaves it in force.
  ComObjectHolder stream;
  ASSERT_TRUE(ComObjectCreate(stream, "Adodb.Stream"));
  EXPECT_TRUE(ComObjectWriteProperty(stream, "Charset", "big5"));
  EXPECT_FALSE(ComObjectWriteProperty(stream, "Charset", "klingon"));
  // Charset reads back as the last name that was accepted.
  EXPECT_EQ(ComObjectReadTextProperty(stream, "Charset"), "big5");
}

TEST(AdodbStream, MembersWorkOnlyInTheirOrder) {
  ComObjectHolder stream;
  ASSERT_TRUE(ComObjectCreate(stream, "Adodb.Stream"));
  VariantHolder bytes;
  VariantAssign(bytes, Bytes("61 62 63"));
  // Closed: nothing to write, read or position.
  EXPECT_FALSE(ComObjectCallMethod(stream, "Write", {bytes}));
  EXPECT_FALSE(ComObjectWriteProperty(stream, "Position", 0));
  EXPECT_FALSE(ComObjectCallMethod(stream, "ReadText"));
  EXPECT_FALSE(ComObjectCallMethod(stream, "Close"));
  // Mode is accepted while the stream is closed.
  EXPECT_TRUE(ComObjectWriteProperty(stream, "Mode", 3));
  ASSERT_TRUE(ComObjectCallMethod(stream, "Open"));
  EXPECT_FALSE(ComObjectCallMethod(stream, "Open"));           // open already
  EXPECT_FALSE(ComObjectWriteProperty(stream, "Mode", 1));     // only while closed
  EXPECT_FALSE(ComObjectCallMethod(stream, "Write", {bytes}));  // a text stream takes no bytes
  EXPECT_TRUE(ComObjectWriteProperty(stream, "Type", 1));
  EXPECT_FALSE(ComObjectCallMethod(stream, "Write", {"abc"}));  // a string is no byte array
  EXPECT_TRUE(ComObjectCallMethod(stream, "Write", {bytes}));
  // After three bytes are written, Position is 3, the end of the stream.
  EXPECT_EQ(ComObjectReadNumberProperty(stream, "Position"), 3.0);
  EXPECT_FALSE(ComObjectWriteProperty(stream, "Type", 2));      // the kind changes only at the start
  EXPECT_FALSE(ComObjectCallMethod(stream, "ReadText"));        // a byte stream gives no text
  // 4 is one past the 3-byte end and is refused; negative positions are refused too.
  EXPECT_FALSE(ComObjectWriteProperty(stream, "Position", 4));  // beyond the end
  EXPECT_FALSE(ComObjectWriteProperty(stream, "Position", -1));
  EXPECT_TRUE(ComObjectWriteProperty(stream, "Position", 1));
  VariantHolder over;
  VariantAssign(over, Bytes("58 59 5A"));
  // From position 1, "XYZ" replaces "bc" and extends the stream to 4 bytes, "aXYZ".
  EXPECT_TRUE(ComObjectCallMethod(stream, "Write", {over}));  // over "bc" and beyond the end
  EXPECT_TRUE(ComObjectWriteProperty(stream, "Position", 0));
  // Type takes only 1 (binary) and 2 (text).
  EXPECT_FALSE(ComObjectWriteProperty(stream, "Type", 3));
  EXPECT_TRUE(ComObjectWriteProperty(stream, "Type", 2));
  EXPECT_TRUE(ComObjectWriteProperty(stream, "Charset", "us-ascii"));
  EXPECT_EQ(ComObjectCallTextMethod(stream, "ReadText"), "aXYZ");
  EXPECT_EQ(ComObjectCallTextMethod(stream, "ReadText"), "");  // read to the end already
  EXPECT_TRUE(ComObjectCallMethod(stream, "Close"));
  // Opened again, it is empty.
  ASSERT_TRUE(ComObjectCallMethod(stream, "Open"));
  EXPECT_EQ(ComObjectCallTextMethod(stream, "ReadText"), "");
}

TEST(AdodbStream, TheMimeNamesHaveDecoders) {
  const char* names[] = {"utf-8",        "gb2312",       "gbk",          "GB18030",      "big5",
                         "shift_jis",    "euc-jp",       "euc-kr",       "iso-8859-1",   "windows-1250",
                         "windows-1251", "windows-1252", "windows-1253", "windows-1254", "windows-1255",
                         "windows-1256", "windows-1257", "windows-1258", "koi8-r",       "unicode",
                         "us-ascii",     "iso-2022-jp",  "hz-gb-2312",   "utf-7",        "macintosh"};
  for (const char* name : names) {
    // Gives ICU's converter name for a MIME charset name, or nullptr for a name it does not know.
    const char* converter = AdodbStreamConverterName(name);
    ASSERT_NE(converter, nullptr) << name;
    UErrorCode status = U_ZERO_ERROR;
    UConverter* opened = ucnv_open(converter, &status);
    EXPECT_TRUE(U_SUCCESS(status)) << name << " -> " << converter;
    ucnv_close(opened);
  }
  // Both names give one converter, which is what the iso-8859-1 case in DecodesAsIcuDecodersDo
  // relies on.
  EXPECT_STREQ(AdodbStreamConverterName("ISO-8859-1"), AdodbStreamConverterName("windows-1252"));
  EXPECT_EQ(AdodbStreamConverterName("x-no-such-charset"), nullptr);
}

}  // namespace
}  // namespace lantrel
