#include "platform/vbscript_regexp.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lantrel {
namespace {

// --- Pattern translation ---
//
// PCRE2 reads most of the dialect as it stands; what it reads differently is
// rewritten before compiling: the class escapes (PCRE2 runs in UCP mode for
// Unicode case folding, which would make \w \d \s \b Unicode-wide), \v, legacy
// octal and identity escapes, and PCRE2's own extensions, which the dialect
// rejects as syntax errors (verbs, possessive quantifiers, (?X) groups).

constexpr std::u16string_view kWordClass = u"A-Za-z0-9_";
constexpr std::u16string_view kSpaceClass = u"\\t\\n\\x0b\\f\\r ";
constexpr std::u16string_view kNotDigitRanges = u"\\x00-/:-\\uffff";
constexpr std::u16string_view kNotSpaceRanges = u"\\x00-\\x08\\x0e-\\x1f!-\\uffff";
constexpr std::u16string_view kNotWordRanges = u"\\x00-/:-@\\[-\\^`{-\\uffff";
// Under case folding the Kelvin sign and the long s fold onto k and s, so a range
// holding them would let those letters in; they stay out of it.
constexpr std::u16string_view kNotWordRangesCaseless = u"\\x00-/:-@\\[-\\^`{-\\u017e\\u0180-\\u2129\\u212b-\\uffff";
// Outside a class, case folding is switched off around the ASCII word classes for the same reason.
constexpr std::u16string_view kWord = u"(?-i:[A-Za-z0-9_])";
constexpr std::u16string_view kNotWord = u"(?-i:[^A-Za-z0-9_])";
constexpr std::u16string_view kBoundary =
    u"(?-i:(?<![A-Za-z0-9_])(?=[A-Za-z0-9_])|(?<=[A-Za-z0-9_])(?![A-Za-z0-9_]))";
constexpr std::u16string_view kNotBoundary =
    u"(?-i:(?<![A-Za-z0-9_])(?![A-Za-z0-9_])|(?<=[A-Za-z0-9_])(?=[A-Za-z0-9_]))";

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsOctal(char16_t c) { return c >= u'0' && c <= u'7'; }
bool IsHex(char16_t c) { return IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsAsciiAlnum(char16_t c) { return IsAsciiLetter(c) || IsDigit(c); }

std::u16string CodeUnit(std::uint32_t value) {
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  std::u16string out = u"\\u";
  for (int shift = 12; shift >= 0; shift -= 4) {
    out += kDigits[(value >> shift) & 0xF];
  }
  return out;
}

// A character as a literal in PCRE2's syntax.
std::u16string Literal(char16_t c) {
  if (c < 0x80 && !IsAsciiAlnum(c)) {
    if (c < 0x20 || c == 0x7F) {
      return CodeUnit(c);
    }
    return std::u16string(u"\\") + c;  // escaped punctuation is always literal
  }
  return std::u16string(1, c);
}

// The number of capturing groups, which decides whether \N is a back-reference.
int CountGroups(std::u16string_view p) {
  int groups = 0;
  bool inClass = false;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const char16_t c = p[i];
    if (c == u'\\') {
      ++i;
    } else if (inClass) {
      if (c == u']') {
        inClass = false;
      }
    } else if (c == u'[') {
      inClass = true;
      if (i + 1 < p.size() && p[i + 1] == u'^') {
        ++i;
      }
      if (i + 1 < p.size() && p[i + 1] == u']') {
        ++i;  // "[]" and "[^]" are whole classes
        inClass = false;
      }
    } else if (c == u'(' && (i + 1 >= p.size() || p[i + 1] != u'?')) {
      ++groups;
    }
  }
  return groups;
}

class Translator {
 public:
  Translator(std::u16string_view pattern, bool caseless)
      : p_(pattern), caseless_(caseless), groups_(CountGroups(pattern)) {}

