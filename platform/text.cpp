#include "platform/text.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/fatal_error.h"

namespace lantrel {
namespace {

constexpr std::size_t kNotFound = std::numeric_limits<std::size_t>::max();

inline unsigned char Byte(char c) { return static_cast<unsigned char>(c); }

inline char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

inline bool IsLeadByte(char c) { return Byte(c) >= 0x80; }

// Length of the character that starts at index i: a byte of 0x80 or above
// takes the next byte along (a lone lead byte at the end is one byte).
inline std::size_t CharLength(std::string_view text, std::size_t i) {
  return (IsLeadByte(text[i]) && i + 1 < text.size()) ? 2 : 1;
}

// Tells whether index candidate starts a character, given a character start
// `known` at or before it, and moves `known` to the candidate (or just past
// it). The byte after a byte below 0x80 always starts a character (that byte
// is a whole character or the second byte of one), so only the run of bytes of
// 0x80 or above right before the candidate needs looking at: within it the
// characters are pairs. `known` only moves forward, so the work over a whole
// search stays linear, and text without candidates is never walked at all.
bool StartsCharacter(std::string_view text, std::size_t& known, std::size_t candidate) {
  std::size_t runStart = candidate;
  while (runStart > known && IsLeadByte(text[runStart - 1])) {
    --runStart;
  }
  const bool starts = (candidate - runStart) % 2 == 0;
  known = starts ? candidate : candidate + 1;
  return starts;
}

bool HasAsciiLetter(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

// Finds the next byte that folds to a given byte, with memchr for each of its
// two cases, so that runs of text that cannot start a match cost next to nothing.
class FirstByteScanner {
 public:
  FirstByteScanner(std::string_view text, char folded)
      : text_(text), lower_(folded), upper_(folded >= 'a' && folded <= 'z' ? static_cast<char>(folded - 32) : folded) {}

  std::size_t NextAtOrAfter(std::size_t pos) {
    if (nextLower_ < pos || nextLower_ == kUnset) {
      nextLower_ = Scan(lower_, pos);
    }
    if (upper_ == lower_) {
      return nextLower_;
    }
    if (nextUpper_ < pos || nextUpper_ == kUnset) {
      nextUpper_ = Scan(upper_, pos);
    }
    return std::min(nextLower_, nextUpper_);
  }

 private:
  static constexpr std::size_t kUnset = kNotFound - 1;

  [[nodiscard]] std::size_t Scan(char c, std::size_t pos) const {
    if (pos >= text_.size()) {
      return kNotFound;
    }
    const void* hit = std::memchr(text_.data() + pos, c, text_.size() - pos);
    return hit == nullptr ? kNotFound : static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data());
  }

  std::string_view text_;
  char lower_;
  char upper_;
  std::size_t nextLower_ = kUnset;
  std::size_t nextUpper_ = kUnset;
};

// Finds a needle in texts, trying a match only where a character begins,
// counted from the index at which each search starts. The case-sensitive
// search (and a case-insensitive one for a needle without letters) uses the
// C library's linear-time memmem; a case-insensitive search runs
// Knuth-Morris-Pratt over folded bytes, also linear.
class Searcher {
 public:
  Searcher(std::string_view needle, bool caseInsensitive)
      : needle_(needle), fold_(caseInsensitive && HasAsciiLetter(needle)) {
    if (fold_) {
      folded_.resize(needle.size());
      std::transform(needle.begin(), needle.end(), folded_.begin(), FoldAscii);
      BuildFailureTable();
    }
  }

  // Index of the first match at or after `from` on a character boundary
  // counted from `from`, or kNotFound. The needle must not be empty.
  [[nodiscard]] std::size_t Find(std::string_view text, std::size_t from) const {
    return fold_ ? FindFolded(text, from) : FindExact(text, from);
  }

 private:
  [[nodiscard]] std::size_t FindExact(std::string_view text, std::size_t from) const {
    std::size_t boundary = from;
    std::size_t pos = from;
    while (pos < text.size() && text.size() - pos >= needle_.size()) {
      const void* hit = ::memmem(text.data() + pos, text.size() - pos, needle_.data(), needle_.size());
      if (hit == nullptr) {
        return kNotFound;
      }
      const auto candidate = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
      if (StartsCharacter(text, boundary, candidate)) {
        return candidate;
      }
      pos = candidate + 1;  // the candidate was the second byte of a character
    }
    return kNotFound;
  }

