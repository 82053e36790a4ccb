/*
 * Exercises the VBScript.RegExp object only through the ComObject helpers and checks matches,
 * sub-matches, replacements and refusals against expected answers. MakeRegExp writes Pattern and
 * the three switches, Execute reads every match through Count, Item, Value, FirstIndex, Length and
 * SubMatches into FoundMatch records, and the Show overloads turn results into readable strings so
 * a mismatch prints both sides. The first test loads its cases from regexp_cases.txt in the
 * directory named by LANTREL_TEST_DATA. The later tests cover the dialect's ASCII-only classes and
 * line rules, property defaults and type refusals, collection indexes, Test, the backtracking
 * limit and random patterns. Every test builds its own objects, so no state passes from one test
 * to another.
 */
#include "platform/vbscript_regexp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace lantrel {
namespace {

// A code-unit string as readable ASCII with \uXXXX for everything else.
std::string Show(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
      out += buffer;
    }
  }
  return out;
}

// All three switches default to false, so `{}` gives a case-sensitive, single-match, single-line
// regexp. Brace initialisers elsewhere follow this field order: ignoreCase, global, multiline.
struct Switches {
  bool ignoreCase = false;
  bool global = false;
  bool multiline = false;
};

// One found match: its value, FirstIndex and sub-matches (nullopt: took no part).
struct FoundMatch {
  std::u16string value;
  std::int32_t firstIndex = 0;
  std::vector<std::optional<std::u16string>> subMatches;
  // The defaulted equality lets EXPECT_EQ compare a whole optional vector of matches, as in the
  // runaway-backtracking test.
  bool operator==(const FoundMatch&) const = default;
};

// A match at 3 with value "ab", one group "a" and one group that took no part prints as @3 "ab"
// "a" (none).
std::string Show(const FoundMatch& m) {
  std::string out = "@" + std::to_string(m.firstIndex) + " \"" + Show(m.value) + "\"";
  for (const auto& sub : m.subMatches) {
    out += sub ? " \"" + Show(*sub) + "\"" : " (none)";
  }
  return out;
}

// Three outcomes are kept apart: a failed Execute, an empty match list ("no match"), or each match
// followed by "; ". Comparing these strings makes a failing case print both results readably.
std::string Show(const std::optional<std::vector<FoundMatch>>& matches) {
  if (!matches) {
    return "Execute failed";
  }
  std::string out;
  for (const FoundMatch& m : *matches) {
    out += Show(m) + "; ";
  }
  return out.empty() ? "no match" : out;
}

// EXPECT rather than ASSERT lets a helper that returns a value record a failed write. The object
// is still returned, and the caller finds out through its own checks.
ComObjectHolder MakeRegExp(const std::u16string& pattern, Switches switches) {
  ComObjectHolder regexp;
  EXPECT_TRUE(ComObjectCreate(regexp, "VBScript.RegExp"));
  EXPECT_TRUE(ComObjectWriteProperty(regexp, "Pattern", pattern));
  EXPECT_TRUE(ComObjectWriteProperty(regexp, "IgnoreCase", switches.ignoreCase));
  EXPECT_TRUE(ComObjectWriteProperty(regexp, "Global", switches.global));
  EXPECT_TRUE(ComObjectWriteProperty(regexp, "Multiline", switches.multiline));
  return regexp;
}

// Only the u16string alternative counts as text. Any other Variant kind, such as the empty value
// given for a group that took no part, yields nullopt.
std::optional<std::u16string> AsString(const Variant& v) {
  if (const auto* s = std::get_if<std::u16string>(&v)) {
    return *s;
  }
  return std::nullopt;
}

