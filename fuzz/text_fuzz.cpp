// The text operations against plain byte-walking references: FindText,
// ReplaceSubtext and SplitText must agree with a scan that steps through the
// text character by character (a byte of 0x80 or above taking the next one
// along) and tries a match at every character start; the space, slice and
// comparison operations must keep their laws.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/text.h"

namespace lantrel {
namespace {

using test::Hex;

// In the reference scans, any byte of 0x80 or above starts a two-byte character.
bool IsLead(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// A lead byte in the last position stands alone. For example, "\x81" has length 1, while "\x81A"
// has length 2 from index 0, so a scan never steps past the end.
std::size_t CharLength(const Text& text, std::size_t i) { return IsLead(text[i]) && i + 1 < text.size() ? 2 : 1; }

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The comparison goes byte by byte, so a match may end halfway through a two-byte character. Only
// where the match starts is kept to a character boundary, and that is done by the callers.
bool MatchAt(const Text& text, std::size_t i, const Text& sought, bool fold) {
  if (i + sought.size() > text.size()) {
    return false;
  }
  for (std::size_t k = 0; k < sought.size(); ++k) {
    if (fold ? Fold(text[i + k]) != Fold(sought[k]) : text[i + k] != sought[k]) {
      return false;
    }
  }
  return true;
}

// Start counts from 1, so 0 and -1 both become index 0, and start 3 becomes index 2.
std::size_t StartIndex(std::int64_t start) { return start < 1 ? 0 : static_cast<std::size_t>(start - 1); }

std::int64_t ReferenceFind(const Text& text, const Text& sought, std::int64_t start, bool fold) {
  const std::size_t from = StartIndex(start);
  // A start past the end gives -1 even for an empty sought text. Otherwise an empty sought text
  // gives 1, not the start position: in "abc", start 3 gives 1 and start 4 gives -1.
  if (from >= text.size()) {
    return -1;
  }
  if (sought.empty()) {
    return 1;
  }
  // Stepping by whole characters skips trail bytes, so searching "\x81A" for "A" gives -1.
  for (std::size_t i = from; i < text.size(); i += CharLength(text, i)) {
    if (MatchAt(text, i, sought, fold)) {
      return static_cast<std::int64_t>(i) + 1;
    }
  }
  return -1;
}

Text ReferenceReplace(const Text& text, const Text& find, const Text& replacement, std::int64_t start,
                      std::int64_t count, bool caseSensitive) {
  const std::size_t from = StartIndex(start);
  // A negative count means no limit, while a count of 0 leaves the text as it is.
  if (text.empty() || find.empty() || from >= text.size() || count == 0) {
    return text;
  }
  Text out = text.substr(0, from);
  std::int64_t replaced = 0;
  std::size_t i = from;
  while (i < text.size()) {
    if ((count < 0 || replaced < count) && MatchAt(text, i, find, !caseSensitive)) {
      out += replacement;
      // The scan resumes past the matched bytes, so matches never overlap and the inserted
      // replacement is never searched again.
      i += find.size();
      ++replaced;
    } else {
      const std::size_t length = CharLength(text, i);
      out += text.substr(i, length);
      i += length;
    }
  }
  return out;
}

std::vector<Text> ReferenceSplit(const Text& text, const Text& separator) {
  if (text.empty()) {
    return {};
  }
  if (separator.empty()) {
    return {text};
  }
  std::vector<Text> items;
  std::size_t itemStart = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    // The separator always matches with case kept.
    if (MatchAt(text, i, separator, false)) {
      items.push_back(text.substr(itemStart, i - itemStart));
      i += separator.size();
      itemStart = i;
    } else {
      i += CharLength(text, i);
    }
  }
  // A trailing separator adds no empty last item, but separators that touch do add one. For
  // example, "a;;" split on ";" gives "a" and "".
  if (itemStart < text.size()) {
    items.push_back(text.substr(itemStart));
  }
  return items;
}

// Equal under CompareText's case folding: whole double-byte characters
// compare exactly, single bytes compare folded.
bool EqualFolded(const Text& a, const Text& b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size();) {
    if (IsLead(a[i])) {
      // A lead byte in the last position has length 1 and is compared exactly, without folding.
      const std::size_t length = CharLength(a, i);
      if (a.compare(i, length, b, i, length) != 0) {
        return false;
      }
      i += length;
    } else {
      if (Fold(a[i]) != Fold(b[i])) {
        return false;
      }
      ++i;
    }
  }
  return true;
}

// Reducing each result to -1, 0 or 1 lets the swap check ignore how large the results are.
int Sign(int v) { return (v > 0) - (v < 0); }

std::vector<Text> Items(const TextArray& array) {
  std::vector<Text> items;
  for (std::int64_t i = 1; i <= array.Count(); ++i) {
    items.push_back(array.At(i));
  }
  return items;
}

std::string Show(const std::vector<Text>& items) {
  std::string out;
  for (const Text& item : items) {
    out += "[" + Hex(item) + "] ";
  }
  return out;
}

bool HasSpace(const Text& text) {
  // A space here is either a plain space or the byte pair A1 A1 at a character start.
  return ReferenceFind(text, " ", 1, false) != -1 || ReferenceFind(text, "\xA1\xA1", 1, false) != -1;
}

}  // namespace
}  // namespace lantrel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lantrel;
  FuzzedDataProvider input(data, size);
  const Text text = input.ConsumeRandomLengthString();
  const Text pattern = input.ConsumeRandomLengthString();
  const Text replacement = input.ConsumeRandomLengthString();
  // Both values range from -1 to 254, so negative, zero and past-the-end values all get exercised.
  const auto start = input.ConsumeIntegralInRange<std::int64_t>(-1, 254);
  const auto count = input.ConsumeIntegralInRange<std::int64_t>(-1, 254);
  // The flag means fold case for FindText and keep case for ReplaceSubtext. It is negated for
  // CompareText, so that 785 can take a true flag to mean comparing with folding.
  const bool flag = input.ConsumeBool();
  const std::string shown = "text [" + Hex(text) + "] pattern [" + Hex(pattern) + "] replacement [" +
                            Hex(replacement) + "] start " + std::to_string(start) + " count " +
                            std::to_string(count) + " flag " + std::to_string(flag);

  FUZZ_CHECK(FindText(text, pattern, start, flag) == ReferenceFind(text, pattern, start, flag), shown);

  const Text replaced = ReplaceSubtext(text, pattern, replacement, start, count, flag);
  FUZZ_CHECK(replaced == ReferenceReplace(text, pattern, replacement, start, count, flag),
             shown + " got [" + Hex(replaced) + "]");

  const std::vector<Text> items = Items(SplitText(text, pattern));
  FUZZ_CHECK(items == ReferenceSplit(text, pattern), shown + " got " + Show(items));

  const Text trimmed = TrimBoth(text);
  const Text removed = RemoveAllSpaces(text);
  // Trimming only cuts from the ends, so the result must appear in the original as one unbroken
  // piece.
  FUZZ_CHECK(text.find(trimmed) != Text::npos, shown);
  FUZZ_CHECK(TrimBoth(trimmed) == trimmed, shown + " trimmed [" + Hex(trimmed) + "]");
  FUZZ_CHECK(!HasSpace(removed), shown + " removed [" + Hex(removed) + "]");
  FUZZ_CHECK(RemoveAllSpaces(removed) == removed, shown);
  FUZZ_CHECK(RemoveAllSpaces(trimmed) == removed, shown);
  FUZZ_CHECK(TrimBoth(removed) == removed, shown);

  const auto length = TextLength(text);
  // Whatever the start, even a negative one or one past the end, the left and right pieces must
  // join back into the whole text.
  FUZZ_CHECK(TextLeft(text, start) + TextRight(text, length - start) == text, shown);
  const Text mid = TextMid(text, start, count);
  // A start outside 1..length, or a count of 0 or less, must give an empty text. A count that runs
  // past the end is cut short by substr.
  const Text wantMid = start >= 1 && start <= length && count > 0
                           ? text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count))
                           : Text();
  FUZZ_CHECK(mid == wantMid, shown + " mid [" + Hex(mid) + "]");

  const int ab = CompareText(text, pattern, !flag);
  FUZZ_CHECK(Sign(ab) == -Sign(CompareText(pattern, text, !flag)), shown);
  FUZZ_CHECK(CompareText(text, text, !flag) == 0, shown);
  FUZZ_CHECK((ab == 0) == (flag ? EqualFolded(text, pattern) : text == pattern), shown);

  // A round trip through ByteSet keeps only the bytes before the first zero byte.
  FUZZ_CHECK(ToText(ToByteSet(text)) == text.substr(0, text.find('\0')), shown);
  return 0;
}
