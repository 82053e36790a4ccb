#include "web/cookies.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "test_support/hex.h"
#include "test_support/literal_cookie_merge.h"

namespace lantrel {
namespace {

using test::Hex;

// GBK bytes used below: A1 A1 is the full-width space; B0 A1 is a character
// whose second byte is A1; 81 3B is a character whose second byte is ";";
// D6 D0 is U+4E2D.
#define WIDE "\xA1\xA1"

TEST(MergeCookiesTest, WorkedExampleAndEdgeCases) {
  struct Case {
    Text cookies;
    Text newCookies;
    Text merged;
    // newCookies afterwards; when absent, it holds what it held before.
    std::optional<Text> newAfter = {};
  };
  const Case cases[] = {
      // The worked example.
      {"uid=7; lang=en; theme=dark", "lang=fr; theme=deleted; seen=1", "lang=fr; seen=1; uid=7",
       "lang=fr;theme=deleted;seen=1"},
      {"", "", ""},
      {"a=1; b=2; a=3", "", "a=1; b=2"},
      {"a = 1 ;b=2", "", "a=1; b=2"},
      {"a=1; b=2", "b=3", "b=3; a=1"},
      {"a=1; b=2", "a=deleted", "b=2"},
      {"a=1", "a = deleted", "", "a=deleted"},
      {"", "x=deleted; y=1", "y=1", "x=deleted;y=1"},
      {"a=deleted; b=2", "", "b=2"},
      {"SID=1", "sid=2", "sid=2; SID=1"},
      {"flag; a=1", "flag", "flag; a=1"},
      {"t=x=1", "t=y", "t=y"},
      {"", "a=hello world", "a=helloworld", "a=helloworld"},
      {"", "a=1; a=2", "a=1; a=2", "a=1;a=2"},
      {"", "a=1; a=1", "a=1", "a=1;a=1"},
      {"", "=deleted", ""},
      {"", "deleted", "deleted"},
      {"", "a=DELETED", "a=DELETED"},
      {"", "a=1;", "a=1"},
      {"", "a=1;;b=2", "a=1; ; b=2"},
      {"", ";;a=1;;", "; a=1"},
      {"", "a=1;;b=2;;c=3", "a=1; ; b=2; c=3"},
      // A lone empty item after nothing but repeats leaves the separator at the end.
      {"", "a=1;;a=1", "a=1; "},
      // Old items collapse by name first, so the old empty item goes with the repeat after it.
      {"a=1;;a=1", "", "a=1"},
      // Items that differ only in spaces collapse; an old item of a new name stays behind
      // even when only spaces told them apart.
      {"", "a=1 ; a = 1", "a=1", "a=1;a=1"},
      {"a b=1", "ab=2", "ab=2"},
      // The full-width space goes wherever it stands, inside values too.
      {"a" WIDE "=" WIDE "1", "", "a=1"},
      {"", WIDE "b=2" WIDE ";" WIDE "c=3", "b=2; c=3", "b=2;c=3"},
      {"x=1", "x=" WIDE "deleted", "", "x=deleted"},
      {"a=1", WIDE, "a=1", ""},
      {WIDE ";" WIDE "a=1", "", "; a=1"},
      // A1 A1 straddling a character is no space: B0 A1 is one character, and the A1
      // after it pairs with "=", so this item has no "=" and its whole self is its name.
      {"\xB0\xA1\xA1=1", "\xB0\xA1=2", "\xB0\xA1=2; \xB0\xA1\xA1=1"},
      {"\xB0\xA1" WIDE "=1", "\xB0\xA1=2", "\xB0\xA1=2"},
      // A lone A1 at the very end is one byte and stays.
      {"a=\xA1", "", "a=\xA1"},
      // 81 3B is one character, so its ";" separates nothing.
      {"b=1", "a=\x81;b=2", "a=\x81;b=2; b=1"},
      // Deletion is exact: the last 8 bytes, case counting.
      {"d=1", "d=Deleted", "d=Deleted"},
      {"=deleted", "", ""},
      {"\xD6\xD0=1; \xD6\xD0=2", "x=deleted", "\xD6\xD0=1"},
  };
  for (const Case& c : cases) {
    Text cookies = c.cookies;
    Text newCookies = c.newCookies;
    const Text returned = MergeCookies(cookies, newCookies);
    const std::string input = "cookies [" + Hex(c.cookies) + "] newCookies [" + Hex(c.newCookies) + "]";
    EXPECT_EQ(Hex(returned), Hex(c.merged)) << input;
    EXPECT_EQ(Hex(cookies), Hex(c.merged)) << input;
    EXPECT_EQ(Hex(newCookies), Hex(c.newAfter.value_or(c.newCookies))) << input;
  }
}

TEST(CookieItemNameTest, NamesTrimSpacesAndFollowTheDoubleByteRule) {
  struct Case {
    Text item;
    Text name;
  };
  const Case cases[] = {
      {"a=1", "a"},
      {" a =1", "a"},
      {WIDE "a" WIDE "=1", "a"},
      {"a b=1", "a b"},
      {"t=x=1", "t"},
      {"flag", "flag"},
      {"  flag ", "flag"},
      {"=x", ""},
      {"", ""},
      {"=", ""},
      {"SID=1", "SID"},
      // The "=" after A1 is the second byte of a character, so the first "=" that starts a
      // character is the next one.
      {"\xB0\xA1\xA1==1", "\xB0\xA1\xA1="},
      {"\xB0\xA1\xA1=1", "\xB0\xA1\xA1=1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(CookieItemName(c.item)), Hex(c.name)) << "item [" << Hex(c.item) << "]";
  }
}

TEST(CookieListLookupTest, ContainsCookieNameAndFindExactItem) {
  const TextArray items(std::vector<Text>{"a=1", "", "=x", "SID=1", " b =2", "a=1"});
  struct NameCase {
    Text name;
    int want;
  };
  const NameCase names[] = {
      {"a", 1}, {"SID", 1}, {"sid", 0}, {"b", 1}, {" b ", 0}, {"", 1}, {"x", 0}, {"a=1", 0},
  };
  for (const NameCase& c : names) {
    EXPECT_EQ(ContainsCookieName(items, c.name), c.want) << "name [" << Hex(c.name) << "]";
  }
  EXPECT_EQ(ContainsCookieName(TextArray(), ""), 0);
  // An element that starts with "=" has the empty name too.
  EXPECT_EQ(ContainsCookieName(TextArray(std::vector<Text>{"a=1", "=x"}), ""), 1);

  struct ItemCase {
    Text text;
    std::int64_t want;
  };
  const ItemCase exact[] = {
      {"a=1", 1}, {"", 2}, {"SID=1", 4}, {"sid=1", -1}, {"b=2", -1}, {" b =2", 5}, {"a", -1},
  };
  for (const ItemCase& c : exact) {
    EXPECT_EQ(FindExactItem(items, c.text), c.want) << "text [" << Hex(c.text) << "]";
  }
  EXPECT_EQ(FindExactItem(TextArray(), ""), -1);
}

TEST(JoinDistinctTest, FirstOccurrencesInOrder) {
  struct Case {
    Text text;
    Text separator;
    Text want;
  };
  const Case cases[] = {
      {"a; b; a; c; b", "; ", "a; b; c"},
      {"", "; ", ""},
      {"a", "; ", "a"},
      {"a; ", "; ", "a"},
      {"a;;a", ";", "a;"},
      {";a;;b", ";", ";a;b"},
      {"a,A", ",", "a,A"},
      {"a; a", "", "a; a"},
      {"x", "xx", "x"},
      // 81 3B is one character: its ";" separates nothing.
      {"\x81;a;a", ";", "\x81;a;a"},
      {"\xD6\xD0;\xD6\xD0", ";", "\xD6\xD0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(JoinDistinct(c.text, c.separator)), Hex(c.want))
        << "text [" << Hex(c.text) << "] separator [" << Hex(c.separator) << "]";
  }
}

// Random cookie texts built from pieces that stress the merge: few names so that they
// repeat, deletions in several spellings, empty items, both kinds of space, double-byte
// characters whose second byte is A1, "=" or ";", and a lone lead byte.
class CookieTextGenerator {
 public:
  explicit CookieTextGenerator(std::uint32_t seed) : random_(seed) {}

  Text Next() {
    Text text;
    const int items = Pick(6);
    for (int i = 0; i < items; ++i) {
      if (i > 0) {
        text += Pick(8) == 0 ? ";;" : ";";
      }
      text += Item();
    }
    if (Pick(5) == 0) {
      text += ";";
    }
    // Now and then a piece lands anywhere, splitting a character or an item.
    if (!text.empty() && Pick(4) == 0) {
      text.insert(static_cast<std::size_t>(Pick(static_cast<int>(text.size()))), Choose(kNoise));
    }
    return text;
  }

  Text Separator() { return Choose(kSeparators); }

 private:
  Text Item() {
    if (Pick(10) == 0) {
      return Pick(2) == 0 ? "" : Choose(kSpaces);
    }
    Text item = Choose(kSpaces) + Choose(kNames) + Choose(kSpaces);
    if (Pick(6) != 0) {
      item += "=" + Choose(kSpaces) + Choose(kValues);
    }
    return item + Choose(kSpaces);
  }

  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  template <std::size_t N>
  Text Choose(const char* const (&pieces)[N]) {
    return pieces[Pick(static_cast<int>(N))];
  }

  static constexpr const char* kNames[] = {"a", "b", "A", "sid", "\xD6\xD0", "\xB0\xA1", "", "a=", "\x81"};
  static constexpr const char* kValues[] = {"1", "2", "deleted", "DELETED", "=deleted", "x=1", "", "\xD6\xD0",
                                            "de leted", "delet" WIDE "ed", "1\x81"};
  static constexpr const char* kSpaces[] = {"", "", "", " ", WIDE, "  ", "\xA1"};
  static constexpr const char* kNoise[] = {" ", WIDE, "\xA1", ";", "=", "\x81", "\xB0", "; "};
  static constexpr const char* kSeparators[] = {";", "; ", "", "=", "\xA1", "\xA1\xA1", "a"};

  std::mt19937 random_;
};

TEST(MergeCookiesTest, AgreesWithTheStepByStepMerge) {
  constexpr std::uint32_t kSeed = 20261214;
  CookieTextGenerator generator(kSeed);
  for (int round = 0; round < 20000; ++round) {
    const Text cookiesBefore = generator.Next();
    const Text newBefore = generator.Next();
    Text cookies = cookiesBefore;
    Text newCookies = newBefore;
    Text literalCookies = cookiesBefore;
    Text literalNew = newBefore;
    const Text returned = MergeCookies(cookies, newCookies);
    const Text literalReturned = test::LiteralMergeCookies(literalCookies, literalNew);
    const std::string input = "round " + std::to_string(round) + " cookies [" + Hex(cookiesBefore) +
                              "] newCookies [" + Hex(newBefore) + "]";
    ASSERT_EQ(Hex(returned), Hex(literalReturned)) << input;
    ASSERT_EQ(Hex(cookies), Hex(literalCookies)) << input;
    ASSERT_EQ(Hex(newCookies), Hex(literalNew)) << input;

    // JoinDistinct on its own, with separators that split characters as well.
    const Text separator = generator.Separator();
    ASSERT_EQ(Hex(JoinDistinct(cookiesBefore, separator)), Hex(test::LiteralJoinDistinct(cookiesBefore, separator)))
        << "text [" << Hex(cookiesBefore) << "] separator [" << Hex(separator) << "]";
  }
}

}  // namespace
}  // namespace lantrel
