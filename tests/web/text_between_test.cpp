/*
 * Checks TextBetween, which returns the text between a front and a back marker, against a table of
 * cases. A second check confirms that the marker arguments come back exactly as passed. A row that
 * leaves start and caseInsensitive unset calls the three-argument overload. A row that sets either
 * one calls the five-argument form, with the other defaulted.
 */
#include "web/text_between.h"

#include <gtest/gtest.h>

#include <optional>

#include "test_support/hex.h"

namespace lantrel {
namespace {

using test::Hex;

TEST(TextBetweenTest, Table) {
  struct Case {
    Text whole, front, back;
    std::optional<std::int64_t> start;
    std::optional<bool> caseInsensitive;
    Text want;
  };
  // In "abcd" the front "bc" ends at byte 3 while the back "cd" starts at byte 2, before it, so
  // the cut is empty. Likewise, a missing back marker, or one found only before the front, gives
  // empty text.
  const Case cases[] = {
      {"<x><mp3dl>abc</mp3dl></x>", "<mp3dl>", "</mp3dl>", {}, {}, "abc"},
      {"<mp3dl></mp3dl>", "<mp3dl>", "</mp3dl>", {}, {}, ""},
      {"<mp3dl>abc", "<mp3dl>", "</mp3dl>", {}, {}, ""},
      {"</mp3dl><mp3dl>abc", "<mp3dl>", "</mp3dl>", {}, {}, ""},
      {"<MP3DL>abc</MP3DL>", "<mp3dl>", "</mp3dl>", {}, {}, ""},
      {"<MP3DL>abc</MP3DL>", "<mp3dl>", "</mp3dl>", {}, true, "abc"},
      {"Set-Cookie: a=1; path=/", "Set-Cookie:", ";", {}, {}, " a=1"},
      {"Set-Cookie: a=1", "Set-Cookie:", ";", {}, {}, ""},
      {"x/1/2/", "/", "/", {}, {}, "1"},
      {"[1][2]", "[", "]", 3, {}, "2"},
      {"[1][2]", "[", "]", 0, {}, "1"},
      {"[1][2]", "[", "]", 7, {}, ""},
      {"abcd", "bc", "cd", {}, {}, ""},
      {"abc;def", "", ";", 5, {}, "abc"},
      {"abc;def", "abc", "", {}, {}, ""},
      {"", "", "", {}, {}, ""},
      // The front marker is found at byte 3, not inside the character 81 5B.
      {"\x81\x5B[x]", "[", "]", {}, {}, "x"},
      // "#引号" in a marker stands for a double quote.
      {"a=\"q\"", "a=#\xD2\xFD\xBA\xC5", "#\xD2\xFD\xBA\xC5", {}, {}, "q"},
      // The second byte of a character never ends the cut either.
      {"<a>\xB0]x]", "<a>", "]", {}, {}, "\xB0]x"},
  };
  for (const Case& c : cases) {
    const Text got = c.start || c.caseInsensitive
                         ? TextBetween(c.whole, c.front, c.back, c.start.value_or(0), c.caseInsensitive.value_or(false))
                         : TextBetween(c.whole, c.front, c.back);
    EXPECT_EQ(Hex(got), Hex(c.want)) << "whole " << c.whole << " front " << c.front << " back " << c.back;
  }
}

TEST(TextBetweenTest, MarkersAreLeftUnchanged) {
  const Text front = "a=#\xD2\xFD\xBA\xC5";
  const Text back = "#\xD2\xFD\xBA\xC5";
  TextBetween("a=\"q\"", front, back);
  EXPECT_EQ(front, "a=#\xD2\xFD\xBA\xC5");
  EXPECT_EQ(back, "#\xD2\xFD\xBA\xC5");
}

}  // namespace
}  // namespace lantrel
