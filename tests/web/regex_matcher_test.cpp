/*
 * Tests RegexMatcher, which runs a VBScript.RegExp search over code page 936 text and then serves
 * match and sub-match texts, byte positions, replacements and the pattern from the kept results.
 * ExpectReads checks each read twice, with and without the position out-parameter, and expects the
 * same text both times. Other tests cover the empty states, how the search options become the
 * switches of the pattern object, the quote marker, and clones that share the COM objects. They
 * also check that constructors, clones, RegexDestroy and destructors keep COM initialisation and
 * reference counts balanced.
 */
#include "web/regex_matcher.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support/scoped_com_class.h"
#include "test_support/hex.h"

namespace lantrel {
namespace {

using test::Hex;

using test::ScopedClass;

// What one read of a matcher gives: the text and, when asked for, the position.
struct Read {
  const char* what;
  // 1-based: 1 is the first match.
  std::int64_t matchNo;
  std::int64_t subNo;  // 0: RegexMatchText; else RegexSubmatchText with this sub-match number
  std::string_view text;
  // Expected byte offset, or -2 when the match or sub-match does not exist or took no part.
  std::int64_t position;
};

void ExpectReads(RegexMatcher& matcher, std::initializer_list<Read> reads) {
  for (const Read& r : reads) {
    // Seeded with a value no case expects, so a read that leaves the position alone fails the
    // check.
    std::int64_t position = 12345;
    const Text text = r.subNo == 0 ? matcher.RegexMatchText(r.matchNo, &position)
                                   : matcher.RegexSubmatchText(r.matchNo, r.subNo, &position);
    EXPECT_EQ(Hex(text), Hex(r.text)) << r.what << " (" << r.matchNo << ", " << r.subNo << ")";
    EXPECT_EQ(position, r.position) << r.what << " (" << r.matchNo << ", " << r.subNo << ")";
    // Without a position the text is the same.
    const Text again = r.subNo == 0 ? matcher.RegexMatchText(r.matchNo) : matcher.RegexSubmatchText(r.matchNo, r.subNo);
    EXPECT_EQ(again, text) << r.what;
  }
}

TEST(RegexMatcher, WorkedExample) {
  RegexMatcher matcher;
  // "a=1 " is 4 bytes, so the second match "b=22" starts at 4 and its sub-match "22" at 6.
  ASSERT_TRUE(matcher.RegexSearch("(\\w+)=(\\d+)", "a=1 b=22"));
  EXPECT_EQ(matcher.RegexMatchCount(), 2);
  EXPECT_EQ(matcher.RegexSubmatchCount(), 2);
  ExpectReads(matcher, {
                           {"second match", 2, 0, "b=22", 4},
                           {"its second sub-match", 2, 2, "22", 6},
                           {"first sub-match of the first match", 1, 1, "a", 0},
                           {"first match", 1, 0, "a=1", 0},
                           {"first sub-match of the second match", 2, 1, "b", 4},
                       });
  EXPECT_EQ(matcher.RegexGetPattern(), "(\\w+)=(\\d+)");
  // Each match has its two groups swapped; the space between the matches stays.
  EXPECT_EQ(matcher.RegexReplace("$2:$1"), "1:a 22:b");
  // With no replacement each match becomes empty, leaving only the space.
  EXPECT_EQ(matcher.RegexReplace(), " ");
}

TEST(RegexMatcher, NumbersOutsideTheMatchesGiveEmptyTexts) {
  RegexMatcher matcher;
  // Two matches, at offsets 0 and 3; (x)? never takes part.
  ASSERT_TRUE(matcher.RegexSearch("(a)(x)?", "ab a"));
  ASSERT_EQ(matcher.RegexMatchCount(), 2);
  // Match numbers are 1-based: 0, negatives, one past the count and a value beyond 32 bits all
  // give empty texts.
  for (const std::int64_t matchNo : {0LL, -1LL, 3LL, 1LL << 40}) {
    EXPECT_EQ(matcher.RegexMatchText(matchNo), "") << matchNo;
    EXPECT_EQ(matcher.RegexSubmatchText(matchNo, 1), "") << matchNo;
  }
  for (const std::int64_t subNo : {0LL, -5LL, 3LL}) {
    EXPECT_EQ(matcher.RegexSubmatchText(1, subNo), "") << subNo;
  }
  EXPECT_EQ(matcher.RegexSubmatchText(2, 1), "a");
  EXPECT_EQ(matcher.RegexSubmatchText(2, 2), "");  // took no part in the match
}

// The states in which the matcher has nothing to read: before any search, after a
// search without a match, after a refused pattern and without the component.
TEST(RegexMatcher, EmptyStatesGiveZeroAndEmptyTexts) {
  struct Case {
    const char* what;
    const char* pattern;
    bool removeComponent;
    bool searched;
    bool expectedResult;
    const char* expectedPattern;
  };
  // A match-less search still returns true, a refused pattern returns false but is kept as the
  // pattern, and a missing component gives false and no pattern.
  const Case cases[] = {
      {"before the first search", nullptr, false, false, false, ""},
      {"no match", "charset=(\\w+)", false, true, true, "charset=(\\w+)"},
      {"refused pattern", "a(b", false, true, false, "a(b"},
      {"component missing", "a", true, true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared per iteration, so the matcher built after it sees the class missing and the class
    // returns at the iteration's end.
    std::optional<ScopedClass> removed;
    if (c.removeComponent) {
      removed.emplace("VBScript.RegExp", nullptr);
    }
    RegexMatcher matcher;
    if (c.searched) {
      EXPECT_EQ(matcher.RegexSearch(c.pattern, "<html><head>"), c.expectedResult);
    }
    EXPECT_EQ(matcher.RegexMatchCount(), 0);
    EXPECT_EQ(matcher.RegexSubmatchCount(), 0);
    EXPECT_EQ(matcher.RegexMatchText(1), "");
    EXPECT_EQ(matcher.RegexSubmatchText(1, 1), "");
    EXPECT_EQ(matcher.RegexGetPattern(), c.expectedPattern);
    // Replace is checked only where no search was accepted.
    if (!c.searched || c.expectedResult == false) {
      EXPECT_EQ(matcher.RegexReplace("x"), "");
    }
  }
}

TEST(RegexMatcher, OptionsBecomeTheSwitchesOfThePatternObject) {
  struct Case {
    const char* what;
    bool caseSensitive;
    bool multiline;
    bool global;
    const char* ignoreCase;  // as VariantGetText renders the switches
    const char* multilineSwitch;
    const char* globalSwitch;
    std::int64_t matches;  // of "^a" in "A\na\na"
  };
  // "^a" in "A\na\na": with Multiline and case ignored, all three line starts match. Case counting
  // drops the "A", giving 2. Single-line mode leaves only the start of the subject, and
  // first-match-only stops after one.
  const Case cases[] = {
      {"defaults", false, true, true, "-1", "-1", "-1", 3},
      {"case-sensitive", true, true, true, "0", "-1", "-1", 2},
      {"single line", false, false, true, "-1", "0", "-1", 1},
      {"first match only", false, true, false, "-1", "-1", "0", 1},
  };
  for (const Case& c : cases) {
    RegexMatcher matcher;
    // The defaults case uses the short call, so it also checks the default arguments.
    if (c.caseSensitive || !c.multiline || !c.global) {
      ASSERT_TRUE(matcher.RegexSearch("^a", "A\na\na", c.caseSensitive, c.multiline, c.global)) << c.what;
    } else {
      ASSERT_TRUE(matcher.RegexSearch("^a", "A\na\na")) << c.what;
    }
    const ComObjectHolder& object = matcher.PatternObject();
    EXPECT_EQ(VariantGetText(ComObjectReadProperty(object, "IgnoreCase")), c.ignoreCase) << c.what;
    EXPECT_EQ(VariantGetText(ComObjectReadProperty(object, "Multiline")), c.multilineSwitch) << c.what;
    EXPECT_EQ(VariantGetText(ComObjectReadProperty(object, "Global")), c.globalSwitch) << c.what;
    EXPECT_EQ(matcher.RegexMatchCount(), c.matches) << c.what;
  }
}

TEST(RegexMatcher, QuoteMarkerIsTranslatedOnlyWhenAsked) {
  const Text marker = "#\xD2\xFD\xBA\xC5";  // "#引号" in code page 936
  const Text pattern = "content=" + marker + "(\\w+)" + marker;
  const Text subject = "<meta content=\"abc\">";
  RegexMatcher matcher;
  // Without the last argument the marker stays literal in the pattern, so the subject's double
  // quotes do not match it.
  ASSERT_TRUE(matcher.RegexSearch(pattern, subject));
  EXPECT_EQ(matcher.RegexGetPattern(), pattern);
  EXPECT_EQ(matcher.RegexMatchCount(), 0);
  // With the marker translated, the stored pattern has plain double quotes and the sub-match reads
  // the quoted word.
  ASSERT_TRUE(matcher.RegexSearch(pattern, subject, false, true, true, true));
  EXPECT_EQ(matcher.RegexGetPattern(), "content=\"(\\w+)\"");
  EXPECT_EQ(matcher.RegexSubmatchText(1, 1), "abc");
}

// Positions are byte offsets into the code-page-936 subject, found from the
// match's own start and with case counting.
TEST(RegexMatcher, PositionsAreByteOffsetsOfTheMatch) {
  struct Case {
    const char* what;
    const char* pattern;
    const char* subject;
    bool caseSensitive;
    Read read;
  };
  // The positions come from each match's own start. So the second "a" of "aa" is at 1, and in
  // "xbB" the case-counting lookup passes over the lowercase "b". The second sub-match of "a-a"
  // gives 0, the first "a" from that start. Two double-byte characters before "ab" put "b" at 4 +
  // 1 = 5.
  const Case cases[] = {
      {"after double-byte characters", "b", "\xD6\xD0\xCE\xC4" "ab", false, {"", 1, 0, "b", 5}},
      {"a double-byte match", "\xCE\xC4", "\xD6\xD0\xCE\xC4", false, {"", 1, 0, "\xCE\xC4", 2}},
      {"sub-match after double-byte characters", "\xD6\xD0(.)", "a\xD6\xD0\xCE\xC4", false, {"", 1, 1, "\xCE\xC4", 3}},
      {"the same text just before the match", "a", "aa", false, {"", 2, 0, "a", 1}},
      {"an earlier piece in another case", "b", "Bb", true, {"", 1, 0, "b", 1}},
      {"ignoring case, the match itself", "B", "xbB", false, {"", 2, 0, "B", 2}},
      {"sub-match repeated inside the match", "(a)-(a)", "a-a", false, {"", 1, 2, "a", 0}},
      {"an empty match at the end", "$", "ab", false, {"", 1, 0, "", 2}},
      {"an empty sub-match", "(x*)a", "ba", false, {"", 1, 1, "", 1}},
      {"no such match", "a", "ab", false, {"", 2, 0, "", -2}},
      {"no such sub-match", "(a)", "ab", false, {"", 1, 2, "", -2}},
      {"a sub-match that took no part", "(a)|(b)", "b", false, {"", 1, 1, "", -2}},
      {"an empty match inside", "x*", "ab", false, {"", 2, 0, "", 1}},
  };
  for (const Case& c : cases) {
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.RegexSearch(c.pattern, c.subject, c.caseSensitive)) << c.what;
    Read read = c.read;
    read.what = c.what;
    ExpectReads(matcher, {read});
  }
}

TEST(RegexMatcher, TextsCrossCodePage936BothWays) {
  RegexMatcher matcher;
  // "中(.)国" in "中华国 中美国", all in code page 936.
  ASSERT_TRUE(matcher.RegexSearch("\xD6\xD0(.)\xB9\xFA", "\xD6\xD0\xBB\xAA\xB9\xFA \xD6\xD0\xC3\xC0\xB9\xFA"));
  EXPECT_EQ(matcher.RegexMatchCount(), 2);
  EXPECT_EQ(Hex(matcher.RegexSubmatchText(2, 1)), "C3 C0");
  // Each three-character match becomes its middle character in angle brackets, and the space
  // between them stays: nine bytes.
  EXPECT_EQ(Hex(matcher.RegexReplace("<$1>")), "3C BB AA 3E 20 3C C3 C0 3E");
}

TEST(RegexMatcher, NewSearchReplacesTheOldResults) {
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.RegexSearch("\\d", "1 2 3"));
  ASSERT_EQ(matcher.RegexMatchCount(), 3);
  // A refused pattern also drops the earlier three matches.
  EXPECT_FALSE(matcher.RegexSearch("(", "1 2 3"));
  EXPECT_EQ(matcher.RegexMatchCount(), 0);
  EXPECT_EQ(matcher.RegexMatchText(1), "");
  ASSERT_TRUE(matcher.RegexSearch("[a-z]", "x1"));
  EXPECT_EQ(matcher.RegexMatchText(1), "x");
}

TEST(RegexMatcher, CloneSharesTheLastSearchAndGoesItsOwnWay) {
  RegexMatcher original;
  ASSERT_TRUE(original.RegexSearch("(\\w)\\w", "ab cd"));
  // The clone takes one more reference on the same match collection, and it uses the same pattern
  // object.
  const long before = ComObjectReferenceCount(original.MatchCollection());
  std::unique_ptr<RegexMatcher> copy = original.RegexClone();
  EXPECT_EQ(copy->MatchCollection().object, original.MatchCollection().object);
  EXPECT_EQ(copy->PatternObject().object, original.PatternObject().object);
  EXPECT_EQ(ComObjectReferenceCount(original.MatchCollection()), before + 1);
  EXPECT_EQ(copy->RegexMatchText(2), "cd");
  EXPECT_EQ(copy->RegexReplace("$1"), "a c");

  // A new search on the original replaces the original's own objects, while the copy keeps its
  // references to the old ones.
  ASSERT_TRUE(original.RegexSearch("\\d", "1"));
  EXPECT_EQ(original.RegexMatchText(1), "1");
  EXPECT_EQ(copy->RegexMatchText(2), "cd");  // the copy keeps reading the old objects
  original.RegexDestroy();
  EXPECT_EQ(copy->RegexSubmatchText(2, 1), "c");
  EXPECT_EQ(copy->RegexGetPattern(), "(\\w)\\w");
}

// Each matcher, clones included, initialises COM once. RegexDestroy uninitialises at most once,
// and a destroyed matcher's destructor does nothing more.
TEST(RegexMatcher, ComInitialisationStaysBalanced) {
  const int start = CoInitializeCount();
  {
    RegexMatcher matcher;
    EXPECT_EQ(CoInitializeCount(), start + 1);
    ASSERT_TRUE(matcher.RegexSearch("a", "a"));
    std::unique_ptr<RegexMatcher> copy = matcher.RegexClone();
    EXPECT_EQ(CoInitializeCount(), start + 2);
    std::unique_ptr<RegexMatcher> copyOfCopy = copy->RegexClone();
    copy->RegexDestroy();
    copy->RegexDestroy();  // a second destroy uninitialises nothing more
    EXPECT_EQ(CoInitializeCount(), start + 2);
    copy.reset();  // nor does the destructor after it
    EXPECT_EQ(CoInitializeCount(), start + 2);
    EXPECT_EQ(copyOfCopy->RegexMatchText(1), "a");
  }
  // Leaving the scope destroys the matcher and the copy of the copy, bringing the count back to
  // where it started.
  EXPECT_EQ(CoInitializeCount(), start);
}

TEST(RegexMatcher, DestroyReleasesEverything) {
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.RegexSearch("a", "a"));
  ComObjectHolder kept;
  ComObjectCopy(kept, matcher.PatternObject());
  // kept and the matcher hold one reference each.
  EXPECT_EQ(ComObjectReferenceCount(kept), 2);
  matcher.RegexDestroy();
  EXPECT_EQ(ComObjectReferenceCount(kept), 1);
  EXPECT_TRUE(ComObjectIsEmpty(matcher.PatternObject()));
  EXPECT_TRUE(ComObjectIsEmpty(matcher.MatchCollection()));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(matcher.SubjectValue().value));
  EXPECT_FALSE(matcher.RegexSearch("a", "a"));  // a destroyed matcher searches no more
}