  std::optional<std::u16string> Run() {
    while (i_ < p_.size()) {
      const char16_t c = p_[i_];
      bool quantifier = false;
      // A word boundary is an assertion, and the dialect repeats no assertion but a lookahead.
      const bool afterBoundary = afterBoundary_;
      afterBoundary_ = false;
      if (c == u'\\') {
        if (!Escape()) {
          return std::nullopt;
        }
      } else if (c == u'[') {
        Class();
        if (!ok_) {
          return std::nullopt;
        }
      } else if (c == u'(') {
        if (i_ + 1 < p_.size() && p_[i_ + 1] == u'*') {
          return std::nullopt;  // a PCRE2 verb; nothing to repeat in the dialect
        }
        if (i_ + 1 < p_.size() && p_[i_ + 1] == u'?') {
          if (i_ + 2 >= p_.size() || (p_[i_ + 2] != u':' && p_[i_ + 2] != u'=' && p_[i_ + 2] != u'!')) {
            return std::nullopt;  // only (?: (?= (?! exist in the dialect
          }
          out_.append(p_.substr(i_, 3));
          i_ += 3;
        } else {
          out_ += c;
          ++i_;
        }
      } else if (c == u'*' || c == u'+' || c == u'?') {
        if (afterQuantifier_ || afterBoundary) {
          return std::nullopt;  // PCRE2 would read a possessive quantifier or worse
        }
        out_ += c;
        ++i_;
        quantifier = true;
      } else if (c == u'{' && BraceQuantifierLength() > 0) {
        if (afterQuantifier_ || afterBoundary) {
          return std::nullopt;
        }
        const std::size_t n = BraceQuantifierLength();
        out_.append(p_.substr(i_, n));
        i_ += n;
        quantifier = true;
      } else if (c == u'{' || c == u'}' || c == u']') {
        out_ += Literal(c);  // outside a quantifier these are plain characters
        ++i_;
      } else {
        out_ += c;
        ++i_;
      }
      if (quantifier) {
        if (i_ < p_.size() && p_[i_] == u'?') {
          out_ += u'?';  // lazy
          ++i_;
        }
        afterQuantifier_ = true;
      } else {
        afterQuantifier_ = false;
      }
    }
    return out_;
  }

 private:
  // The length of a {n}, {n,} or {n,m} quantifier at i_, or 0.
  std::size_t BraceQuantifierLength() const {
    std::size_t j = i_ + 1;
    const std::size_t digitsStart = j;
    while (j < p_.size() && IsDigit(p_[j])) {
      ++j;
    }
    if (j == digitsStart) {
      return 0;
    }
    if (j < p_.size() && p_[j] == u',') {
      ++j;
      while (j < p_.size() && IsDigit(p_[j])) {
        ++j;
      }
    }
    return (j < p_.size() && p_[j] == u'}') ? j + 1 - i_ : 0;
  }

  bool HexDigitsAt(std::size_t at, std::size_t n) const {
    if (at + n > p_.size()) {
      return false;
    }
    for (std::size_t k = at; k < at + n; ++k) {
      if (!IsHex(p_[k])) {
        return false;
      }
    }
    return true;
  }

  std::uint32_t HexValue(std::size_t at, std::size_t n) const {
    std::uint32_t value = 0;
    for (std::size_t k = at; k < at + n; ++k) {
      const char16_t c = p_[k];
      const std::uint32_t digit = IsDigit(c) ? static_cast<std::uint32_t>(c - u'0')
                                              : static_cast<std::uint32_t>((c | 0x20) - u'a' + 10);
      value = value * 16 + digit;
    }
    return value;
  }

  // A legacy octal escape at i_ (the first digit): up to three digits, at most 0377.
  std::u16string Octal() {
    std::uint32_t value = 0;
    const std::size_t maxDigits = p_[i_] <= u'3' ? 3 : 2;
    std::size_t n = 0;
    while (n < maxDigits && i_ < p_.size() && IsOctal(p_[i_])) {
      value = value * 8 + static_cast<std::uint32_t>(p_[i_] - u'0');
      ++i_;
      ++n;
    }
    return CodeUnit(value);
  }