  [[nodiscard]] std::size_t FindFolded(std::string_view text, std::size_t from) const {
    const std::size_t m = folded_.size();
    std::size_t boundary = from;
    std::size_t matched = 0;
    FirstByteScanner first(text, folded_[0]);
    for (std::size_t i = from; i < text.size(); ++i) {
      if (matched == 0) {
        // Nothing matched yet: jump straight to the next possible first byte.
        i = first.NextAtOrAfter(i);
        if (i >= text.size()) {
          break;
        }
      }
      const char c = FoldAscii(text[i]);
      while (matched > 0 && folded_[matched] != c) {
        matched = failure_[matched - 1];
      }
      if (folded_[matched] == c) {
        ++matched;
      }
      if (matched == m) {
        const std::size_t candidate = i + 1 - m;
        if (StartsCharacter(text, boundary, candidate)) {
          return candidate;
        }
        matched = failure_[m - 1];
      }
    }
    return kNotFound;
  }

  void BuildFailureTable() {
    failure_.assign(folded_.size(), 0);
    std::size_t k = 0;
    for (std::size_t i = 1; i < folded_.size(); ++i) {
      while (k > 0 && folded_[i] != folded_[k]) {
        k = failure_[k - 1];
      }
      if (folded_[i] == folded_[k]) {
        ++k;
      }
      failure_[i] = k;
    }
  }

  std::string_view needle_;
  bool fold_;
  std::string folded_;
  std::vector<std::size_t> failure_;
};

// Converts a 1-based start (below 1 meaning 1) to a 0-based index.
inline std::size_t StartIndex(std::int64_t start) {
  return start < 1 ? 0 : static_cast<std::size_t>(start - 1);
}

inline bool IsSpaceAt(std::string_view text, std::size_t i, std::size_t* length) {
  if (text[i] == ' ') {
    *length = 1;
    return true;
  }
  if (Byte(text[i]) == 0xA1 && i + 1 < text.size() && Byte(text[i + 1]) == 0xA1) {
    *length = 2;
    return true;
  }
  return false;
}

}  // namespace

const Text& TextArray::At(std::int64_t index) const {
  if (index < 1) {
    ReportRuntimeError(kIndexBelowOne, kIndexBelowOneMessage);
  }
  if (index > Count()) {
    ReportRuntimeError(kIndexBeyondCount, kIndexBeyondCountMessage);
  }
  return items_[static_cast<std::size_t>(index - 1)];
}

std::int64_t TextLength(std::string_view text) { return static_cast<std::int64_t>(text.size()); }

Text TextLeft(std::string_view text, std::int64_t n) {
  if (n <= 0) {
    return {};
  }
  return Text(text.substr(0, static_cast<std::size_t>(std::min<std::int64_t>(n, TextLength(text)))));
}

Text TextRight(std::string_view text, std::int64_t n) {
  if (n <= 0) {
    return {};
  }
  const auto count = static_cast<std::size_t>(std::min<std::int64_t>(n, TextLength(text)));
  return Text(text.substr(text.size() - count));
}

Text TextMid(std::string_view text, std::int64_t start, std::int64_t n) {
  if (start < 1 || start > TextLength(text) || n <= 0) {
    return {};
  }
  const auto index = static_cast<std::size_t>(start - 1);
  const auto count = static_cast<std::size_t>(std::min<std::int64_t>(n, TextLength(text) - (start - 1)));
  return Text(text.substr(index, count));
}

std::int64_t FindText(std::string_view text, std::string_view sought, std::int64_t start, bool caseInsensitive) {
  const std::size_t from = StartIndex(start);
  if (from >= text.size()) {
    return -1;
  }
  if (sought.empty()) {
    return 1;  // the runtime's rule: an empty sought is found at the first byte
  }
  const std::size_t hit = Searcher(sought, caseInsensitive).Find(text, from);
  return hit == kNotFound ? -1 : static_cast<std::int64_t>(hit) + 1;
}

Text ReplaceSubtext(std::string_view text, std::string_view find, std::string_view replacement, std::int64_t start,
                    std::int64_t count, bool caseSensitive) {
  const std::size_t from = StartIndex(start);
  if (text.empty() || find.empty() || from >= text.size() || count == 0) {
    return Text(text);
  }
  const Searcher searcher(find, !caseSensitive);
  Text result;
  result.reserve(text.size());
  result.append(text.substr(0, from));
  std::size_t pos = from;
  std::int64_t replaced = 0;
  while (count < 0 || replaced < count) {
    const std::size_t hit = searcher.Find(text, pos);
    if (hit == kNotFound) {
      break;
    }
    result.append(text.substr(pos, hit - pos));
    result.append(replacement);
    pos = hit + find.size();
    ++replaced;
  }
  result.append(text.substr(pos));
  return result;
}

TextArray SplitText(std::string_view text, std::string_view separator) {
  TextArray items;
  if (text.empty()) {
    return items;
  }
  if (separator.empty()) {
    items.Append(Text(text));
    return items;
  }
  const Searcher searcher(separator, false);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t hit = searcher.Find(text, pos);
    if (hit == kNotFound) {
      items.Append(Text(text.substr(pos)));
      break;
    }
    items.Append(Text(text.substr(pos, hit - pos)));
    pos = hit + separator.size();
  }
  return items;
}

