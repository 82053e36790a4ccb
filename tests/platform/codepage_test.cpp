#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace lantrel {
namespace {

std::u16string ToWide(const std::string& text) {
  const int n = MultiByteToWideChar(kCodePageGbk, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::u16string out(static_cast<std::size_t>(n), u'\0');
  EXPECT_EQ(MultiByteToWideChar(kCodePageGbk, 0, text.data(), static_cast<int>(text.size()), out.data(), n), n);
  return out;
}

std::string ToGbk(const std::u16string& wide, std::uint32_t flags = 0) {
  const int n = WideCharToMultiByte(kCodePageGbk, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  EXPECT_EQ(WideCharToMultiByte(kCodePageGbk, flags, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                                nullptr, nullptr),
            n);
  return out;
}

TEST(CodePage, ProbeCountsTheTerminatorWhenLengthIsMinusOne) {
  EXPECT_EQ(MultiByteToWideChar(kCodePageGbk, 0, "ab\xD6\xD0", -1, nullptr, 0), 4);
  char16_t out[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(MultiByteToWideChar(kCodePageGbk, 0, "ab\xD6\xD0", -1, out, 4), 4);
  EXPECT_EQ(std::u16string(out, 4), std::u16string(u"ab\u4E2D\0", 4));
  EXPECT_EQ(WideCharToMultiByte(kCodePageGbk, 0, u"\u4E2D", -1, nullptr, 0, nullptr, nullptr), 3);
}

TEST(CodePage, RefusesWhatTheSystemCallRefuses) {
  char16_t out[8];
  char bytes[8];
  EXPECT_EQ(MultiByteToWideChar(65001, 0, "a", -1, nullptr, 0), 0);     // another code page
  EXPECT_EQ(MultiByteToWideChar(kCodePageGbk, 0, "a", 0, nullptr, 0), 0);  // nothing to convert
  EXPECT_EQ(MultiByteToWideChar(kCodePageGbk, 0, "abc", -1, out, 2), 0);   // too small
  EXPECT_EQ(WideCharToMultiByte(kCodePageGbk, 0, u"\u4E2D", 1, bytes, 1, nullptr, nullptr), 0);
  EXPECT_EQ(WideCharToMultiByte(kCodePageGbk, 0, nullptr, 1, nullptr, 0, nullptr, nullptr), 0);
}

TEST(CodePage, MicrosoftTableSingleBytes) {
  EXPECT_EQ(ToWide("\x80"), u"\u20AC");  // the euro sign
  EXPECT_EQ(ToGbk(u"\u20AC"), "\x80");
  EXPECT_EQ(ToWide("\xD6\xD0"), u"\u4E2D");
}

TEST(CodePage, MalformedAndUnmappableInputIsReplacedNotRefused) {
  // A lone lead byte at the end, a lead byte with an invalid trail byte.
  EXPECT_FALSE(ToWide("a\x81").empty());
  EXPECT_FALSE(ToWide("\x81\x20z").empty());
  // A lone surrogate and a character outside the code page.
  EXPECT_EQ(ToGbk(u"a\xD800" u"b"), "a?b");
  EXPECT_EQ(ToGbk(u"\u0E01"), "?");  // Thai is not in code page 936
  // Characters that Unicode calls default-ignorable are replaced as well, not dropped.
  EXPECT_EQ(ToGbk(u"a\u2062b\u200Bc"), "a?b?c");
  EXPECT_EQ(ToGbk(u"\u2062\u0301", WC_COMPOSITECHECK), "??");
}

TEST(CodePage, EveryDefinedCharacterRoundTrips) {
  // Every single byte and every lead/trail pair that the table maps to a
  // character comes back unchanged.
  int pairs = 0;
  for (int b = 0; b < 0x100; ++b) {
    if (b >= 0x81 && b <= 0xFE) {
      continue;  // lead bytes: only meaningful with a trail byte
    }
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(ToGbk(ToWide(one)), one) << "byte " << b;
  }
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
      const std::u16string wide = ToWide(pair);
      if (wide.size() != 1 || wide[0] == u'\uFFFD') {
        continue;  // not a character of the table
      }
      ++pairs;
      ASSERT_EQ(ToGbk(wide), pair) << std::hex << "pair " << lead << " " << trail;
    }
  }
  EXPECT_GT(pairs, 21000);  // GBK defines 21886 double-byte characters
}

TEST(CodePage, CompositeCheckComposesWhereTheCodePageHasTheCharacter) {
  // e + combining acute is the code page's e-acute (A8 A6).
  EXPECT_EQ(ToGbk(u"e\u0301", WC_COMPOSITECHECK), "\xA8\xA6");
  // Without the flag the mark is converted on its own (and is not in the code page).
  EXPECT_NE(ToGbk(u"e\u0301", 0), "\xA8\xA6");
  // q + acute has no precomposed form: both characters stay.
  EXPECT_EQ(ToGbk(u"q\u0301", WC_COMPOSITECHECK), ToGbk(u"q\u0301", 0));
  // A compatibility ideograph of the code page is not normalised away.
  const std::u16string compat = ToWide("\xFD\x9C");
  EXPECT_EQ(ToGbk(compat, WC_COMPOSITECHECK), "\xFD\x9C");
}

}  // namespace
}  // namespace lantrel
