// RegexMatcher with any pattern, subject, replacement and switches. A pattern
// the engine refuses (or a search that reaches its match limits) leaves a
// matcher that finds nothing; a search that ran reports matches that are
// pieces of the subject at their reported positions, in order and without
// overlap, with counts that agree with what can be read, and a replacement
// that rebuilds the subject from the pieces between the matches.
//
// The subject crosses into the object through the code page and back, so the
// properties are stated on the subject as the matcher reads it back.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/com.h"
#include "web/regex_matcher.h"

namespace lantrel {
namespace {

using test::Hex;

// A text as the object holds it and gives it back: through UTF-16, ending at
// the first zero character.
Text RoundTrip(const Text& text) {
  VariantHolder value;
  VariantAssign(value, text);
  return VariantGetText(value);
}

}  // namespace
}  // namespace lantrel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lantrel;
  FuzzedDataProvider input(data, size);
  const auto switches = input.ConsumeIntegral<std::uint8_t>();
  const bool caseSensitive = (switches & 1) != 0;
  const bool multiline = (switches & 2) != 0;
  const bool global = (switches & 4) != 0;
  const bool translateQuote = (switches & 8) != 0;
  const Text pattern = input.ConsumeRandomLengthString();
  const Text subject = input.ConsumeRandomLengthString();
  const Text replacement = input.ConsumeRemainingBytesAsString();
  const std::string shown = "pattern [" + Hex(pattern) + "] subject [" + Hex(subject) + "] replacement [" +
                            Hex(replacement) + "] switches " + std::to_string(switches);

  RegexMatcher matcher;
  const bool ran = matcher.RegexSearch(pattern, subject, caseSensitive, multiline, global, translateQuote);

  const Text used = translateQuote ? ReplaceSubtext(pattern, "#\xD2\xFD\xBA\xC5", "\"", 1, -1, true) : pattern;
  FUZZ_CHECK(matcher.RegexGetPattern() == RoundTrip(used),
             shown + " read back [" + Hex(matcher.RegexGetPattern()) + "]");

  const std::int64_t count = matcher.RegexMatchCount();
  const std::int64_t subCount = matcher.RegexSubmatchCount();
  if (!ran) {
    FUZZ_CHECK(count == 0 && subCount == 0, shown);
    std::int64_t position = 0;
    FUZZ_CHECK(matcher.RegexMatchText(1, &position).empty() && position == -2, shown);
    FUZZ_CHECK(matcher.RegexSubmatchText(1, 1, &position).empty() && position == -2, shown);
    FUZZ_CHECK(matcher.RegexReplace(replacement).empty(), shown);
    return 0;
  }

  const Text seen = RoundTrip(subject);
  FUZZ_CHECK(count >= 0 && (global || count <= 1), shown + " count " + std::to_string(count));
  FUZZ_CHECK(subCount >= 0 && (count > 0 || subCount == 0), shown + " sub-matches " + std::to_string(subCount));

  // Every match stands in the subject at its position, after the one before it.
  const Text replacementSeen = RoundTrip(replacement);
  Text rebuiltEmpty;        // the subject without its matches
  Text rebuiltSame;         // the subject with each match in place of itself
  Text rebuiltGiven;        // the subject with the replacement in place of each match
  std::int64_t copied = 0;  // bytes of the subject before the end of the last match
  for (std::int64_t i = 1; i <= count; ++i) {
    std::int64_t position = -1;
    const Text text = matcher.RegexMatchText(i, &position);
    const std::string at =
        shown + " match " + std::to_string(i) + " [" + Hex(text) + "] at " + std::to_string(position);
    FUZZ_CHECK(position >= copied, at);
    FUZZ_CHECK(TextMid(seen, position + 1, TextLength(text)) == text, at);
    FUZZ_CHECK(position + TextLength(text) <= TextLength(seen), at);
    const Text between = TextMid(seen, copied + 1, position - copied);
    rebuiltEmpty += between;
    rebuiltSame += between + text;
    rebuiltGiven += between + replacementSeen;
    copied = position + TextLength(text);

    // A sub-match with text lies in the subject at or after its match's start.
    // Its position is where a scan from the match's start, character by
    // character, first meets it; a sub-match that begins right after a lone
    // 0x80 or 0xFF (single-byte characters of the code page that the scan takes
    // as the first byte of a pair) is not met at all, and its position is -2.
    for (std::int64_t k = 1; k <= subCount; ++k) {
      std::int64_t subPosition = -1;
      const Text sub = matcher.RegexSubmatchText(i, k, &subPosition);
      const std::string subAt =
          at + " sub-match " + std::to_string(k) + " [" + Hex(sub) + "] at " + std::to_string(subPosition);
      if (!sub.empty()) {
        FUZZ_CHECK(seen.find(sub, static_cast<std::size_t>(position)) != Text::npos, subAt);
        if (subPosition != -2) {
          FUZZ_CHECK(subPosition >= position, subAt);
          FUZZ_CHECK(TextMid(seen, subPosition + 1, TextLength(sub)) == sub, subAt);
        }
      } else {
        FUZZ_CHECK(subPosition == -2 || subPosition == position, subAt);
      }
    }
    std::int64_t past = 0;
    FUZZ_CHECK(matcher.RegexSubmatchText(i, subCount + 1, &past).empty() && past == -2, at);
  }
  std::int64_t position = 0;
  FUZZ_CHECK(matcher.RegexMatchText(count + 1, &position).empty() && position == -2, shown);
  FUZZ_CHECK(matcher.RegexMatchText(0, &position).empty() && position == -2, shown);
  const Text rest = TextMid(seen, copied + 1, TextLength(seen) - copied);
  rebuiltEmpty += rest;
  rebuiltSame += rest;
  rebuiltGiven += rest;

  // Replacing works on the same matches: nothing for them leaves what lies
  // between; "$&" puts each back; a replacement without "$" stands as it is.
  const Text removed = matcher.RegexReplace();
  FUZZ_CHECK(removed == rebuiltEmpty, shown + " replaced [" + Hex(removed) + "] want [" + Hex(rebuiltEmpty) + "]");
  const Text same = matcher.RegexReplace("$&");
  FUZZ_CHECK(same == rebuiltSame, shown + " replaced [" + Hex(same) + "] want [" + Hex(rebuiltSame) + "]");
  FUZZ_CHECK(same == seen, shown + " replaced [" + Hex(same) + "]");
  if (replacementSeen.find('$') == Text::npos) {
    const Text given = matcher.RegexReplace(replacement);
    FUZZ_CHECK(given == rebuiltGiven, shown + " replaced [" + Hex(given) + "] want [" + Hex(rebuiltGiven) + "]");
  }
  return 0;
}
