// The runtime's texts, byte sets and text arrays, and the operations on them.
//
// A Text is a run of code-page-936 (GBK) bytes. Positions are 1-based byte
// positions. Operations that scan "character by character" treat a byte of
// 0x80 or above and the byte after it as one character, counted from where
// the scan begins, so a match is only tried where a character begins.
// Case-insensitive matching folds the ASCII letters A-Z onto a-z; every other
// byte compares exactly.
//
// A zero byte inside a Text is an ordinary byte to every operation here;
// texts made from byte sets (ToText) and from UTF-16 end at the first zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace lantrel {

using Text = std::string;
using ByteSet = std::vector<std::uint8_t>;

// A 1-based array of texts. Every indexed access goes through At(), which
// raises the runtime's fatal index errors for an index out of range.
class TextArray {
 public:
  TextArray() = default;
  explicit TextArray(std::vector<Text> items) : items_(std::move(items)) {}

  [[nodiscard]] std::int64_t Count() const { return static_cast<std::int64_t>(items_.size()); }
  [[nodiscard]] const Text& At(std::int64_t index) const;
  void Append(Text item) { items_.push_back(std::move(item)); }

 private:
  std::vector<Text> items_;
};

// Number of bytes in the text.
std::int64_t TextLength(std::string_view text);

// The first / last min(n, length) bytes; n <= 0 gives the empty text.
Text TextLeft(std::string_view text, std::int64_t n);
Text TextRight(std::string_view text, std::int64_t n);

// n bytes from 1-based position start, fewer when the text ends first; empty
// when start is below 1 or beyond the last byte, or n <= 0.
Text TextMid(std::string_view text, std::int64_t start, std::int64_t n);

// Position of the first occurrence of sought beginning at or after start
// (below 1 means 1) on a character boundary, or -1. An empty sought gives 1
// when at least one byte lies at or after start, else -1.
std::int64_t FindText(std::string_view text, std::string_view sought, std::int64_t start = 1,
                      bool caseInsensitive = false);

// The text with occurrences of find replaced, left to right, without overlap,
// from start, at most count of them (count < 0: all). Case is ignored unless
// caseSensitive is true.
Text ReplaceSubtext(std::string_view text, std::string_view find, std::string_view replacement = {},
                    std::int64_t start = 1, std::int64_t count = -1, bool caseSensitive = false);

// The items between separators, matched exactly on character boundaries. A
// separator at the very end adds no item; an empty text gives no items; an
// empty separator gives the whole text as one item.
TextArray SplitText(std::string_view text, std::string_view separator = ",");

// Without leading and trailing runs of spaces (0x20 or the full-width space A1 A1).
Text TrimBoth(std::string_view text);

// Without any space (0x20 or A1 A1), character by character.
Text RemoveAllSpaces(std::string_view text);

// 0 when equal, negative or positive as a sorts before or after b. Double-byte
// characters compare whole; letters fold unless caseSensitive is true.
int CompareText(std::string_view a, std::string_view b, bool caseSensitive = false);

// The parts joined in order.
Text ConcatTexts(std::initializer_list<std::string_view> parts);
ByteSet ConcatByteSets(std::initializer_list<const ByteSet*> parts);

// The text's bytes, without a terminator.
ByteSet ToByteSet(std::string_view text);

// A text of the bytes before the first zero byte, or of all of them.
Text ToText(const ByteSet& bytes);

// n zero bytes; n <= 0 gives the empty byte set.
ByteSet BlankByteSet(std::int64_t n);

// The first min(n, length) bytes.
ByteSet ByteSetLeft(const ByteSet& bytes, std::int64_t n);

std::int64_t ByteSetLength(const ByteSet& bytes);

}  // namespace lantrel
