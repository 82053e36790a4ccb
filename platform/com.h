// Late-bound objects in the manner of COM automation: variant values, object
// holders with reference counts, creation by ProgID and calls by member name.
//
// Every command follows one rule: a call that fails (an empty holder, a member
// the object lacks, an error raised by the object) changes nothing and gives an
// empty result of the kind asked for (an empty holder, the empty value, the
// empty text or 0). Nothing here throws.
//
// Texts cross into COM strings (UTF-16) and back through the ANSI code page,
// which is code page 936 here, and end at the first zero character.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "platform/text.h"

namespace lantrel {

class ComObject;
using ComObjectRef = std::shared_ptr<ComObject>;

// A VARIANT: empty, 32-bit integer, double, boolean, COM string (UTF-16), array
// of unsigned bytes, or object.
using Variant = std::variant<std::monostate, std::int32_t, double, bool, std::u16string, ByteSet, ComObjectRef>;

// How a member is reached: read as a property, written as a property, called.
enum class ComCall { kPropertyGet, kPropertyPut, kMethod };

// An automation object. Member names are matched without regard to ASCII case.
class ComObject {
 public:
  virtual ~ComObject() = default;

  // Runs a member. For kPropertyPut the value is the last argument. Returns
  // false when the object lacks the member or the call fails; the object and
  // result are then unchanged.
  virtual bool Invoke(std::string_view member, ComCall call, std::span<const Variant> args, Variant& result) = 0;
};

// The holder of one object, or of none.
struct ComObjectHolder {
  ComObjectRef object;
};

// The holder of one value; a holder that the system makes starts as the 32-bit
// integer 0, and cleared it holds the empty value.
struct VariantHolder {
  Variant value{std::int32_t{0}};
};

// An argument or property value of a call: a text becomes a COM string, a byte
// set an array of unsigned bytes, a holder's value is passed as it is.
class ComArgument {
 public:
  ComArgument(std::int32_t v) : value_(v) {}            // NOLINT(google-explicit-constructor)
  ComArgument(double v) : value_(v) {}                  // NOLINT(google-explicit-constructor)
  ComArgument(bool v) : value_(v) {}                    // NOLINT(google-explicit-constructor)
  ComArgument(const Text& v);                           // NOLINT(google-explicit-constructor)
  ComArgument(const char* v) : ComArgument(Text(v)) {}  // NOLINT(google-explicit-constructor)
  ComArgument(std::u16string v) : value_(std::move(v)) {}  // NOLINT(google-explicit-constructor)
  // Spelled out so that a string literal never decays to a boolean.
  ComArgument(const char16_t* v) : value_(std::u16string(v)) {}  // NOLINT(google-explicit-constructor)
  ComArgument(const ByteSet& v) : value_(v) {}          // NOLINT(google-explicit-constructor)
  ComArgument(const VariantHolder& v) : value_(v.value) {}  // NOLINT(google-explicit-constructor)
  ComArgument(Variant v) : value_(std::move(v)) {}      // NOLINT(google-explicit-constructor)

  [[nodiscard]] const Variant& Value() const { return value_; }

