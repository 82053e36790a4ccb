/*
 * Tests the byte-string text routines, where a byte of 0x80 or above starts a two-byte character
 * that takes the next byte along. Positions are 1-based and out-of-range arguments are clamped
 * rather than rejected. FindText is checked by tables and by a character-walking reference run on
 * random texts. Replace, split, trim, compare, byte-set helpers and TextArray indexing are each
 * checked against tables, and an out-of-range TextArray index must end the process.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "test_support/hex.h"

namespace lantrel {
namespace {

using test::Hex;

// GBK bytes used below: D6 D0 is U+4E2D; 81 5B is a character whose second
// byte is '['; A1 A1 is the full-width space.
const Text kZhong = "\xD6\xD0";
const Text kBracketTrail = "\x81\x5B";
const Text kWideSpace = "\xA1\xA1";

TEST(TextSlices, LeftRightMidClampAtBothEnds) {
  struct Case {
    const char* what;
    Text got;
    Text want;
  };
  // Each case computes its result while the array is built; the loop below only compares.
  const Case cases[] = {
      {"left 2", TextLeft("abcd", 2), "ab"},
      {"left beyond", TextLeft("abcd", 99), "abcd"},
      {"left 0", TextLeft("abcd", 0), ""},
      {"left negative", TextLeft("abcd", -3), ""},
      {"left cuts a character", TextLeft(kZhong, 1), "\xD6"},
      {"right 2", TextRight("abcd", 2), "cd"},
      {"right beyond", TextRight("abcd", 99), "abcd"},
      {"right negative", TextRight("abcd", -1), ""},
      {"mid inside", TextMid("abcdef", 2, 3), "bcd"},
      {"mid runs off the end", TextMid("abcdef", 5, 10), "ef"},
      {"mid start 0", TextMid("abcdef", 0, 2), ""},
      {"mid start beyond", TextMid("abcdef", 7, 1), ""},
      {"mid count 0", TextMid("abcdef", 1, 0), ""},
      {"mid huge count", TextMid("abcdef", 6, INT64_MAX), "f"},
      {"mid of empty", TextMid("", 1, 1), ""},
      {"zero byte is a byte", TextMid(std::string("a\0b", 3), 2, 2), std::string("\0b", 2)},
  };
  for (const Case& c : cases) {
    // Comparing hex forms makes a failure show every byte, including zero bytes and bytes above
    // 0x7F that would print unreadably.
    EXPECT_EQ(Hex(c.got), Hex(c.want)) << c.what;
  }
  // The length counts the embedded zero byte, so the text is not treated as a C string: 3, not 1.
  EXPECT_EQ(TextLength(std::string("a\0b", 3)), 3);
}

// FindText returns a 1-based position or -1. A start below 1 acts as 1. An empty sought text gives
// 1 whenever the start lies inside the text ("abcabc" with start 6 gives 1), but -1 once the start
// passes the end or the text is empty.
TEST(FindTextTest, PositionsAndTheDoubleByteRule) {
  struct Case {
    Text text;
    Text sought;
    std::int64_t start;
    bool caseInsensitive;
    std::int64_t want;
  };
  // For kBracketTrail + "[x]", the bytes are 81 5B 5B 78 5D. From byte 1, 81 5B is one character,
  // so the first '[' tried is byte 3. From byte 2, the walk begins on 5B itself and matches there.
  const Case cases[] = {
      {"abcabc", "bc", 1, false, 2},
      {"abcabc", "bc", 3, false, 5},
      {"abcabc", "bc", 0, false, 2},
      {"abcabc", "bc", -7, false, 2},
      {"abcabc", "bc", 6, false, -1},
      {"abcabc", "bc", 7, false, -1},
      {"abcabc", "", 1, false, 1},
      {"abcabc", "", 6, false, 1},
      {"abcabc", "", 7, false, -1},
      {"", "", 1, false, -1},
      {"", "a", 1, false, -1},
      {"abc", "abcd", 1, false, -1},
      {"aBc", "BC", 1, false, -1},
      {"aBc", "bc", 1, true, 2},
      {"Set-COOKIE", "cookie", 1, true, 5},
      // Only A-Z fold: other bytes compare exactly.
      {"\xC0", "\xE0", 1, true, -1},
      // A match is never tried from the second byte of a character.
      {kBracketTrail + "[x]", "[", 1, false, 3},
      {kBracketTrail + "[x]", "[", 2, false, 2},  // the scan begins at byte 2
      {kZhong + kZhong, "\xD0\xD6", 1, false, -1},
      {"a" + kZhong + "b", kZhong, 1, false, 2},
      {"a" + kZhong + "b", kZhong, 2, false, 2},
      {"a" + kZhong + "b", kZhong, 3, false, -1},
      {"\x81" "A" "a", "a", 1, true, 3},  // 81 41 is one character
      // A lone lead byte at the end is one character.
      {"ab\x81", "\x81", 1, false, 3},
      {std::string("a\0b", 3), std::string("\0b", 2), 1, false, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindText(c.text, c.sought, c.start, c.caseInsensitive), c.want)
        << "text " << Hex(c.text) << " sought " << Hex(c.sought) << " start " << c.start;
  }
}

// Each expected position is where the full pattern first fits after folding. A search that
// restarted from the wrong place after "aaA" or "abab" would miss it.
TEST(FindTextTest, CaseInsensitiveSearchRecoversAfterPartialMatches) {
  // Knuth-Morris-Pratt fallbacks: a partial match must not hide the real one.
  EXPECT_EQ(FindText("aaAAaab", "AAB", 1, true), 5);
  EXPECT_EQ(FindText("abababAbaBAC", "ABAC", 1, true), 9);
  // A folded candidate inside a double-byte character is skipped, the next one found.
  EXPECT_EQ(FindText("\x81" "a" "xa", "A", 1, true), 4);
}

// Pairing depends on where the walk starts. From byte 1 the pairs are 1-2 up to 999-1000, so 1001
// pairs with '[' at 1002. From byte 2 the pairs are 2-3 up to 1000-1001, leaving '[' alone at
// 1002.
TEST(FindTextTest, LongRunsOfLeadBytesStayCorrect) {
  // 1001 lead bytes, then '[': counted from byte 1, the last lead byte takes
  // the '[' along as its second byte; counted from byte 2, '[' stands alone.
  const Text text = Text(1001, '\xB0') + "[";
  EXPECT_EQ(FindText(text, "\xB0\xB0", 1, false), 1);
  EXPECT_EQ(FindText(text, "\xB0\xB0", 2, false), 2);
  EXPECT_EQ(FindText(text, "[", 1, false), -1);
  EXPECT_EQ(FindText(text, "[", 2, false), 1002);
  // B0 '[' matches only at 1001, the character formed when counting from byte 1.
  EXPECT_EQ(FindText(text, "\xB0[", 1, false), 1001);
  EXPECT_EQ(FindText(text, "\xB0[", 2, false), -1);
}

// The plain statement of the rule: walk the characters from the start and
// compare at each one.
std::int64_t ReferenceFind(const Text& text, const Text& sought, std::int64_t start, bool caseInsensitive) {
  // Converts the 1-based start to a 0-based index, clamping anything below 1 to index 0.
  const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start - 1);
  // The end check comes before the empty-pattern check, so an empty text with an empty pattern
  // gives -1, as the table expects.
  if (from >= text.size()) return -1;
  // An empty pattern reports 1, not the start position.
  if (sought.empty()) return 1;
  // Only A-Z fold to lower case, and the fold applies to trail bytes too when they fall in that
  // range.
  auto fold = [&](char c) { return caseInsensitive && c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (std::size_t i = from; i < text.size();) {
    // A match is tried only where the whole pattern fits before the end.
    if (i + sought.size() <= text.size()) {
      bool same = true;
      for (std::size_t k = 0; k < sought.size() && same; ++k) same = fold(text[i + k]) == fold(sought[k]);
      if (same) return static_cast<std::int64_t>(i) + 1;
    }
    // A lead byte skips its partner. A lead byte at the very end moves i past the size, which ends
    // the loop.
    i += static_cast<unsigned char>(text[i]) >= 0x80 ? std::size_t{2} : std::size_t{1};
  }
  return -1;
}

TEST(FindTextTest, AgreesWithTheCharacterWalkOnRandomTexts) {
  // A small alphabet makes partial matches, lead bytes and folds frequent.
  const char alphabet[] = {'a', 'A', 'b', '[', ' ', '\x81', '\xB0', '\xA1', '\x5B'};
  // A fixed seed makes any failing round repeat exactly.
  std::mt19937 rng(20261214);
  auto randomText = [&](std::size_t maxLength) {
    // The length runs from 0 to maxLength inclusive, so empty texts and empty patterns occur.
    Text t(std::uniform_int_distribution<std::size_t>(0, maxLength)(rng), ' ');
    for (char& c : t) c = alphabet[std::uniform_int_distribution<std::size_t>(0, sizeof alphabet - 1)(rng)];
    return t;
  };
  for (int round = 0; round < 20000; ++round) {
    const Text text = randomText(40);
    const Text sought = randomText(4);
    // Starts from -1 to 42 cover the clamp below 1 and starts past the end of a text of at most 40
    // bytes.
    const auto start = std::uniform_int_distribution<std::int64_t>(-1, 42)(rng);
    // Even rounds fold case and odd rounds compare exactly, so both modes get 10000 rounds.
    const bool caseInsensitive = round % 2 == 0;
    // ASSERT stops at the first disagreement, whose hex dump is enough to reproduce it.
    ASSERT_EQ(FindText(text, sought, start, caseInsensitive), ReferenceFind(text, sought, start, caseInsensitive))
        << "text " << Hex(text) << " sought " << Hex(sought) << " start " << start << " ci " << caseInsensitive;
  }
}

// A count of -1 replaces every match and 0 replaces none. The start skips earlier matches, as in
// "a-b-c" from 3. The flag false folds case, as the cookie case shows, while true compares
// exactly. An empty find text leaves the text unchanged.
TEST(ReplaceSubtextTest, Table) {
  struct Case {
    Text text, find, replacement;
    std::int64_t start, count;
    bool caseSensitive;
    Text want;
  };
  const Case cases[] = {
      {"a-b-c", "-", "+", 1, -1, false, "a+b+c"},
      {"a-b-c", "-", "", 1, -1, false, "abc"},
      {"a-b-c", "-", "+", 3, -1, false, "a-b+c"},
      {"a-b-c", "-", "+", 1, 1, false, "a+b-c"},
      {"a-b-c", "-", "+", 1, 0, false, "a-b-c"},
      {"a-b-c", "-", "+", 99, -1, false, "a-b-c"},
      {"a-b-c", "", "+", 1, -1, false, "a-b-c"},
      {"", "-", "+", 1, -1, false, ""},
      {"aaaa", "aa", "b", 1, -1, false, "bb"},             // no overlap
      {"aXa", "a", "aa", 1, -1, false, "aaXaa"},           // never looks into a replacement
      {"set-cookie SET-COOKIE", "Set-Cookie", "Set-Cookie", 1, -1, false, "Set-Cookie Set-Cookie"},
      {"SET x", "set", "get", 1, -1, true, "SET x"},       // case-sensitive
      {kBracketTrail + "[", "[", "(", 1, -1, true, kBracketTrail + "("},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(ReplaceSubtext(c.text, c.find, c.replacement, c.start, c.count, c.caseSensitive)), Hex(c.want))
        << "text " << c.text << " find " << c.find << " start " << c.start;
  }
}

// Copies a TextArray, whose At is 1-based, into a vector so whole results compare in one
// expectation.
std::vector<Text> Items(const TextArray& array) {
  std::vector<Text> out;
  for (std::int64_t i = 1; i <= array.Count(); ++i) {
    out.push_back(array.At(i));
  }
  return out;
}

// One trailing separator adds no empty item: "a," gives {"a"} and "," gives {""}. Each extra
// separator does add one, so a run of two at the end yields one final "". Empty text gives no
// items, and an empty separator gives the whole text as one item.
TEST(SplitTextTest, Table) {
  struct Case {
    Text text, separator;
    std::vector<Text> want;
  };
  const Case cases[] = {
      {"a,b,c", ",", {"a", "b", "c"}},
      {",a", ",", {"", "a"}},
      {"a,,b", ",", {"a", "", "b"}},
      {"a,", ",", {"a"}},
      {",", ",", {""}},
      {";;a=1;;", ";", {"", "", "a=1", ""}},
      {"", ",", {}},
      {"abc", "", {"abc"}},
      {"a\r\nb\r\n\r\n", "\r\n", {"a", "b", ""}},
      {"a; b; ", "; ", {"a", "b"}},
      {kBracketTrail + "[b", "[", {kBracketTrail, "b"}},
      {"aXb", "x", {"aXb"}},  // exact: no folding
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Items(SplitText(c.text, c.separator)), c.want) << "text " << Hex(c.text);
  }
  EXPECT_EQ(Items(SplitText("a,b")), (std::vector<Text>{"a", "b"}));  // "," by default
}

// Only the ASCII space and the two-byte A1 A1 count as spaces; tab, CR and LF stay. The scan walks
// characters, so in B0 A1 A1 the trailing A1 is a lone lead byte, not half of a space.
TEST(SpacesTest, TrimAndRemoveKnowBothSpaces) {
  struct Case {
    Text text, trimmed, removed;
  };
  const Case cases[] = {
      {"  a b  ", "a b", "ab"},
      {kWideSpace + "a" + kWideSpace, "a", "a"},
      {" " + kWideSpace + " ", "", ""},
      {"\ta\t", "\ta\t", "\ta\t"},
      {"a\r\n ", "a\r\n", "a\r\n"},
      {"", "", ""},
      // B0 A1 is a character; the A1 A1 that a byte scan would see is not a space.
      {"\xB0\xA1\xA1", "\xB0\xA1\xA1", "\xB0\xA1\xA1"},
      {" \xB0\xA1" + kWideSpace, "\xB0\xA1", "\xB0\xA1"},
      {"a\xA1", "a\xA1", "a\xA1"},  // a lone lead byte stays
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(TrimBoth(c.text)), Hex(c.trimmed)) << Hex(c.text);
    EXPECT_EQ(Hex(RemoveAllSpaces(c.text)), Hex(c.removed)) << Hex(c.text);
  }
}

// Reduces CompareText's result, whose magnitude is not fixed, to -1, 0 or 1.
int Sign(int v) { return (v > 0) - (v < 0); }

// With false, ASCII letters fold, so "Location: " equals "location: ". A shorter prefix sorts
// first, bytes compare unsigned so FF is above 'a', and the byte after a lead byte never folds.
TEST(CompareTextTest, Table) {
  struct Case {
    Text a, b;
    bool caseSensitive;
    int want;
  };
  const Case cases[] = {
      {"Location: ", "location: ", false, 0},
      {"Location: ", "location: ", true, -1},
      {"abc", "abd", false, -1},
      {"abd", "abc", false, 1},
      {"ab", "abc", false, -1},
      {"", "", false, 0},
      {"", "a", false, -1},
      {"\xB0" "A", "\xB0" "a", false, -1},  // a trail byte does not fold
      {"\xB0\xA1", "\xB0\xA2", false, -1},
      {"\xFF", "a", false, 1},             // unsigned bytes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(CompareText(c.a, c.b, c.caseSensitive)), c.want) << Hex(c.a) << " vs " << Hex(c.b);
  }
}

TEST(ByteSets, ConversionsAndSlices) {
  EXPECT_EQ(ToByteSet("ab"), (ByteSet{'a', 'b'}));
  EXPECT_EQ(ToByteSet(""), ByteSet{});
  // ToText stops at the first zero byte, so {0, 'b'} gives an empty text.
  EXPECT_EQ(ToText(ByteSet{'a', 0, 'b'}), "a");
  EXPECT_EQ(ToText(ByteSet{0, 'b'}), "");
  EXPECT_EQ(ToText(ByteSet{}), "");
  EXPECT_EQ(ToText(ByteSet{'x', 'y'}), "xy");
  EXPECT_EQ(BlankByteSet(3), (ByteSet{0, 0, 0}));
  EXPECT_EQ(BlankByteSet(0), ByteSet{});
  // A negative size gives an empty set rather than failing.
  EXPECT_EQ(BlankByteSet(-2), ByteSet{});
  EXPECT_EQ(ByteSetLeft(ByteSet{1, 2, 3}, 2), (ByteSet{1, 2}));
  EXPECT_EQ(ByteSetLeft(ByteSet{1, 2, 3}, 9), (ByteSet{1, 2, 3}));
  EXPECT_EQ(ByteSetLeft(ByteSet{1, 2, 3}, -1), ByteSet{});
  EXPECT_EQ(ByteSetLength(ByteSet{1, 2, 3}), 3);
  const ByteSet a{1}, b{2, 3};
  // Null entries are skipped, so the result is a then b.
  EXPECT_EQ(ConcatByteSets({&a, nullptr, &b}), (ByteSet{1, 2, 3}));
  EXPECT_EQ(ConcatTexts({"http://", "", "h", "/resource/", "p"}), "http://h/resource/p");
}

// At is 1-based. An index below 1 or past the count exits with code 255 and a message carrying
// error code 4 for the low side and 1 for the high side. An empty array fails at index 1.
TEST(TextArrayDeathTest, IndexesOutOfRangeAreFatal) {
  TextArray array(std::vector<Text>{"a", "b"});
  EXPECT_EQ(array.At(1), "a");
  EXPECT_EQ(array.At(2), "b");
  EXPECT_EXIT((void)array.At(0), testing::ExitedWithCode(255), "错误代码：4.*数组成员引用下标必须大于等于1");
  EXPECT_EXIT((void)array.At(-5), testing::ExitedWithCode(255), "错误代码：4");
  EXPECT_EXIT((void)array.At(3), testing::ExitedWithCode(255), "错误代码：1.*数组成员引用下标超出定义范围");
  EXPECT_EXIT((void)TextArray().At(1), testing::ExitedWithCode(255), "错误代码：1");
}

}  // namespace
}  // namespace lantrel