// Runs Execute and reads every match through the object's members.
std::optional<std::vector<FoundMatch>> Execute(ComObjectHolder& regexp, const std::u16string& subject) {
  // An empty holder means Execute itself failed, for example on a refused pattern or when the
  // engine's limit ends the search. That failure is reported as nullopt for the whole call, never
  // as a partial list.
  ComObjectHolder matches = ComObjectCallObjectMethod(regexp, "Execute", {subject});
  if (ComObjectIsEmpty(matches)) {
    return std::nullopt;
  }
  std::vector<FoundMatch> found;
  // Count is read as a number and truncated to int32 before being used as the loop bound.
  const auto count = static_cast<std::int32_t>(ComObjectReadNumberProperty(matches, "Count"));
  for (std::int32_t i = 0; i < count; ++i) {
    const ComObjectHolder match = ComObjectReadObjectProperty(matches, "Item", {i});
    FoundMatch m;
    // A Value that is not text becomes a visible marker rather than an empty string, so the diff
    // shows it.
    m.value = AsString(ComObjectReadProperty(match, "Value").value).value_or(u"<not a string>");
    m.firstIndex = static_cast<std::int32_t>(ComObjectReadNumberProperty(match, "FirstIndex"));
    // Length must agree with the value's count of UTF-16 code units. This checks the object's
    // members against each other, not against the expected data.
    EXPECT_EQ(ComObjectReadNumberProperty(match, "Length"), static_cast<double>(m.value.size()));
    const ComObjectHolder subs = ComObjectReadObjectProperty(match, "SubMatches");
    const auto subCount = static_cast<std::int32_t>(ComObjectReadNumberProperty(subs, "Count"));
    for (std::int32_t k = 0; k < subCount; ++k) {
      // Each sub-match keeps its position. A group that took no part becomes nullopt, matching the
      // "u" token of the data file.
      m.subMatches.push_back(AsString(ComObjectReadProperty(subs, "Item", {k}).value));
    }
    found.push_back(std::move(m));
  }
  return found;
}

// Invoke is called directly so that a failed Replace is seen as false, not folded into an empty
// result. A result that is not text also gives nullopt.
std::optional<std::u16string> Replace(ComObjectHolder& regexp, const std::u16string& subject,
                                      const std::u16string& replacement) {
  Variant result;
  if (!regexp.object->Invoke("Replace", ComCall::kMethod, std::vector<Variant>{subject, replacement}, result)) {
    return std::nullopt;
  }
  return AsString(result);
}

// --- The differential test: answers made by node from the same cases ---

struct DataCase {
  std::string description;
  std::u16string pattern;
  Switches switches;
  std::u16string subject;
  std::optional<std::u16string> replacement;
  // A refused case expects Execute, Test and Replace all to fail. Its matches and replacement
  // lines are not consulted.
  bool refused = false;
  std::vector<FoundMatch> matches;
  // This holds the expected result of Replace. It is checked only when replacement is present, and
  // an absent value is compared as the empty string.
  std::optional<std::u16string> replaced;
};

// "u" stands for a value that is absent. Any other token has its first two characters skipped, and
// each following group of four hex digits becomes one code unit, so two leading characters
// followed by 00410042 yield u"AB". A trailing group shorter than four digits is dropped, and a
// non-hex group makes std::stoul throw.
std::optional<std::u16string> ParseToken(const std::string& token) {
  if (token == "u") {
    return std::nullopt;
  }
  std::u16string out;
  for (std::size_t i = 2; i + 4 <= token.size(); i += 4) {
    out += static_cast<char16_t>(std::stoul(token.substr(i, 4), nullptr, 16));
  }
  return out;
}

// The format is one key word per line. A "#" line names the cases after it, and "case" opens a new
// case that the following lines fill in. Lines of unknown keys are ignored. A file that cannot be
// opened yields no cases, which the test's ASSERT_FALSE reports.
std::vector<DataCase> LoadCases(const std::string& path) {
  std::ifstream in(path);
  std::vector<DataCase> cases;
  std::string line;
  std::string description;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    // The whole line, "#" included, becomes the trace text of each following case until the next
    // "#" line.
    if (key == "#") {
      description = line;
    } else if (key == "case") {
      cases.emplace_back();
      cases.back().description = description;
    } else if (cases.empty()) {
      continue;
    } else if (key == "pattern" || key == "subject" || key == "replacement" || key == "replaced") {
      std::string token;
      words >> token;
      // An absent ("u") value becomes the empty string here. The conditional picks the member to
      // assign, and emplace() makes replacement or replaced present even when its value is empty,
      // so presence records that the line appeared.
      const std::u16string value = ParseToken(token).value_or(u"");
      DataCase& c = cases.back();
      (key == "pattern" ? c.pattern : key == "subject" ? c.subject : key == "replacement" ? c.replacement.emplace()
                                                                                           : c.replaced.emplace()) =
          value;
    } else if (key == "flags") {
      std::string flags;
      words >> flags;
      Switches& s = cases.back().switches;
      // Letters may stand in any order. A letter that is missing turns its switch off, since each
      // switch is recomputed on every flags line.
      s.ignoreCase = flags.find('i') != std::string::npos;
      s.global = flags.find('g') != std::string::npos;
      s.multiline = flags.find('m') != std::string::npos;
    } else if (key == "error") {
      cases.back().refused = true;
    } else if (key == "match") {
      FoundMatch m;
      std::string token;
      // A match line reads FirstIndex as an integer, then the value token, then one token per
      // sub-match until the line ends.
      words >> m.firstIndex >> token;
      m.value = ParseToken(token).value_or(u"");
      while (words >> token) {
        m.subMatches.push_back(ParseToken(token));
      }
      cases.back().matches.push_back(std::move(m));
    }
  }
  return cases;
}

