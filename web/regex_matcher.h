// A regular-expression matcher over the "VBScript.RegExp" object: one search at a
// time, its matches and sub-matches read by number from 1.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/com.h"
#include "platform/text.h"

namespace lantrel {

class RegexMatcher {
 public:
  // Makes the holders (no objects, the subject the integer 0) and runs RegexOnCreate.
  RegexMatcher();
  // Runs RegexDestroy unless it ran already.
  virtual ~RegexMatcher();

  RegexMatcher(const RegexMatcher&) = delete;
  RegexMatcher& operator=(const RegexMatcher&) = delete;

  // Runs RegexOnDestroy and releases the objects and the subject; the matcher is
  // not used afterwards.
  virtual void RegexDestroy();

  // A copy that shares this matcher's objects of the last search and has a copy of
  // its subject. It initialises COM once, which destroying it undoes.
  virtual std::unique_ptr<RegexMatcher> RegexClone() const;

  // Searches subject with a new pattern object; "#引号" in the pattern stands for a
  // double quote when translateQuote is true. True when the search ran, with or
  // without a match; false when the object could not be made or refused the pattern.
  virtual bool RegexSearch(const Text& pattern, const Text& subject, bool caseSensitive = false,
                           bool multiline = true, bool global = true, bool translateQuote = false);

  // Does nothing.
  virtual void RegexNoOp();

  // The pattern of the last search, or the empty text.
  virtual Text RegexGetPattern();

  // The last subject with the last search's matches replaced ($1..$99, $&, $`, $', $$).
  virtual Text RegexReplace(const Text& replacement = Text());

  // The number of matches of the last search.
  virtual std::int64_t RegexMatchCount();

  // The text of match matchNo (from 1), or the empty text. When position is given,
  // it receives the match's 0-based byte offset in the subject, or -2 without a match.
  virtual Text RegexMatchText(std::int64_t matchNo, std::int64_t* position = nullptr);

  // The text of sub-match subNo of match matchNo (both from 1), or the empty text.
  // When position is given, it receives the byte offset at which that text is first
  // found from the start of the match, or -2 when there is no such sub-match.
  virtual Text RegexSubmatchText(std::int64_t matchNo, std::int64_t subNo, std::int64_t* position = nullptr);

  // The number of sub-matches of the first match, 0 without a match.
  virtual std::int64_t RegexSubmatchCount();

  // Runs ComInitialize.
  void RegexOnCreate();
  // Releases the objects, clears the subject, runs ComUninitialize.
  void RegexOnDestroy();

  static void ComInitialize();
  static void ComUninitialize();

  // The holders of the last search, for inspection.
  [[nodiscard]] const ComObjectHolder& PatternObject() const { return patternObject_; }
  [[nodiscard]] const ComObjectHolder& MatchCollection() const { return matchCollection_; }
  [[nodiscard]] const VariantHolder& SubjectValue() const { return subjectValue_; }

 private:
  struct NoCreateHook {};
  explicit RegexMatcher(NoCreateHook) {}

  ComObjectHolder ReadMatch(std::int64_t matchNo) const;
  std::int64_t FindPosition(const ComObjectHolder& match, const Text& found, bool exists) const;

  ComObjectHolder patternObject_;
  ComObjectHolder matchCollection_;
  VariantHolder subjectValue_;
  bool destroyed_ = false;
};

}  // namespace lantrel