  // The escapes that read the same inside and outside a class; i_ is past the backslash.
  void CommonEscape(char16_t c) {
    switch (c) {
      case u'f':
      case u'n':
      case u'r':
      case u't':
        out_ += u'\\';
        out_ += c;
        ++i_;
        return;
      case u'v':
        out_ += CodeUnit(0x0B);
        ++i_;
        return;
      case u'c':
        if (i_ + 1 < p_.size() && IsAsciiLetter(p_[i_ + 1])) {
          out_ += CodeUnit(p_[i_ + 1] % 32u);
          i_ += 2;
        } else {
          out_ += u"\\\\";  // a backslash and then the c itself
        }
        return;
      case u'x':
        if (HexDigitsAt(i_ + 1, 2)) {
          out_ += CodeUnit(HexValue(i_ + 1, 2));
          i_ += 3;
        } else {
          out_ += u'x';
          ++i_;
        }
        return;
      case u'u':
        if (HexDigitsAt(i_ + 1, 4)) {
          out_ += CodeUnit(HexValue(i_ + 1, 4));
          i_ += 5;
        } else {
          out_ += u'u';
          ++i_;
        }
        return;
      default:
        out_ += Literal(c);  // an identity escape: the character itself
        ++i_;
        return;
    }
  }

  bool Escape() {
    ++i_;
    if (i_ >= p_.size()) {
      return false;  // a backslash at the end of the pattern
    }
    const char16_t c = p_[i_];
    switch (c) {
      case u'd':
        out_ += u"[0-9]";
        break;
      case u'D':
        out_ += u"[^0-9]";
        break;
      case u'w':
        out_ += kWord;
        break;
      case u'W':
        out_ += kNotWord;
        break;
      case u's':
        out_ += u"[";
        out_ += kSpaceClass;
        out_ += u"]";
        break;
      case u'S':
        out_ += u"[^";
        out_ += kSpaceClass;
        out_ += u"]";
        break;
      case u'b':
        out_ += kBoundary;
        afterBoundary_ = true;
        break;
      case u'B':
        out_ += kNotBoundary;
        afterBoundary_ = true;
        break;
      default:
        if (IsDigit(c)) {
          DecimalEscape();
        } else {
          CommonEscape(c);
        }
        return true;
    }
    ++i_;
    return true;
  }

  // \N: a back-reference when the pattern has N groups, else a legacy octal
  // escape or the digit itself.
  void DecimalEscape() {
    std::size_t j = i_;
    std::uint64_t number = 0;
    while (j < p_.size() && IsDigit(p_[j]) && number <= 100000) {
      number = number * 10 + static_cast<std::uint64_t>(p_[j] - u'0');
      ++j;
    }
    if (p_[i_] != u'0' && number <= static_cast<std::uint64_t>(groups_)) {
      out_ += u"\\g{";
      out_.append(p_.substr(i_, j - i_));
      out_ += u'}';
      i_ = j;
    } else if (IsOctal(p_[i_])) {
      out_ += Octal();
    } else {
      out_ += p_[i_];  // \8 and \9 are the digits
      ++i_;
    }
  }

  void ClassShorthand(std::u16string_view expansion) {
    // After a range dash, a class escape ends no range: the dash is a character.
    if (lastDashAt_ != std::u16string::npos && lastDashAt_ + 1 == out_.size()) {
      out_.replace(lastDashAt_, 1, u"\\-");
    }
    out_ += expansion;
    afterShorthand_ = true;
  }