TEST(VBScriptRegExp, AgreesWithAnEcmaScriptEngine) {
  // The data file is found only through this variable, so the test stops at once when it is unset.
  const char* dir = std::getenv("LANTREL_TEST_DATA");
  ASSERT_NE(dir, nullptr) << "LANTREL_TEST_DATA is not set";
  const std::vector<DataCase> cases = LoadCases(std::string(dir) + "/regexp_cases.txt");
  ASSERT_FALSE(cases.empty());
  for (const DataCase& c : cases) {
    // The "#" description of the case is attached to every failure inside this iteration.
    SCOPED_TRACE(c.description);
    ComObjectHolder regexp = MakeRegExp(c.pattern, c.switches);
    const auto found = Execute(regexp, c.subject);
    // A pattern the expected data refuses must fail on all three entry points. The replacement
    // u"x" only gives Replace something to work with.
    if (c.refused) {
      EXPECT_EQ(found, std::nullopt) << Show(found);
      Variant ignored;
      EXPECT_FALSE(regexp.object->Invoke("Test", ComCall::kMethod, std::vector<Variant>{c.subject}, ignored));
      EXPECT_EQ(Replace(regexp, c.subject, u"x"), std::nullopt);
      continue;
    }
    // The rendered strings are compared rather than the vectors, so a mismatch prints indexes,
    // values and sub-matches on both sides.
    EXPECT_EQ(Show(found), Show(std::optional(c.matches)));
    if (c.replacement) {
      const auto replaced = Replace(regexp, c.subject, *c.replacement);
      // This ASSERT inside the loop ends the whole test at the first case whose Replace fails.
      ASSERT_TRUE(replaced.has_value());
      EXPECT_EQ(Show(*replaced), Show(c.replaced.value_or(u"")));
    }
  }
}

// --- The dialect where it parts from today's ECMAScript, and the object's members ---

TEST(VBScriptRegExp, DialectOfTheScriptingEngines) {
  struct Case {
    const char* what;
    std::u16string pattern;
    Switches switches;
    std::u16string subject;
    // Only the values are compared here; indexes and sub-matches are left to the data-driven test.
    std::vector<std::u16string> values;  // of every match, in order
  };
  // The braces follow the field order ignoreCase, global, multiline; for example gm is global plus
  // multiline.
  const Switches g{false, true, false};
  const Switches gm{false, true, true};
  const Switches gi{true, true, false};
  // In the IgnoreCase case the Kelvin sign and the long s must not match \w, while plain k does.
  // Folding to ASCII letters is thus not part of \w.
  const Case cases[] = {
      {"dot takes a carriage return", u"a.b", g, u"a\rb a\nb", {u"a\rb"}},
      {"only a line feed ends a line", u"^\\w", gm, u"a\rb\nc", {u"a", u"c"}},
      {"dollar only before a line feed", u"\\w$", gm, u"a\rb\nc", {u"b", u"c"}},
      {"\\s is ASCII", u"\\s+", g, u"a\u00A0b\u3000c\u2028d e", {u" "}},
      {"\\S takes Unicode spaces", u"\\S+", g, u"\u00A0\u3000 x", {u"\u00A0\u3000", u"x"}},
      {"\\d is ASCII", u"\\d+", g, u"\uFF11\u0661 42", {u"42"}},
      {"\\w is ASCII", u"\\w+", g, u"\u00E9t\u00E9", {u"t"}},
      {"\\w ignores case only in ASCII", u"\\w", gi, u"\u212A\u017Fk", {u"k"}},
      {"\\b sees ASCII words only", u"\\b\\w", g, u"\u00E9a", {u"a"}},
      {"non-ASCII letters fold under IgnoreCase", u"[\u00E0-\u00E9]+", gi, u"\u00C0\u00C9z", {u"\u00C0\u00C9"}},
      {"no dot-all mode", u"a.+", gm, u"ab\ncd", {u"ab"}},
  };
  for (const Case& c : cases) {
    ComObjectHolder regexp = MakeRegExp(c.pattern, c.switches);
    const auto found = Execute(regexp, c.subject);
    // Every pattern here is valid, so a failed Execute ends the test instead of comparing against
    // a missing list.
    ASSERT_TRUE(found.has_value()) << c.what;
    std::vector<std::u16string> values;
    for (const FoundMatch& m : *found) {
      values.push_back(m.value);
    }
    EXPECT_EQ(values, c.values) << c.what;
  }
}