TEST(RegexMatcher, CharsetPatternCapturesTheDeclaredCharset) {
  // ".+?" stops at the first "charset=", and "[^\\w]?" allows one non-word character such as a
  // quote. A blank followed by a quote is two such characters, so that case fails. A newline stops
  // "." from matching. With two declarations, the first one wins.
  const Text pattern = "<meta.+?charset=[^\\w]?([-\\w]+)";
  struct Case {
    const char* head;
    const char* charset;
  };
  const Case cases[] = {
      {"<html><head><meta charset=\"utf-8\"><title>", "utf-8"},
      {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />", "gb2312"},
      {"<META HTTP-EQUIV=\"CONTENT-TYPE\" CONTENT=\"TEXT/HTML; CHARSET=GBK\">", "GBK"},
      {"<head>charset=big5</head>", ""},
      {"<meta content=\"text/html; charset= 'utf-8'\">", ""},
      {"<meta charset='windows-1251'><meta charset=\"utf-8\">", "windows-1251"},
      {"<meta charset=x_user_defined>", "x_user_defined"},
      {"<meta\ncharset=utf-8>", ""},
      {"<meta charset=>", ""},
  };
  for (const Case& c : cases) {
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.RegexSearch(pattern, c.head)) << c.head;
    EXPECT_EQ(matcher.RegexSubmatchText(1, 1), c.charset) << c.head;
  }
}

TEST(RegexMatcher, NoOpDoesNothing) {
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.RegexSearch("b", "abc"));
  const int count = CoInitializeCount();
  // The count is read again afterwards to show that RegexNoOp neither initialises nor
  // uninitialises COM and leaves the results readable.
  matcher.RegexNoOp();
  EXPECT_EQ(matcher.RegexMatchText(1), "b");
  EXPECT_EQ(CoInitializeCount(), count);
}

}  // namespace
}  // namespace lantrel