  void Class() {
    out_ += u'[';
    ++i_;
    if (i_ < p_.size() && p_[i_] == u'^') {
      out_ += u'^';
      ++i_;
    }
    afterShorthand_ = false;
    lastDashAt_ = std::u16string::npos;
    bool first = true;
    while (i_ < p_.size()) {
      const char16_t c = p_[i_];
      if (c == u']') {
        out_ += u']';  // "[]" and "[^]" are read by PCRE2_ALLOW_EMPTY_CLASS
        ++i_;
        return;
      }
      bool shorthand = false;
      if (c == u'\\') {
        ++i_;
        if (i_ >= p_.size()) {
          ok_ = false;
          return;
        }
        const char16_t e = p_[i_];
        shorthand = true;
        switch (e) {
          case u'd':
            ClassShorthand(u"0-9");
            break;
          case u'D':
            ClassShorthand(kNotDigitRanges);
            break;
          case u'w':
            ClassShorthand(kWordClass);
            break;
          case u'W':
            ClassShorthand(caseless_ ? kNotWordRangesCaseless : kNotWordRanges);
            break;
          case u's':
            ClassShorthand(kSpaceClass);
            break;
          case u'S':
            ClassShorthand(kNotSpaceRanges);
            break;
          default:
            shorthand = false;
            break;
        }
        if (shorthand) {
          ++i_;
        } else if (e == u'b') {
          out_ += CodeUnit(0x08);  // backspace inside a class
          ++i_;
        } else if (IsDigit(e)) {
          if (IsOctal(e)) {
            out_ += Octal();
          } else {
            out_ += e;
            ++i_;
          }
        } else {
          CommonEscape(e);
        }
      } else if (c == u'-') {
        if (afterShorthand_ || first) {
          out_ += u"\\-";
        } else {
          lastDashAt_ = out_.size();
          out_ += u'-';
        }
        ++i_;
      } else {
        out_ += Literal(c);  // '[' among them: PCRE2 would read "[:" as a POSIX class
        ++i_;
      }
      afterShorthand_ = shorthand;
      first = false;
    }
    ok_ = false;  // the class never closed
  }

  std::u16string_view p_;
  bool caseless_;
  int groups_;
  std::size_t i_ = 0;
  std::u16string out_;
  bool ok_ = true;
  bool afterQuantifier_ = false;
  bool afterBoundary_ = false;
  bool afterShorthand_ = false;
  std::size_t lastDashAt_ = std::u16string::npos;
};

// --- Compiled patterns and matching ---

struct CodeFree {
  void operator()(pcre2_code_16* code) const { pcre2_code_free_16(code); }
};
struct CompileContextFree {
  void operator()(pcre2_compile_context_16* context) const { pcre2_compile_context_free_16(context); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data_16* data) const { pcre2_match_data_free_16(data); }
};
using CompileContextPtr = std::unique_ptr<pcre2_compile_context_16, CompileContextFree>;
using MatchDataPtr = std::unique_ptr<pcre2_match_data_16, MatchDataFree>;

PCRE2_SPTR16 AsPcre(const std::u16string& s) { return reinterpret_cast<PCRE2_SPTR16>(s.data()); }

// Compiles a translated pattern, or gives a compiled one back. Compiling is
// the costly part of a search and callers search with the same few patterns
// again and again (every response's charset check), so each thread keeps its
// last few compiled patterns; a compiled pattern is only read while matching.
std::shared_ptr<pcre2_code_16> CompiledPattern(const std::u16string& pattern, std::uint32_t options) {
  struct Entry {
    std::u16string pattern;
    std::uint32_t options;
    std::shared_ptr<pcre2_code_16> code;
  };
  constexpr std::size_t kKept = 8;
  thread_local std::vector<Entry> kept;  // the most recently used last
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    if (it->options == options && it->pattern == pattern) {
      std::rotate(it, it + 1, kept.end());
      return kept.back().code;
    }
  }
  CompileContextPtr context(pcre2_compile_context_create_16(nullptr));
  if (!context) {
    return nullptr;
  }
  pcre2_set_newline_16(context.get(), PCRE2_NEWLINE_LF);
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  std::shared_ptr<pcre2_code_16> code(
      pcre2_compile_16(AsPcre(pattern), pattern.size(), options, &error, &errorOffset, context.get()), CodeFree());
  if (!code) {
    return nullptr;  // a rejected pattern is not kept: it is rare and cheap to refuse again
  }
  // Kept patterns are searched again and again: machine code pays off. Where
  // the JIT is not available the interpreter runs, with the same results.
  pcre2_jit_compile_16(code.get(), PCRE2_JIT_COMPLETE);
  if (kept.size() == kKept) {
    kept.erase(kept.begin());
  }
  kept.push_back({pattern, options, code});
  return code;
}

