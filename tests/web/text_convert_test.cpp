/*
 * Tests the conversion of GBK text to UTF-16LE bytes and back, with byte strings written as hex,
 * plus a round trip of texts that convert cleanly. TextToWide appends a two-byte zero terminator
 * unless dropTerminator is set. WideToText stops at the first zero code unit and drops a trailing
 * odd byte, so "61 00 62" gives "a".
 */
#include "web/text_convert.h"

#include <gtest/gtest.h>

#include "test_support/hex.h"

namespace lantrel {
namespace {

using test::Bytes;
using test::Hex;

TEST(TextToWideTest, Table) {
  struct Case {
    Text source;
    bool dropTerminator;
    const char* want;
  };
  // Empty text gives no bytes at all, even when the terminator is kept.
  const Case cases[] = {
      {"/", false, "2F 00 00 00"},
      {"/", true, "2F 00"},
      {"\xD6\xD0", false, "2D 4E 00 00"},
      {"a\xD6\xD0", true, "61 00 2D 4E"},
      {"", false, ""},
      {"", true, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(TextToWide(c.source, c.dropTerminator)), c.want) << Hex(c.source) << " drop " << c.dropTerminator;
  }
}

TEST(WideToTextTest, Table) {
  struct Case {
    const char* wide;
    Text want;
  };
  const Case cases[] = {
      {"2D 4E 00 00", "\xD6\xD0"},
      {"2D 4E", "\xD6\xD0"},
      {"61 00 00 00 62 00", "a"},
      {"61 00 62", "a"},
      {"61", ""},
      {"", ""},
      {"00 00 61 00", ""},
      {"AC 20", "\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(WideToText(Bytes(c.wide))), Hex(c.want)) << c.wide;
  }
}

TEST(TextConvertTest, WellFormedTextsRoundTrip) {
  const Text texts[] = {"http://player.example/a?b=c", "\xD6\xD0\xCE\xC4 mixed \x80 text", "\xA1\xA1", "x"};
  for (const Text& t : texts) {
    EXPECT_EQ(WideToText(TextToWide(t)), t) << Hex(t);
    EXPECT_EQ(WideToText(TextToWide(t, true)), t) << Hex(t);
  }
}

}  // namespace
}  // namespace lantrel
