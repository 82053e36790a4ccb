/*
 * Exercises the COM layer through its free functions: objects are created by ProgID into a
 * ComObjectHolder, reached by member name through property reads and writes and method calls, and
 * shared or released by copying and clearing holders with reference counts. ScopedClass swaps a
 * factory into the creation registry and puts the previous entry back when it leaves scope, so
 * tests can plant the Counter fake or hide a real class. Variant holders and the code page 936
 * text conversions are checked for how each kind renders and where text stops at a zero. A last
 * test checks that CoInitialize nesting is counted per thread.
 */
#include "platform/com.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/vbscript_regexp.h"
#include "test_support/scoped_com_class.h"
#include "test_support/hex.h"

namespace lantrel {
namespace {

using test::Hex;

// "中文" in code page 936 and in UTF-16.
constexpr std::string_view kChineseGbk = "\xD6\xD0\xCE\xC4";
// Both views hold the same two characters, so a conversion in either direction can be checked
// against this one pair.
constexpr std::u16string_view kChineseWide = u"\u4E2D\u6587";

// An object with one integer property "Value", a method "Add" that takes one
// integer, a method "Self" that returns the object, and a method "Raise" that
// always fails. Every call is counted.
class Counter final : public ComObject, public std::enable_shared_from_this<Counter> {
 public:
  // Dispatch needs the member name, the call kind and the argument count to match together, so a
  // Value get with an argument or an Add used as a property put falls through to false. Returning
  // false is how the object reports failure, and result is set only on success.
  bool Invoke(std::string_view member, ComCall call, std::span<const Variant> args, Variant& result) override {
    ++calls;
    if (SameMemberName(member, "Value") && call == ComCall::kPropertyPut && args.size() == 1) {
      // A text argument such as "not a number" gives no integer here, so the put is refused and
      // value stays as it was.
      const auto v = VariantToInt32(args[0]);
      if (!v) {
        return false;
      }
      value = *v;
      return true;
    }
    if (SameMemberName(member, "Value") && call == ComCall::kPropertyGet && args.empty()) {
      result = value;
      return true;
    }
    if (SameMemberName(member, "Add") && call == ComCall::kMethod && args.size() == 1) {
      const auto v = VariantToInt32(args[0]);
      if (!v) {
        return false;
      }
      value += *v;
      result = value;
      return true;
    }
    // Self answers a property get and a method call alike, which is why ComObjectCallObjectMethod
    // and ComObjectReadObjectProperty both return this object. shared_from_this needs the Counter
    // to be owned by a shared_ptr, which make_shared in each factory provides.
    if (SameMemberName(member, "Self") && call != ComCall::kPropertyPut) {
      result = ComObjectRef(shared_from_this());
      return true;
    }
    return false;  // "Raise" and everything else
  }