struct Found {
  std::size_t start = 0;
  std::size_t end = 0;
  std::vector<std::optional<std::pair<std::size_t, std::size_t>>> groups;  // unset groups are empty
};

struct Switches {
  bool ignoreCase = false;
  bool global = false;
  bool multiline = false;
};

// All matches of the pattern in the subject (the first only unless global), or
// nothing when the pattern is rejected or matching fails.
std::optional<std::vector<Found>> FindAll(const std::u16string& pattern, const Switches& switches,
                                          const std::u16string& subject) {
  const std::optional<std::u16string> translated = Translator(pattern, switches.ignoreCase).Run();
  if (!translated) {
    return std::nullopt;
  }
  std::uint32_t options = PCRE2_UCP | PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF |
                          PCRE2_DOLLAR_ENDONLY | PCRE2_ALT_CIRCUMFLEX | PCRE2_NEVER_UTF;
  if (switches.ignoreCase) {
    options |= PCRE2_CASELESS;
  }
  if (switches.multiline) {
    options |= PCRE2_MULTILINE;
  }
  const std::shared_ptr<pcre2_code_16> code = CompiledPattern(*translated, options);
  if (!code) {
    return std::nullopt;
  }
  MatchDataPtr data(pcre2_match_data_create_from_pattern_16(code.get(), nullptr));
  if (!data) {
    return std::nullopt;
  }
  std::vector<Found> found;
  std::size_t from = 0;
  while (from <= subject.size()) {
    int rc = pcre2_match_16(code.get(), AsPcre(subject), subject.size(), from, 0, data.get(), nullptr);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
      // The machine code ran out of its small stack; the interpreter has no such limit.
      rc = pcre2_match_16(code.get(), AsPcre(subject), subject.size(), from, PCRE2_NO_JIT, data.get(), nullptr);
    }
    if (rc == PCRE2_ERROR_NOMATCH) {
      break;
    }
    if (rc < 0) {
      return std::nullopt;  // a match or depth limit: the engine gives up
    }
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer_16(data.get());
    const std::uint32_t pairs = pcre2_get_ovector_count_16(data.get());
    Found match{ovector[0], ovector[1], {}};
    for (std::uint32_t g = 1; g < pairs; ++g) {
      if (ovector[2 * g] == PCRE2_UNSET) {
        match.groups.emplace_back(std::nullopt);
      } else {
        match.groups.emplace_back(std::make_pair(ovector[2 * g], ovector[2 * g + 1]));
      }
    }
    found.push_back(std::move(match));
    if (!switches.global) {
      break;
    }
    // An empty match moves the search on by one code unit, as the dialect does.
    from = found.back().end > found.back().start ? found.back().end : found.back().end + 1;
  }
  return found;
}

std::u16string Piece(const std::u16string& s, std::size_t start, std::size_t end) {
  return s.substr(start, end - start);
}