TEST(VBScriptRegExp, PropertiesStartOffAndReadBack) {
  ComObjectHolder regexp;
  ASSERT_TRUE(ComObjectCreate(regexp, "VBScript.RegExp"));
  // Booleans read back as text give "0" for false and "-1" for true, as the later reads show.
  EXPECT_EQ(VariantGetText(ComObjectReadProperty(regexp, "IgnoreCase")), "0");
  EXPECT_EQ(VariantGetText(ComObjectReadProperty(regexp, "Global")), "0");
  EXPECT_EQ(VariantGetText(ComObjectReadProperty(regexp, "Multiline")), "0");
  EXPECT_EQ(ComObjectReadTextProperty(regexp, "Pattern"), "");
  // The lower-case name reaches IgnoreCase, so property names ignore case. Global accepts the
  // integer 1 and afterwards reads back as true ("-1").
  ComObjectWriteProperty(regexp, "ignorecase", true);
  ComObjectWriteProperty(regexp, "Global", 1);
  ComObjectWriteProperty(regexp, "Pattern", "\xD6\xD0(.)");  // "中(.)" in code page 936
  EXPECT_EQ(VariantGetText(ComObjectReadProperty(regexp, "IgnoreCase")), "-1");
  EXPECT_EQ(VariantGetText(ComObjectReadProperty(regexp, "Global")), "-1");
  // The narrow pattern written in code page 936 comes back as the same bytes.
  EXPECT_EQ(ComObjectReadTextProperty(regexp, "Pattern"), "\xD6\xD0(.)");
  // A value of the wrong kind is refused and the property keeps its value.
  EXPECT_FALSE(ComObjectWriteProperty(regexp, "Pattern", ByteSet{0x41}));
  // Text is not converted to a boolean: the write fails, and Global keeps the true it had.
  EXPECT_FALSE(ComObjectWriteProperty(regexp, "Global", Text("yes")));
  EXPECT_EQ(ComObjectReadTextProperty(regexp, "Pattern"), "\xD6\xD0(.)");
  EXPECT_EQ(VariantGetText(ComObjectReadProperty(regexp, "Global")), "-1");
}

TEST(VBScriptRegExp, CollectionsRefuseIndexesOutOfRange) {
  // (a)(x)? with Global on "aa" gives two matches, "a" at 0 and "a" at 1. Each has a second group
  // that took no part.
  ComObjectHolder regexp = MakeRegExp(u"(a)(x)?", {false, true, false});
  ComObjectHolder matches = ComObjectCallObjectMethod(regexp, "Execute", {u"aa"});
  ASSERT_EQ(ComObjectReadNumberProperty(matches, "Count"), 2.0);
  struct Case {
    Variant index;
    bool exists;
  };
  // An int32 or a double within 0 to Count-1 selects an item. An index of 2 or -1, the text "0"
  // and the empty value all find nothing, so text is not converted to a number.
  const Case cases[] = {{std::int32_t{0}, true}, {1.0, true},           {std::int32_t{2}, false},
                        {-1.0, false},           {std::u16string(u"0"), false}, {std::monostate{}, false}};
  for (const Case& c : cases) {
    // The Variant's alternative index is printed to tell the failing case apart.
    EXPECT_EQ(!ComObjectIsEmpty(ComObjectReadObjectProperty(matches, "Item", {c.index})), c.exists)
        << "index kind " << c.index.index();
  }
  const ComObjectHolder subs =
      ComObjectReadObjectProperty(ComObjectReadObjectProperty(matches, "Item", {1}), "SubMatches");
  EXPECT_EQ(VariantGetText(ComObjectReadProperty(subs, "Item", {0})), "a");
  // A group that took no part gives the empty value; beyond the groups there is nothing.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(ComObjectReadProperty(subs, "Item", {1}).value));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(ComObjectReadProperty(subs, "Item", {2}).value));
}

