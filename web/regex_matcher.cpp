#include "web/regex_matcher.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <variant>

namespace lantrel {
namespace {

// "#引号" in code page 936.
constexpr std::string_view kQuoteEscape = "#\xD2\xFD\xBA\xC5";

// Numbers from 1 become the object's indexes from 0.
double ObjectIndex(std::int64_t number) { return static_cast<double>(number) - 1.0; }

// Toward zero; what no 64-bit integer holds counts as 0.
std::int64_t Truncated(double number) {
  return (std::isfinite(number) && std::fabs(number) < 9.0e18) ? static_cast<std::int64_t>(number) : 0;
}

}  // namespace

RegexMatcher::RegexMatcher() { RegexOnCreate(); }

RegexMatcher::~RegexMatcher() {
  if (!destroyed_) {
    RegexMatcher::RegexDestroy();
  }
}

void RegexMatcher::RegexDestroy() {
  if (destroyed_) {
    return;  // COM was uninitialised once already
  }
  RegexOnDestroy();
  ComObjectClear(patternObject_);
  ComObjectClear(matchCollection_);
  VariantHolderClear(subjectValue_);
  destroyed_ = true;
}

std::unique_ptr<RegexMatcher> RegexMatcher::RegexClone() const {
  std::unique_ptr<RegexMatcher> copy(new RegexMatcher(NoCreateHook{}));
  ComObjectCopy(copy->patternObject_, patternObject_);
  ComObjectCopy(copy->matchCollection_, matchCollection_);
  VariantCopyValue(copy->subjectValue_, subjectValue_);
  // The copy's destruction uninitialises COM once, so the copy initialises it once.
  ComInitialize();
  return copy;
}

bool RegexMatcher::RegexSearch(const Text& pattern, const Text& subject, bool caseSensitive, bool multiline,
                               bool global, bool translateQuote) {
  if (destroyed_) {
    return false;
  }
  const bool ignoreCase = !caseSensitive;
  ComObjectClear(patternObject_);
  ComObjectClear(matchCollection_);
  // When creation fails, every later call fails quietly and the search gives false.
  ComObjectCreate(patternObject_, "VBScript.RegExp");
  ComObjectWriteProperty(patternObject_, "IgnoreCase", ignoreCase);
  ComObjectWriteProperty(patternObject_, "Multiline", multiline);
  ComObjectWriteProperty(patternObject_, "Global", global);
  const Text usedPattern = translateQuote ? ReplaceSubtext(pattern, kQuoteEscape, "\"", 1, -1, true) : pattern;
  ComObjectWriteProperty(patternObject_, "Pattern", usedPattern);
  VariantAssign(subjectValue_, subject);
  matchCollection_ = ComObjectCallObjectMethod(patternObject_, "Execute", {subjectValue_});
  return !ComObjectIsEmpty(matchCollection_);
}

void RegexMatcher::RegexNoOp() {}

Text RegexMatcher::RegexGetPattern() {
  if (ComObjectIsEmpty(patternObject_)) {
    return {};
  }
  return ComObjectReadTextProperty(patternObject_, "Pattern");
}

Text RegexMatcher::RegexReplace(const Text& replacement) {
  VariantHolder value;
  VariantAssign(value, replacement);
  Text result = ComObjectCallTextMethod(patternObject_, "Replace", {subjectValue_, value});
  VariantHolderClear(value);
  return result;
}

std::int64_t RegexMatcher::RegexMatchCount() {
  return Truncated(ComObjectReadNumberProperty(matchCollection_, "Count"));
}

ComObjectHolder RegexMatcher::ReadMatch(std::int64_t matchNo) const {
  return ComObjectReadObjectProperty(matchCollection_, "Item", {ObjectIndex(matchNo)});
}

// The 0-based byte offset at which `found`, a verbatim piece of the subject, first
// occurs from the start of the match, or -2. FirstIndex counts UTF-16 code units,
// so the start is the byte length of the subject's first FirstIndex units; the
// search compares exactly, since the piece is the subject's own bytes. An empty
// piece that exists lies where the search starts; one that does not exist (no such
// match, a sub-match that took no part) is found nowhere.
std::int64_t RegexMatcher::FindPosition(const ComObjectHolder& match, const Text& found, bool exists) const {
  if (!exists) {
    return -2;
  }
  const Text subject = VariantGetText(subjectValue_);
  const std::int64_t firstIndex = Truncated(ComObjectReadNumberProperty(match, "FirstIndex"));
  std::int64_t startByte = 0;
  if (const auto* wide = std::get_if<std::u16string>(&subjectValue_.value); wide != nullptr && firstIndex > 0) {
    const auto units = std::min(static_cast<std::size_t>(firstIndex), wide->size());
    startByte = TextLength(WideToAnsi(std::u16string_view(*wide).substr(0, units)));
  }
  if (found.empty()) {
    return startByte;
  }
  return FindText(subject, found, startByte + 1, false) - 1;
}

Text RegexMatcher::RegexMatchText(std::int64_t matchNo, std::int64_t* position) {
  ComObjectHolder match = ReadMatch(matchNo);
  const Text text = VariantGetText(ComObjectReadProperty(match, "Value"));
  if (position != nullptr) {
    *position = FindPosition(match, text, !ComObjectIsEmpty(match));
  }
  ComObjectClear(match);
  return text;
}

Text RegexMatcher::RegexSubmatchText(std::int64_t matchNo, std::int64_t subNo, std::int64_t* position) {
  ComObjectHolder match = ReadMatch(matchNo);
  ComObjectHolder subMatches = ComObjectReadObjectProperty(match, "SubMatches");
  const VariantHolder value = ComObjectReadProperty(subMatches, "Item", {ObjectIndex(subNo)});
  const Text text = VariantGetText(value);
  if (position != nullptr) {
    // A sub-match has no index of its own: the search starts at its match.
    *position = FindPosition(match, text, std::holds_alternative<std::u16string>(value.value));
  }
  ComObjectClear(match);
  ComObjectClear(subMatches);
  return text;
}

std::int64_t RegexMatcher::RegexSubmatchCount() {
  ComObjectHolder match = ComObjectReadObjectProperty(matchCollection_, "Item", {std::int32_t{0}});
  ComObjectHolder subMatches = ComObjectReadObjectProperty(match, "SubMatches");
  ComObjectClear(match);
  const double count = ComObjectReadNumberProperty(subMatches, "Count");
  ComObjectClear(subMatches);
  return Truncated(count);
}

void RegexMatcher::RegexOnCreate() { ComInitialize(); }

void RegexMatcher::RegexOnDestroy() {
  ComObjectClear(patternObject_);
  ComObjectClear(matchCollection_);
  VariantHolderClear(subjectValue_);
  ComUninitialize();
}

void RegexMatcher::ComInitialize() { CoInitialize(nullptr); }

void RegexMatcher::ComUninitialize() { CoUninitialize(); }

}  // namespace lantrel