// The replacement text for one match: $$, $&, $`, $', $n and $nn as the dialect reads them.
std::u16string Substitute(const std::u16string& replacement, const std::u16string& subject, const Found& match) {
  std::u16string out;
  const std::size_t captures = match.groups.size();
  for (std::size_t i = 0; i < replacement.size(); ++i) {
    const char16_t c = replacement[i];
    if (c != u'$' || i + 1 >= replacement.size()) {
      out += c;
      continue;
    }
    const char16_t next = replacement[i + 1];
    if (next == u'$') {
      out += u'$';
      ++i;
    } else if (next == u'&') {
      out += Piece(subject, match.start, match.end);
      ++i;
    } else if (next == u'`') {
      out += Piece(subject, 0, match.start);
      ++i;
    } else if (next == u'\'') {
      out += Piece(subject, match.end, subject.size());
      ++i;
    } else if (IsDigit(next)) {
      std::size_t digits = (i + 2 < replacement.size() && IsDigit(replacement[i + 2])) ? 2 : 1;
      std::size_t index = static_cast<std::size_t>(next - u'0');
      if (digits == 2) {
        const std::size_t two = index * 10 + static_cast<std::size_t>(replacement[i + 2] - u'0');
        if (two > captures) {
          digits = 1;  // $nn beyond the groups is $n and a digit
        } else {
          index = two;
        }
      }
      if (index >= 1 && index <= captures) {
        if (const auto& group = match.groups[index - 1]) {
          out += Piece(subject, group->first, group->second);
        }
        i += digits;
      } else {
        out += c;  // not a reference: the dollar stands as it is
      }
    } else {
      out += c;
    }
  }
  return out;
}

// --- The objects ---

bool IndexArgument(std::span<const Variant> args, std::size_t count, std::size_t& index) {
  if (args.size() != 1) {
    return false;
  }
  const std::optional<std::int32_t> value = VariantToInt32(args[0]);
  if (!value || *value < 0 || static_cast<std::size_t>(*value) >= count) {
    return false;
  }
  index = static_cast<std::size_t>(*value);
  return true;
}

bool IsRead(ComCall call) { return call == ComCall::kPropertyGet || call == ComCall::kMethod; }

class SubMatches final : public ComObject {
 public:
  explicit SubMatches(std::vector<Variant> items) : items_(std::move(items)) {}

  bool Invoke(std::string_view member, ComCall call, std::span<const Variant> args, Variant& result) override {
    if (!IsRead(call)) {
      return false;
    }
    if (SameMemberName(member, "Count") && args.empty()) {
      result = static_cast<std::int32_t>(items_.size());
      return true;
    }
    std::size_t index = 0;
    if (SameMemberName(member, "Item") && IndexArgument(args, items_.size(), index)) {
      result = items_[index];
      return true;
    }
    return false;
  }

 private:
  std::vector<Variant> items_;  // a string, or empty for a group that took no part
};

class Match final : public ComObject {
 public:
  Match(std::u16string value, std::int32_t firstIndex, ComObjectRef subMatches)
      : value_(std::move(value)), firstIndex_(firstIndex), subMatches_(std::move(subMatches)) {}

  bool Invoke(std::string_view member, ComCall call, std::span<const Variant> args, Variant& result) override {
    if (!IsRead(call) || !args.empty()) {
      return false;
    }
    if (SameMemberName(member, "Value")) {
      result = value_;
    } else if (SameMemberName(member, "FirstIndex")) {
      result = firstIndex_;
    } else if (SameMemberName(member, "Length")) {
      result = static_cast<std::int32_t>(value_.size());
    } else if (SameMemberName(member, "SubMatches")) {
      result = subMatches_;
    } else {
      return false;
    }
    return true;
  }

 private:
  std::u16string value_;
  std::int32_t firstIndex_;
  ComObjectRef subMatches_;
};

class MatchCollection final : public ComObject {
 public:
  explicit MatchCollection(std::vector<ComObjectRef> matches) : matches_(std::move(matches)) {}

  bool Invoke(std::string_view member, ComCall call, std::span<const Variant> args, Variant& result) override {
    if (!IsRead(call)) {
      return false;
    }
    if (SameMemberName(member, "Count") && args.empty()) {
      result = static_cast<std::int32_t>(matches_.size());
      return true;
    }
    std::size_t index = 0;
    if (SameMemberName(member, "Item") && IndexArgument(args, matches_.size(), index)) {
      result = matches_[index];
      return true;
    }
    return false;
  }

 private:
  std::vector<ComObjectRef> matches_;
};