Text TrimBoth(std::string_view text) {
  std::size_t i = 0;
  std::size_t length = 0;
  while (i < text.size() && IsSpaceAt(text, i, &length)) {
    i += length;
  }
  const std::size_t first = i;
  std::size_t end = first;
  while (i < text.size()) {
    if (IsSpaceAt(text, i, &length)) {
      i += length;
    } else {
      i += CharLength(text, i);
      end = i;
    }
  }
  return Text(text.substr(first, end - first));
}

Text RemoveAllSpaces(std::string_view text) {
  if (text.find(' ') == std::string_view::npos && text.find('\xA1') == std::string_view::npos) {
    return Text(text);
  }
  Text result;
  result.reserve(text.size());
  std::size_t i = 0;
  std::size_t length = 0;
  while (i < text.size()) {
    if (IsSpaceAt(text, i, &length)) {
      i += length;
      continue;
    }
    length = CharLength(text, i);
    result.append(text.substr(i, length));
    i += length;
  }
  return result;
}

int CompareText(std::string_view a, std::string_view b, bool caseSensitive) {
  // Both texts share their character boundaries up to the first difference,
  // so one walk over the common prefix decides.
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i < n) {
    if (IsLeadByte(a[i])) {
      const std::size_t end = std::min(i + 2, n);
      for (; i < end; ++i) {
        if (a[i] != b[i]) {
          return Byte(a[i]) < Byte(b[i]) ? -1 : 1;
        }
      }
      continue;
    }
    const char x = caseSensitive ? a[i] : FoldAscii(a[i]);
    const char y = caseSensitive ? b[i] : FoldAscii(b[i]);
    if (x != y) {
      return Byte(x) < Byte(y) ? -1 : 1;
    }
    ++i;
  }
  if (a.size() == b.size()) {
    return 0;
  }
  return a.size() < b.size() ? -1 : 1;
}

Text ConcatTexts(std::initializer_list<std::string_view> parts) {
  std::size_t total = 0;
  for (std::string_view part : parts) {
    total += part.size();
  }
  Text result;
  result.reserve(total);
  for (std::string_view part : parts) {
    result.append(part);
  }
  return result;
}

ByteSet ConcatByteSets(std::initializer_list<const ByteSet*> parts) {
  std::size_t total = 0;
  for (const ByteSet* part : parts) {
    total += part != nullptr ? part->size() : 0;
  }
  ByteSet result;
  result.reserve(total);
  for (const ByteSet* part : parts) {
    if (part != nullptr) {
      result.insert(result.end(), part->begin(), part->end());
    }
  }
  return result;
}

ByteSet ToByteSet(std::string_view text) { return ByteSet(text.begin(), text.end()); }

Text ToText(const ByteSet& bytes) {
  if (bytes.empty()) {
    return {};
  }
  const auto* zero = static_cast<const std::uint8_t*>(std::memchr(bytes.data(), 0, bytes.size()));
  const std::size_t n = zero != nullptr ? static_cast<std::size_t>(zero - bytes.data()) : bytes.size();
  return Text(reinterpret_cast<const char*>(bytes.data()), n);
}

ByteSet BlankByteSet(std::int64_t n) { return n <= 0 ? ByteSet{} : ByteSet(static_cast<std::size_t>(n), 0); }

ByteSet ByteSetLeft(const ByteSet& bytes, std::int64_t n) {
  if (n <= 0) {
    return {};
  }
  const auto count = static_cast<std::size_t>(std::min<std::int64_t>(n, ByteSetLength(bytes)));
  return ByteSet(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

std::int64_t ByteSetLength(const ByteSet& bytes) { return static_cast<std::int64_t>(bytes.size()); }

}  // namespace lantrel