 private:
  Variant value_;
};

using ComArguments = std::initializer_list<ComArgument>;

// --- COM library initialisation, counted per thread ---

inline constexpr std::int32_t S_OK = 0;
inline constexpr std::int32_t S_FALSE = 1;

// Initialises COM for the calling thread once more: S_OK the first time, S_FALSE
// when it was initialised already. The argument is reserved and ignored.
std::int32_t CoInitialize(void* reserved);

// Undoes one CoInitialize of the calling thread.
void CoUninitialize();

// The calling thread's initialisations minus its uninitialisations.
int CoInitializeCount();

// --- The class registry ---

using ComFactory = std::function<ComObjectRef()>;

// Registers the class that ComObjectCreate makes for progId (any case); an empty
// factory removes it. Returns the factory registered before, so that a caller can
// wrap or restore it. "VBScript.RegExp" and "Adodb.Stream" are registered from the start.
ComFactory RegisterComClass(std::string_view progId, ComFactory factory);

// --- Texts across the COM boundary ---

// The UTF-16 of the text's bytes before its first zero byte, through the ANSI code page.
std::u16string AnsiToWide(std::string_view text);

// The ANSI-code-page text of the code units before the first zero unit.
Text WideToAnsi(std::u16string_view wide);

// --- Object commands ---

// Fills the holder with a new instance of the class registered under progId
// (the previous object is released); true when it was created.
bool ComObjectCreate(ComObjectHolder& holder, const Text& progId);

// Writes a property; true when the object took the value.
bool ComObjectWriteProperty(ComObjectHolder& holder, std::string_view member, const ComArgument& value);

// Reads a property (with arguments such as an index) as a new holder of its value.
VariantHolder ComObjectReadProperty(const ComObjectHolder& holder, std::string_view member, ComArguments args = {});

// Reads a property as a text, as VariantGetText renders the value.
Text ComObjectReadTextProperty(const ComObjectHolder& holder, std::string_view member, ComArguments args = {});

// Reads a property as a number: integers, doubles and booleans (true is -1); else 0.
double ComObjectReadNumberProperty(const ComObjectHolder& holder, std::string_view member, ComArguments args = {});

// Reads a property that holds an object, into a new holder.
ComObjectHolder ComObjectReadObjectProperty(const ComObjectHolder& holder, std::string_view member,
                                            ComArguments args = {});

// Calls a method and drops its result; true when the call succeeded.
bool ComObjectCallMethod(ComObjectHolder& holder, std::string_view member, ComArguments args = {});

// Calls a method and gives its result as a text.
Text ComObjectCallTextMethod(ComObjectHolder& holder, std::string_view member, ComArguments args = {});

// Calls a method that returns an object, into a new holder.
ComObjectHolder ComObjectCallObjectMethod(ComObjectHolder& holder, std::string_view member, ComArguments args = {});

// Releases the object; the holder is empty afterwards.
void ComObjectClear(ComObjectHolder& holder);

bool ComObjectIsEmpty(const ComObjectHolder& holder);

// Makes target hold source's object with one reference more (the previous one is released).
void ComObjectCopy(ComObjectHolder& target, const ComObjectHolder& source);

// The number of references to the holder's object, 0 for an empty holder.
long ComObjectReferenceCount(const ComObjectHolder& holder);

// --- Coercions, as an object's members take their arguments ---

// An integer, or a double rounded half to even within range, or a boolean (true is -1).
std::optional<std::int32_t> VariantToInt32(const Variant& value);

// An integer, a double or a boolean (true is -1).
std::optional<double> VariantToDouble(const Variant& value);

// A boolean, or a number (not zero is true).
std::optional<bool> VariantToBool(const Variant& value);

// A string; the empty value gives the empty string, a number its decimal form, a
// boolean "-1" or "0". Objects and byte arrays have no string.
std::optional<std::u16string> VariantToString(const Variant& value);

// Member names compare without regard to ASCII case, as IDispatch names do.
bool SameMemberName(std::string_view a, std::string_view b);

// --- Value commands ---

// A text becomes a COM string; a byte set a one-dimensional array of unsigned bytes.
void VariantAssign(VariantHolder& holder, const Text& text);
void VariantAssign(VariantHolder& holder, const ByteSet& bytes);

// The value as a text: a string through the ANSI code page, a number in decimal, a
// boolean "0" for false and "-1" for true, the empty value (or any other) the empty text.
Text VariantGetText(const VariantHolder& holder);

// Makes the value empty.
void VariantHolderClear(VariantHolder& holder);

// Makes target hold a copy of source's value (an object is shared, one reference more).
void VariantCopyValue(VariantHolder& target, const VariantHolder& source);

}  // namespace lantrel