class RegExp final : public ComObject {
 public:
  bool Invoke(std::string_view member, ComCall call, std::span<const Variant> args, Variant& result) override {
    if (call == ComCall::kPropertyPut) {
      return args.size() == 1 && Put(member, args[0]);
    }
    if (call == ComCall::kPropertyGet && args.empty() && GetSwitchOrPattern(member, result)) {
      return true;
    }
    if (SameMemberName(member, "Execute")) {
      return Execute(args, result);
    }
    if (SameMemberName(member, "Test")) {
      return Test(args, result);
    }
    if (SameMemberName(member, "Replace")) {
      return Replace(args, result);
    }
    return false;
  }

 private:
  bool Put(std::string_view member, const Variant& value) {
    if (SameMemberName(member, "Pattern")) {
      const std::optional<std::u16string> pattern = VariantToString(value);
      if (!pattern) {
        return false;
      }
      pattern_ = *pattern;
      return true;
    }
    bool* target = SameMemberName(member, "IgnoreCase") ? &switches_.ignoreCase
                   : SameMemberName(member, "Global")   ? &switches_.global
                   : SameMemberName(member, "Multiline") ? &switches_.multiline
                                                         : nullptr;
    const std::optional<bool> flag = VariantToBool(value);
    if (target == nullptr || !flag) {
      return false;
    }
    *target = *flag;
    return true;
  }

  bool GetSwitchOrPattern(std::string_view member, Variant& result) const {
    if (SameMemberName(member, "Pattern")) {
      result = pattern_;
    } else if (SameMemberName(member, "IgnoreCase")) {
      result = switches_.ignoreCase;
    } else if (SameMemberName(member, "Global")) {
      result = switches_.global;
    } else if (SameMemberName(member, "Multiline")) {
      result = switches_.multiline;
    } else {
      return false;
    }
    return true;
  }

  static std::optional<std::u16string> Subject(std::span<const Variant> args, std::size_t count) {
    if (args.size() != count) {
      return std::nullopt;
    }
    return VariantToString(args[0]);
  }

  bool Execute(std::span<const Variant> args, Variant& result) const {
    const std::optional<std::u16string> subject = Subject(args, 1);
    if (!subject) {
      return false;
    }
    const auto found = FindAll(pattern_, switches_, *subject);
    if (!found) {
      return false;
    }
    std::vector<ComObjectRef> matches;
    matches.reserve(found->size());
    for (const Found& f : *found) {
      std::vector<Variant> groups;
      for (const auto& group : f.groups) {
        groups.push_back(group ? Variant(Piece(*subject, group->first, group->second)) : Variant());
      }
      matches.push_back(std::make_shared<Match>(Piece(*subject, f.start, f.end), static_cast<std::int32_t>(f.start),
                                                std::make_shared<SubMatches>(std::move(groups))));
    }
    result = ComObjectRef(std::make_shared<MatchCollection>(std::move(matches)));
    return true;
  }

  bool Test(std::span<const Variant> args, Variant& result) const {
    const std::optional<std::u16string> subject = Subject(args, 1);
    if (!subject) {
      return false;
    }
    Switches once = switches_;
    once.global = false;
    const auto found = FindAll(pattern_, once, *subject);
    if (!found) {
      return false;
    }
    result = !found->empty();
    return true;
  }

  bool Replace(std::span<const Variant> args, Variant& result) const {
    const std::optional<std::u16string> subject = Subject(args, 2);
    const std::optional<std::u16string> replacement = args.size() == 2 ? VariantToString(args[1]) : std::nullopt;
    if (!subject || !replacement) {
      return false;
    }
    const auto found = FindAll(pattern_, switches_, *subject);
    if (!found) {
      return false;
    }
    std::u16string out;
    std::size_t copied = 0;
    for (const Found& f : *found) {
      out += Piece(*subject, copied, f.start);
      out += Substitute(*replacement, *subject, f);
      copied = f.end;
    }
    out += Piece(*subject, copied, subject->size());
    result = std::move(out);
    return true;
  }

  std::u16string pattern_;
  Switches switches_;
};

}  // namespace

ComObjectRef CreateVBScriptRegExp() { return std::make_shared<RegExp>(); }

}  // namespace lantrel