  // Starts at 7 so a Counter can be told apart from the real stream, whose Value reads 0.
  std::int32_t value = 7;
  int calls = 0;
};

using test::ScopedClass;

TEST(ComObjects, CreationByProgIdIgnoresCase) {
  struct Case {
    const char* progId;
    bool created;
  };
  // Case differences are ignored, but a versioned ProgID, an empty name and Scripting.Dictionary
  // all fail to create.
  const Case cases[] = {
      {"VBScript.RegExp", true}, {"vbscript.regexp", true}, {"Adodb.Stream", true},
      {"ADODB.STREAM", true},    {"ADODB.Stream.6.0", false}, {"", false},
      {"Scripting.Dictionary", false},
  };
  for (const Case& c : cases) {
    ComObjectHolder holder;
    EXPECT_EQ(ComObjectCreate(holder, c.progId), c.created) << c.progId;
    EXPECT_EQ(ComObjectIsEmpty(holder), !c.created) << c.progId;
  }
}

TEST(ComObjects, FailedCreationKeepsTheHeldObject) {
  ComObjectHolder holder;
  ASSERT_TRUE(ComObjectCreate(holder, "Adodb.Stream"));
  const ComObjectRef before = holder.object;
  EXPECT_FALSE(ComObjectCreate(holder, "No.Such.Class"));
  // The holder still refers to the first stream, so a failed create leaves what was held.
  EXPECT_EQ(holder.object, before);
}

TEST(ComObjects, RegistryCanReplaceAndRemoveAClass) {
  {
    // Within this scope adodb.stream yields a Counter, so Value reads 7 instead of the real
    // stream's 0.
    ScopedClass fake("Adodb.Stream", [] { return std::make_shared<Counter>(); });
    ComObjectHolder holder;
    ASSERT_TRUE(ComObjectCreate(holder, "adodb.stream"));
    EXPECT_EQ(ComObjectReadNumberProperty(holder, "Value"), 7.0);
  }
  {
    // A null factory hides the class for this scope only.
    ScopedClass removed("VBScript.RegExp", nullptr);
    ComObjectHolder holder;
    EXPECT_FALSE(ComObjectCreate(holder, "VBScript.RegExp"));
  }
  // Both are back as they were.
  ComObjectHolder stream;
  ComObjectHolder regexp;
  ASSERT_TRUE(ComObjectCreate(stream, "Adodb.Stream"));
  ASSERT_TRUE(ComObjectCreate(regexp, "VBScript.RegExp"));
  // Value 0 and Charset Unicode come from the real stream, proving both ScopedClass objects
  // restored their entries when destroyed.
  EXPECT_EQ(ComObjectReadNumberProperty(stream, "Value"), 0.0);
  EXPECT_EQ(ComObjectReadTextProperty(stream, "Charset"), "Unicode");
}

TEST(ComObjects, CallsReachMembersByNameInAnyCase) {
  ScopedClass fake("Test.Counter", [] { return std::make_shared<Counter>(); });
  ComObjectHolder holder;
  ASSERT_TRUE(ComObjectCreate(holder, "Test.Counter"));
  EXPECT_TRUE(ComObjectWriteProperty(holder, "VALUE", 40));
  // 40 written, plus 2 from Add, gives 42, which reads back as a number and as the text "42".
  EXPECT_TRUE(ComObjectCallMethod(holder, "add", {2}));
  EXPECT_EQ(ComObjectReadNumberProperty(holder, "Value"), 42.0);
  EXPECT_EQ(ComObjectReadTextProperty(holder, "value"), "42");
  // Add returns the new value, so 42 + 1 renders as "43".
  EXPECT_EQ(ComObjectCallTextMethod(holder, "Add", {1.0}), "43");  // a double argument is taken as an integer
  const ComObjectHolder self = ComObjectCallObjectMethod(holder, "Self");
  EXPECT_EQ(self.object, holder.object);
  EXPECT_EQ(ComObjectReadObjectProperty(holder, "Self").object, holder.object);
}

// Every command, on an empty holder, a member the object lacks and a member that
// raises an error: an empty result of the kind asked for, and nothing changed.
TEST(ComObjects, FailedCallsGiveEmptyResultsAndChangeNothing) {
  ScopedClass fake("Test.Counter", [] { return std::make_shared<Counter>(); });
  ComObjectHolder live;
  ASSERT_TRUE(ComObjectCreate(live, "Test.Counter"));
  struct Case {
    const char* what;
    ComObjectHolder holder;
    const char* member;
  };
  Case cases[] = {
      {"empty holder", ComObjectHolder{}, "Value"},
      {"missing member", live, "NoSuchMember"},
      {"member raising an error", live, "Raise"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each accessor gives its own empty result: false, monostate, empty text, 0.0 or an empty
    // holder.
    EXPECT_FALSE(ComObjectWriteProperty(c.holder, c.member, 1));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(ComObjectReadProperty(c.holder, c.member).value));
    EXPECT_EQ(ComObjectReadTextProperty(c.holder, c.member), "");
    EXPECT_EQ(ComObjectReadNumberProperty(c.holder, c.member), 0.0);
    EXPECT_TRUE(ComObjectIsEmpty(ComObjectReadObjectProperty(c.holder, c.member)));
    EXPECT_FALSE(ComObjectCallMethod(c.holder, c.member));
    EXPECT_EQ(ComObjectCallTextMethod(c.holder, c.member), "");
    EXPECT_TRUE(ComObjectIsEmpty(ComObjectCallObjectMethod(c.holder, c.member)));
  }
  // A write the object refuses leaves its value.
  EXPECT_FALSE(ComObjectWriteProperty(live, "Value", Text("not a number")));
  // Still 7 from creation: the loop wrote only through an empty holder or to other members, and
  // the text write was refused.
  EXPECT_EQ(ComObjectReadNumberProperty(live, "Value"), 7.0);
  // A value that is no object, read as an object, gives an empty holder.
  EXPECT_TRUE(ComObjectIsEmpty(ComObjectReadObjectProperty(live, "Value")));
}

TEST(ComObjects, CopiesShareTheObjectWithOneReferenceMore) {
  ComObjectHolder first;
  ASSERT_TRUE(ComObjectCreate(first, "VBScript.RegExp"));
  // A newly created object has one reference, the one this holder keeps.
  EXPECT_EQ(ComObjectReferenceCount(first), 1);
  ComObjectHolder second;
  ComObjectCopy(second, first);
  EXPECT_EQ(second.object, first.object);
  EXPECT_EQ(ComObjectReferenceCount(first), 2);
  ComObjectWriteProperty(second, "Pattern", "shared");
  // A write through the second holder shows through the first, so copying shares the object.
  EXPECT_EQ(ComObjectReadTextProperty(first, "Pattern"), "shared");
  ComObjectClear(second);
  EXPECT_TRUE(ComObjectIsEmpty(second));
  EXPECT_EQ(ComObjectReferenceCount(first), 1);
  // An empty holder reports a count of zero.
  EXPECT_EQ(ComObjectReferenceCount(second), 0);
  // Copying an empty holder empties the target.
  ComObjectCopy(first, second);
  EXPECT_TRUE(ComObjectIsEmpty(first));
}

TEST(Variants, HolderStartsAsIntegerZeroAndClearsToEmpty) {
  VariantHolder holder;
  // A new holder is integer 0, not empty, so it renders "0" until cleared.
  ASSERT_TRUE(std::holds_alternative<std::int32_t>(holder.value));
  EXPECT_EQ(VariantGetText(holder), "0");
  VariantHolderClear(holder);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(holder.value));
  EXPECT_EQ(VariantGetText(holder), "");
}

TEST(Variants, GetTextRendersEveryKind) {
  struct Case {
    const char* what;
    Variant value;
    std::string_view text;
  };
  // True renders as -1, a whole double loses its fraction, strings go through code page 936, stop
  // at a zero and show unmappable characters as ?, and byte arrays and objects render as empty
  // text.
  const Case cases[] = {
      {"empty", std::monostate{}, ""},
      {"integer", std::int32_t{-12}, "-12"},
      {"double", 2.5, "2.5"},
      {"whole double", 3.0, "3"},
      {"true", true, "-1"},
      {"false", false, "0"},
      {"string", std::u16string(u"a") + std::u16string(kChineseWide), "a\xD6\xD0\xCE\xC4"},
      {"string with a zero", std::u16string(u"ab\0cd", 5), "ab"},
      {"not in code page 936", std::u16string(u"x\u0E01"), "x?"},
      {"byte array", ByteSet{0x41, 0x42}, ""},
      {"object", CreateVBScriptRegExp(), ""},
  };
  for (const Case& c : cases) {
    VariantHolder holder;
    holder.value = c.value;
    EXPECT_EQ(Hex(VariantGetText(holder)), Hex(c.text)) << c.what;
  }
}

TEST(Variants, AssignTurnsTextsIntoStringsAndByteSetsIntoArrays) {
  VariantHolder holder;
  // The explicit length 5 keeps the zero and "tail" in the Text passed to VariantAssign.
  VariantAssign(holder, Text(kChineseGbk) + Text("\0tail", 5));
  ASSERT_TRUE(std::holds_alternative<std::u16string>(holder.value));
  EXPECT_EQ(std::get<std::u16string>(holder.value), kChineseWide);  // the text ends at its zero byte
  EXPECT_EQ(VariantGetText(holder), kChineseGbk);

  // An empty Text still gives a string, not an empty variant.
  VariantAssign(holder, Text());
  EXPECT_EQ(std::get<std::u16string>(holder.value), u"");

  const ByteSet bytes{0x00, 0xFF, 0x00, 0x41};
  VariantAssign(holder, bytes);
  ASSERT_TRUE(std::holds_alternative<ByteSet>(holder.value));
  EXPECT_EQ(std::get<ByteSet>(holder.value), bytes);  // every byte, zeros included

  VariantHolder copy;
  VariantCopyValue(copy, holder);
  EXPECT_EQ(std::get<ByteSet>(copy.value), bytes);
  VariantHolderClear(holder);
  EXPECT_EQ(std::get<ByteSet>(copy.value), bytes);  // a copy, not a view
}

TEST(ComText, ConversionsGoThroughCodePage936AndStopAtZero) {
  EXPECT_EQ(AnsiToWide(kChineseGbk), kChineseWide);
  // The length 5 puts the zero inside the view; conversion stops there, giving "ab".
  EXPECT_EQ(AnsiToWide(std::string_view("ab\0cd", 5)), u"ab");
  EXPECT_EQ(AnsiToWide(""), u"");
  EXPECT_EQ(WideToAnsi(kChineseWide), kChineseGbk);
  EXPECT_EQ(WideToAnsi(std::u16string_view(u"ab\0cd", 5)), "ab");
  EXPECT_EQ(Hex(WideToAnsi(u"\u20AC")), "80");  // Microsoft's table: the euro sign
}

// The first call on a thread gives S_OK and nested calls S_FALSE, each adding one to the count.
TEST(ComInitialisation, CountsPerThread) {
  const int start = CoInitializeCount();
  EXPECT_EQ(CoInitialize(nullptr), start == 0 ? S_OK : S_FALSE);
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  EXPECT_EQ(CoInitializeCount(), start + 2);
  int other = -1;
  // The new thread starts at 0 whatever this thread holds, and its own CoInitialize leaves this
  // thread's count alone.
  std::thread([&] {
    other = CoInitializeCount();
    CoInitialize(nullptr);
  }).join();
  EXPECT_EQ(other, 0);
  EXPECT_EQ(CoInitializeCount(), start + 2);
  // The two uninitialize calls balance the two initialize calls, bringing the count back to where
  // the test found it.
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(CoInitializeCount(), start);
}

}  // namespace
}  // namespace lantrel
