#include "web/cookies.h"

#include <string_view>
#include <unordered_set>

namespace lantrel {
namespace {

constexpr std::string_view kItemSeparator = ";";
constexpr std::string_view kJoinSeparator = "; ";
constexpr std::string_view kDeletionSuffix = "=deleted";

bool IsDeletion(std::string_view item) {
  return item.size() >= kDeletionSuffix.size() && item.substr(item.size() - kDeletionSuffix.size()) == kDeletionSuffix;
}

}  // namespace

// ContainsCookieName and FindExactItem scan their whole list at every call,
// which makes a merge that asks them once per item quadratic. MergeCookies
// and JoinDistinct keep the names and items seen so far in hash sets instead;
// since a list only ever grows by appending, "some element so far has it" is
// exactly what the set answers, and the results stay the same.
Text MergeCookies(Text& cookies, Text& newCookies) {
  cookies = RemoveAllSpaces(cookies);
  newCookies = RemoveAllSpaces(newCookies);

  const TextArray oldItems = SplitText(cookies, kItemSeparator);
  TextArray merged = SplitText(newCookies, kItemSeparator);

  std::unordered_set<Text> names;
  names.reserve(static_cast<std::size_t>(merged.Count() + oldItems.Count()));
  for (std::int64_t i = 1; i <= merged.Count(); ++i) {
    names.insert(CookieItemName(merged.At(i)));
  }
  for (std::int64_t i = 1; i <= oldItems.Count(); ++i) {
    const Text& item = oldItems.At(i);
    // An old item of a name already in the list stays behind; the first old
    // item of a new name joins the list, and its name with it.
    if (names.insert(CookieItemName(item)).second) {
      merged.Append(item);
    }
  }

  Text built;
  for (std::int64_t i = 1; i <= merged.Count(); ++i) {
    const Text& item = merged.At(i);
    if (!IsDeletion(item)) {
      built += item;
      built += kJoinSeparator;
    }
  }
  built = TextLeft(built, TextLength(built) - 2);

  cookies = JoinDistinct(built, Text(kJoinSeparator));
  return cookies;
}

Text CookieItemName(const Text& item) {
  const std::int64_t equals = FindText(item, "=", 1, false);
  return TrimBoth(equals == -1 ? item : TextLeft(item, equals - 1));
}

int ContainsCookieName(const TextArray& items, const Text& name) {
  const std::int64_t count = items.Count();
  for (std::int64_t i = 1; i <= count; ++i) {
    if (CookieItemName(items.At(i)) == name) {
      return 1;
    }
  }
  return 0;
}

Text JoinDistinct(const Text& text, const Text& separator) {
  const TextArray parts = SplitText(text, separator);
  // The parts outlive the set, so it can hold views of them.
  std::unordered_set<std::string_view> seen;
  seen.reserve(static_cast<std::size_t>(parts.Count()));
  Text result;
  result.reserve(text.size() + separator.size());
  for (std::int64_t i = 1; i <= parts.Count(); ++i) {
    const Text& part = parts.At(i);
    if (seen.insert(part).second) {
      result += part;
      result += separator;
    }
  }
  return TextLeft(result, TextLength(result) - TextLength(separator));
}

std::int64_t FindExactItem(const TextArray& items, const Text& text) {
  const std::int64_t count = items.Count();
  for (std::int64_t i = 1; i <= count; ++i) {
    if (items.At(i) == text) {
      return i;
    }
  }
  return -1;
}

}  // namespace lantrel