TEST(VBScriptRegExp, TestTellsWhetherThereIsAMatch) {
  struct Case {
    std::u16string pattern;
    std::u16string subject;
    bool found;
  };
  // An empty pattern matches the empty subject, and x*$ matches with zero width at the end of an
  // empty subject.
  const Case cases[] = {{u"b+", u"abbc", true}, {u"^b", u"abc", false}, {u"", u"", true}, {u"x*$", u"", true}};
  for (const Case& c : cases) {
    ComObjectHolder regexp = MakeRegExp(c.pattern, {});
    Variant result;
    ASSERT_TRUE(regexp.object->Invoke("Test", ComCall::kMethod, std::vector<Variant>{c.subject}, result));
    // Test must answer with a bool Variant; std::get throws on any other kind.
    EXPECT_EQ(std::get<bool>(result), c.found) << Show(c.pattern);
  }
}

TEST(VBScriptRegExp, RunawayBacktrackingFailsInsteadOfHanging) {
  // Nested repetition that never matches: the engine's limit ends the search.
  ComObjectHolder regexp = MakeRegExp(u"^(\\w+\\s?)*$", {});
  // Forty word characters followed by "!" keep $ from ever matching. Every way of splitting the
  // run among the repeated group is therefore tried before the search can fail.
  const std::u16string subject = std::u16string(40, u'a') + u"!";
  // Hitting the limit shows as a failed Execute, not as an empty list of matches.
  EXPECT_EQ(Execute(regexp, subject), std::nullopt);
}

// Patterns made of the dialect's special characters in random order: each is
// either refused or gives matches that lie inside the subject; nothing crashes.
TEST(VBScriptRegExp, ArbitraryPatternsAreRefusedOrMatchSafely) {
  // The pieces include unfinished escapes, lone brackets and parentheses, a lone high surrogate,
  // and the replacement tokens $1 and $&. The same pattern is later used as replacement text.
  const std::u16string pieces[] = {u"\\", u"\\b", u"\\w", u"\\1", u"\\u00", u"\\x4", u"\\c", u"[", u"]",
                                   u"[^", u"(", u")", u"(?", u"(?=", u"(?:", u"|", u"*", u"+", u"?", u"{", u"}",
                                   u"{2,", u"-", u"^", u"$", u".", u"a", u"\u4E2D", std::u16string(1, static_cast<char16_t>(0xD83D)), u"$1", u"$&"};
  // The subject holds a surrogate pair (U+1F600 as two code units), a newline for Multiline, and
  // characters that are special in patterns.
  const std::u16string subject = u"a-b{2}\u4E2D\n(x)\U0001F600[]";
  std::uint32_t seed = 12345;
  // A linear congruential generator with a fixed seed makes every run try the same 3000 patterns.
  // Each call returns bits 16 to 30 of the new state, a value from 0 to 32767.
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  int refused = 0;
  for (int round = 0; round < 3000; ++round) {
    std::u16string pattern;
    // Each pattern has from one to eight pieces.
    const auto length = 1 + next() % 8;
    for (std::uint32_t k = 0; k < length; ++k) {
      pattern += pieces[next() % std::size(pieces)];
    }
    // Global is always on, so every match is read and checked. A braced list evaluates its
    // elements left to right, so the two next() calls happen in a fixed order.
    ComObjectHolder regexp = MakeRegExp(pattern, {next() % 2 == 0, true, next() % 2 == 0});
    const auto found = Execute(regexp, subject);
    if (!found) {
      ++refused;
      continue;
    }
    for (const FoundMatch& m : *found) {
      ASSERT_GE(m.firstIndex, 0) << Show(pattern);
      // Each match must lie within the subject and equal the subject's text at FirstIndex, so no
      // index or length may point past the end.
      ASSERT_LE(static_cast<std::size_t>(m.firstIndex) + m.value.size(), subject.size()) << Show(pattern);
      ASSERT_EQ(subject.substr(static_cast<std::size_t>(m.firstIndex), m.value.size()), m.value) << Show(pattern);
    }
    // A pattern that Execute accepted must also work in Replace, with itself as the replacement
    // text.
    ASSERT_TRUE(Replace(regexp, subject, pattern).has_value()) << Show(pattern);
  }
  // Both kinds occur, so the loop reaches the engine as well as the refusals.
  EXPECT_GT(refused, 0);
  // At least one of the 3000 patterns must be accepted.
  EXPECT_LT(refused, 3000);
}

}  // namespace
}  // namespace lantrel
