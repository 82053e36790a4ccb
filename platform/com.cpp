/*
 * Implements late-bound objects on a process-wide registry that maps ASCII-lowercased ProgIDs to
 * factories under a mutex. ComObjectCreate copies a factory out under the lock and runs it after
 * the lock is released. Every property or method command goes through Call, which invokes the held
 * object and writes the result only on success. The read commands then coerce the resulting
 * Variant to a text, a number or a holder, so a failed call leaves the empty value and hence the
 * empty result. Texts cross through code page 936 and are cut at the first zero.
 */
#include "platform/com.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

#include "platform/adodb_stream.h"
#include "platform/codepage.h"
#include "platform/vbscript_regexp.h"

namespace lantrel {
namespace {

// Only the three Co* functions touch this count; creating or calling objects never checks it.
thread_local int g_coInitializeCount = 0;

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only ASCII letters fold; bytes of 0x80 and above stay as they are, so non-ASCII ProgIDs must
// match byte for byte.
std::string FoldProgId(std::string_view progId) {
  std::string folded(progId);
  for (char& c : folded) {
    c = AsciiLower(c);
  }
  return folded;
}

// Built on first use by TheRegistry's function-local static, so the two built-in classes exist
// before any lookup; the mutex guards every access to classes.
struct Registry {
  Registry() {
    classes.emplace(FoldProgId("VBScript.RegExp"), &CreateVBScriptRegExp);
    classes.emplace(FoldProgId("Adodb.Stream"), &CreateAdodbStream);
  }
  std::mutex mutex;
  std::map<std::string, ComFactory> classes;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// Invoke takes a span of Variants, so each argument's value is copied into one contiguous vector.
std::vector<Variant> ToVariants(ComArguments args) {
  std::vector<Variant> values;
  values.reserve(args.size());
  for (const ComArgument& arg : args) {
    values.push_back(arg.Value());
  }
  return values;
}

// One call on the holder's object; false for an empty holder or a failed call.
bool Call(const ComObjectHolder& holder, std::string_view member, ComCall call, const std::vector<Variant>& args,
          Variant& result) {
  if (!holder.object) {
    return false;
  }
  // A scratch value, so that an object that writes out and then fails still leaves result
  // unchanged.
  Variant out;
  if (!holder.object->Invoke(member, call, args, out)) {
    return false;
  }
  result = std::move(out);
  return true;
}

// The outcome of Call is dropped: on failure result stays the empty value, which TextOf,
// VariantToDouble and ObjectOf turn into the empty text, 0 or an empty holder.
Variant Get(const ComObjectHolder& holder, std::string_view member, ComArguments args) {
  Variant result;
  Call(holder, member, ComCall::kPropertyGet, ToVariants(args), result);
  return result;
}

Variant Method(const ComObjectHolder& holder, std::string_view member, ComArguments args) {
  Variant result;
  Call(holder, member, ComCall::kMethod, ToVariants(args), result);
  return result;
}

// Any value that is not an object, including the empty value of a failed call, gives an empty
// holder.
ComObjectHolder ObjectOf(const Variant& value) {
  ComObjectHolder holder;
  if (const auto* object = std::get_if<ComObjectRef>(&value)) {
    holder.object = *object;
  }
  return holder;
}

// Byte arrays and objects have no string form, so they yield the empty text.
Text TextOf(const Variant& value) {
  const std::optional<std::u16string> wide = VariantToString(value);
  return wide ? WideToAnsi(*wide) : Text();
}

std::u16string Widen(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

}  // namespace

// The text passes through code page 936 and stops at its first zero byte.
ComArgument::ComArgument(const Text& v) : value_(AnsiToWide(v)) {}

std::int32_t CoInitialize(void* reserved) {
  (void)reserved;
  // The count is compared before it is raised: the first call sees 0 and returns S_OK, and later
  // calls see 1 or more and return S_FALSE.
  return g_coInitializeCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() { --g_coInitializeCount; }

int CoInitializeCount() { return g_coInitializeCount; }

// The old entry is erased before the new one is added because emplace never overwrites an existing
// key; an empty factory leaves the entry erased, and previous stays empty when nothing was
// registered.
ComFactory RegisterComClass(std::string_view progId, ComFactory factory) {
  Registry& registry = TheRegistry();
  const std::lock_guard<std::mutex> lock(registry.mutex);
  const std::string key = FoldProgId(progId);
  ComFactory previous;
  if (auto it = registry.classes.find(key); it != registry.classes.end()) {
    previous = std::move(it->second);
    registry.classes.erase(it);
  }
  if (factory) {
    registry.classes.emplace(key, std::move(factory));
  }
  return previous;
}

// When there is no zero, find gives npos and substr keeps the whole text; "ab\0cd" converts only
// "ab".
std::u16string AnsiToWide(std::string_view text) { return GbkToUtf16(text.substr(0, text.find('\0'))); }

Text WideToAnsi(std::u16string_view wide) { return Utf16ToGbk(wide.substr(0, wide.find(u'\0'))); }

std::optional<std::int32_t> VariantToInt32(const Variant& value) {
  if (const auto* i = std::get_if<std::int32_t>(&value)) {
    return *i;
  }
  if (const auto* b = std::get_if<bool>(&value)) {
    return *b ? -1 : 0;
  }
  // For example, 2.5 gives 2 and 3.5 gives 4, while NaN, infinities and 3e9 fall outside the range
  // and give nullopt.
  if (const auto* d = std::get_if<double>(&value)) {
    // COM rounds half to even; nearbyint does under the default rounding mode.
    const double rounded = std::nearbyint(*d);
    if (std::isfinite(rounded) && rounded >= std::numeric_limits<std::int32_t>::min() &&
        rounded <= std::numeric_limits<std::int32_t>::max()) {
      return static_cast<std::int32_t>(rounded);
    }
  }
  return std::nullopt;
}

std::optional<double> VariantToDouble(const Variant& value) {
  if (const auto* d = std::get_if<double>(&value)) {
    return *d;
  }
  if (const auto* i = std::get_if<std::int32_t>(&value)) {
    return *i;
  }
  if (const auto* b = std::get_if<bool>(&value)) {
    return *b ? -1.0 : 0.0;
  }
  return std::nullopt;
}

std::optional<bool> VariantToBool(const Variant& value) {
  if (const auto* b = std::get_if<bool>(&value)) {
    return *b;
  }
  if (const auto* i = std::get_if<std::int32_t>(&value)) {
    return *i != 0;
  }
  if (const auto* d = std::get_if<double>(&value)) {
    return *d != 0.0;
  }
  return std::nullopt;
}

std::optional<std::u16string> VariantToString(const Variant& value) {
  if (const auto* s = std::get_if<std::u16string>(&value)) {
    return *s;
  }
  if (std::holds_alternative<std::monostate>(value)) {
    return std::u16string();
  }
  if (const auto* b = std::get_if<bool>(&value)) {
    return *b ? u"-1" : u"0";
  }
  if (const auto* i = std::get_if<std::int32_t>(&value)) {
    return Widen(std::to_string(*i));
  }
  if (const auto* d = std::get_if<double>(&value)) {
    // Uses 15 significant digits in general form: 0.1 gives "0.1" and 1e20 gives "1e+20".
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, *d, std::chars_format::general, 15);
    if (error != std::errc()) {
      return std::nullopt;
    }
    return Widen(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
  }
  return std::nullopt;
}

bool SameMemberName(std::string_view a, std::string_view b) {
  // ASCII folding keeps lengths, so a length difference settles the comparison at once.
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) {
      return false;
    }
  }
  return true;
}

bool ComObjectCreate(ComObjectHolder& holder, const Text& progId) {
  ComFactory factory;
  {
    Registry& registry = TheRegistry();
    const std::lock_guard<std::mutex> lock(registry.mutex);
    // The factory is copied so that the lock is released before the factory runs; a factory that
    // calls RegisterComClass or ComObjectCreate would otherwise block on this non-recursive mutex.
    const auto it = registry.classes.find(FoldProgId(progId));
    if (it == registry.classes.end()) {
      return false;
    }
    factory = it->second;
  }
  ComObjectRef made = factory();
  if (!made) {
    return false;
  }
  // The holder changes only on success; a failed creation keeps the object it held.
  holder.object = std::move(made);
  return true;
}

bool ComObjectWriteProperty(ComObjectHolder& holder, std::string_view member, const ComArgument& value) {
  Variant ignored;
  // The value travels as the only argument, which matches Invoke's rule that a put takes its value
  // last.
  return Call(holder, member, ComCall::kPropertyPut, {value.Value()}, ignored);
}

VariantHolder ComObjectReadProperty(const ComObjectHolder& holder, std::string_view member, ComArguments args) {
  VariantHolder result;
  result.value = Get(holder, member, args);
  return result;
}

Text ComObjectReadTextProperty(const ComObjectHolder& holder, std::string_view member, ComArguments args) {
  return TextOf(Get(holder, member, args));
}

double ComObjectReadNumberProperty(const ComObjectHolder& holder, std::string_view member, ComArguments args) {
  return VariantToDouble(Get(holder, member, args)).value_or(0.0);
}

ComObjectHolder ComObjectReadObjectProperty(const ComObjectHolder& holder, std::string_view member,
                                            ComArguments args) {
  return ObjectOf(Get(holder, member, args));
}

bool ComObjectCallMethod(ComObjectHolder& holder, std::string_view member, ComArguments args) {
  Variant ignored;
  return Call(holder, member, ComCall::kMethod, ToVariants(args), ignored);
}

Text ComObjectCallTextMethod(ComObjectHolder& holder, std::string_view member, ComArguments args) {
  return TextOf(Method(holder, member, args));
}

ComObjectHolder ComObjectCallObjectMethod(ComObjectHolder& holder, std::string_view member, ComArguments args) {
  return ObjectOf(Method(holder, member, args));
}

void ComObjectClear(ComObjectHolder& holder) { holder.object.reset(); }

bool ComObjectIsEmpty(const ComObjectHolder& holder) { return !holder.object; }

void ComObjectCopy(ComObjectHolder& target, const ComObjectHolder& source) { target.object = source.object; }

// use_count counts every owner of the object, including copies inside VariantHolders and Variants.
long ComObjectReferenceCount(const ComObjectHolder& holder) { return holder.object ? holder.object.use_count() : 0; }

void VariantAssign(VariantHolder& holder, const Text& text) { holder.value = AnsiToWide(text); }

void VariantAssign(VariantHolder& holder, const ByteSet& bytes) { holder.value = bytes; }

Text VariantGetText(const VariantHolder& holder) { return TextOf(holder.value); }

void VariantHolderClear(VariantHolder& holder) { holder.value = std::monostate{}; }

void VariantCopyValue(VariantHolder& target, const VariantHolder& source) { target.value = source.value; }

}  // namespace lantrel
