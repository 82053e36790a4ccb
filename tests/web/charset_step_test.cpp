/*
 * Tests ConvertResponseCharset, which looks for a charset declaration in the head of a page and,
 * when it finds one, re-reads the body through an "Adodb.Stream" into code page 936 text. RunStep
 * wraps one call to the step. It counts event pumps, measures the COM initialisation balance, and
 * reports whether the stream holder and the body variant were emptied. RecordedStreams swaps the
 * stream class for RecordingStream, which logs each property put, get or method call before
 * forwarding it. That lets the tests check how many streams were made and the order of the stream
 * calls. Each test builds its ScopedClass scopes before RunStep so that the step sees them.
 */
#include "web/charset_step.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/events.h"
#include "test_support/scoped_com_class.h"
#include "test_support/hex.h"

namespace lantrel {
namespace {

using test::Hex;

// "中文" in UTF-8 and in code page 936.
const std::string kChineseUtf8 = "\xE4\xB8\xAD\xE6\x96\x87";
const std::string kChineseGbk = "\xD6\xD0\xCE\xC4";

using test::ScopedClass;

// Counts ProcessEvents for the life of the scope.
class EventCounter {
 public:
  // The pump captures this, so the counter must stay where it is while the pump is installed;
  // copying is deleted for that reason.
  EventCounter() {
    SetEventPump([this] { ++count; });
  }
  // Installing an empty function removes the pump, so later tests do no counting.
  ~EventCounter() { SetEventPump({}); }
  EventCounter(const EventCounter&) = delete;
  EventCounter& operator=(const EventCounter&) = delete;
  int count = 0;
};

// A stream that writes down every call and passes it on to the real "Adodb.Stream".
struct StreamLog {
  // One line per call, such as "put Type 1" or "call Write bytes(25)", in the order the step made
  // them.
  std::vector<std::string> calls;
  // Zero means the step never reached the conversion.
  int created = 0;
  // CoInitializeCount when the latest stream was made, which shows whether the step had
  // initialised COM itself before creating it.
  int comInitialisedAtCreation = 0;
};

class RecordingStream final : public ComObject {
 public:
  RecordingStream(ComObjectRef real, std::shared_ptr<StreamLog> log) : real_(std::move(real)), log_(std::move(log)) {}

  // The line is written before forwarding, so a call that the real stream fails is still logged,
  // while the result and return value stay the real ones.
  bool Invoke(std::string_view member, ComCall call, std::span<const Variant> args, Variant& result) override {
    std::string line = call == ComCall::kPropertyPut ? "put " : call == ComCall::kMethod ? "call " : "get ";
    line += member;
    for (const Variant& arg : args) {
      line += ' ';
      if (const auto* i = std::get_if<std::int32_t>(&arg)) {
        line += std::to_string(*i);
      } else if (const auto* s = std::get_if<std::u16string>(&arg)) {
        line += WideToAnsi(*s);
      } else if (const auto* b = std::get_if<ByteSet>(&arg)) {
        line += "bytes(" + std::to_string(b->size()) + ")";
      } else {
        line += "?";
      }
    }
    log_->calls.push_back(line);
    return real_->Invoke(member, call, args, result);
  }

 private:
  ComObjectRef real_;
  std::shared_ptr<StreamLog> log_;
};

// Replaces "Adodb.Stream" with the recording stream for the life of the scope.
class RecordedStreams {
 public:
  RecordedStreams()
      : log(std::make_shared<StreamLog>()), scope_("Adodb.Stream", [log = log, this] {
          ++log->created;
          log->comInitialisedAtCreation = CoInitializeCount();
          return std::make_shared<RecordingStream>(scope_.Previous()(), log);
        }) {}
  std::shared_ptr<StreamLog> log;

 private:
  ScopedClass scope_;
};

struct Outcome {
  Text text;
  Text declared;
  int events = 0;
  int comBalance = 0;  // initialisations left over
  // True when the holder passed to the step ends up empty.
  bool streamReleased = false;
  // Only the conversion path clears the body variant.
  bool variantCleared = false;
};

// Each test seeds declared with its own value to see whether the step overwrote it. "left over"
// becomes the found name or empty; "kept" survives only when the step stops before searching.
Outcome RunStep(const ByteSet& body, Text declared = "") {
  EventCounter events;
  RegexMatcher matcher;
  Text text = ToText(body);
  ComObjectHolder stream;
  VariantHolder bodyVariant;
  // Taken after the matcher is built, since its constructor already initialises COM once, so the
  // balance measures the step alone.
  const int before = CoInitializeCount();
  ConvertResponseCharset(text, body, matcher, declared, stream, bodyVariant);
  Outcome outcome;
  outcome.comBalance = CoInitializeCount() - before;
  outcome.text = text;
  outcome.declared = declared;
  outcome.events = events.count;
  outcome.streamReleased = ComObjectIsEmpty(stream);
  outcome.variantCleared = std::holds_alternative<std::monostate>(bodyVariant.value);
  return outcome;
}

ByteSet Body(std::string_view bytes) { return ByteSet(bytes.begin(), bytes.end()); }

TEST(CharsetStep, DeclarationsInTheHeadOfThePage) {
  // With 1024 spaces, the declaration starts wholly past the searched head.
  const std::string pastTheHead = std::string(1024, ' ') + "<meta charset=utf-8>" + kChineseUtf8;
  // 1024 - 19 = 1005 spaces, so "utf-8" ends at offset 1023, the last byte of the head, and only
  // the closing ">" lies beyond it.
  const std::string fillsTheHead =
      std::string(1024 - std::string("<meta charset=utf-8").size(), ' ') + "<meta charset=utf-8>" + kChineseUtf8;
  struct Case {
    const char* what;
    std::string body;
    const char* declared;
    bool converted;
    std::string text;  // afterwards
  };
  // "gb2312" and "gbk" skip the stream, while "GBK" in upper case goes through it, so the skip
  // compares names with case counting. For "after a zero byte", the text handed to the step
  // already ends at "<p>", so the declaration is never searched.
  const Case cases[] = {
      {"utf-8 in quotes", "<meta charset=\"utf-8\"><p>" + kChineseUtf8 + "</p>", "utf-8", true,
       "<meta charset=\"utf-8\"><p>" + kChineseGbk + "</p>"},
      {"gb2312", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">" + kChineseGbk, "gb2312",
       false, "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">" + kChineseGbk},
      {"gbk", "<meta charset=gbk>" + kChineseGbk, "gbk", false, "<meta charset=gbk>" + kChineseGbk},
      {"GBK in upper case", "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; CHARSET=GBK\">" + kChineseGbk,
       "GBK", true, "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; CHARSET=GBK\">" + kChineseGbk},
      {"no meta element", "<head>charset=big5</head>\xA4\xA4", "", false, "<head>charset=big5</head>\xA4\xA4"},
      {"a blank and a quote", "<meta content=\"text/html; charset= 'utf-8'\">" + kChineseUtf8, "", false,
       "<meta content=\"text/html; charset= 'utf-8'\">" + kChineseUtf8},
      {"beyond 1024 bytes", pastTheHead, "", false, pastTheHead},
      {"ending at byte 1024", fillsTheHead, "utf-8", true,
       std::string(1024 - std::string("<meta charset=utf-8").size(), ' ') + "<meta charset=utf-8>" + kChineseGbk},
      {"after a zero byte", std::string("<p>\0<meta charset=utf-8>", 24) + kChineseUtf8, "", false, "<p>"},
      {"empty page", "", "", false, ""},
      // Converting reads all the bytes, and the text ends at the first zero character.
      {"zero byte after the declaration", "<meta charset=utf-8>" + kChineseUtf8 + std::string("\0tail", 5), "utf-8",
       true, "<meta charset=utf-8>" + kChineseGbk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh scope per case, so created counts only this case's streams.
    RecordedStreams streams;
    const Outcome outcome = RunStep(Body(c.body), "left over");
    EXPECT_EQ(Hex(outcome.text), Hex(c.text));
    EXPECT_EQ(outcome.declared, c.declared);
    EXPECT_EQ(streams.log->created, c.converted ? 1 : 0);
    // Every case, the empty page included, pumps events exactly once.
    EXPECT_EQ(outcome.events, 1);
    EXPECT_EQ(outcome.comBalance, 0);
    EXPECT_TRUE(outcome.streamReleased);
    EXPECT_EQ(outcome.variantCleared, c.converted);  // untouched, it still holds the integer 0
  }
}

TEST(CharsetStep, UsesTheStreamMembersInOrderInsideItsOwnComInitialisation) {
  RecordedStreams streams;
  // The body is 21 bytes of declaration and 4 of characters, which is the 25 logged for Write.
  const std::string body = "<meta charset='big5'>\xA4\xA4\xA4\xE5";  // "中文" in Big5
  const int start = CoInitializeCount();
  const Outcome outcome = RunStep(Body(body));
  EXPECT_EQ(Hex(outcome.text), Hex("<meta charset='big5'>" + kChineseGbk));
  // Binary type and read-write mode take the bytes; Position 0 and the text type with the charset
  // then make ReadText decode them from the start.
  const std::vector<std::string> expected = {
      "put Type 1",     "put Mode 3", "call Open",          "call Write bytes(25)", "put Position 0",
      "put Type 2",     "put Charset big5", "call ReadText", "call Close",
  };
  EXPECT_EQ(streams.log->calls, expected);
  // The matcher's initialisation and the step's own.
  EXPECT_EQ(streams.log->comInitialisedAtCreation, start + 2);
}

TEST(CharsetStep, WithoutTheRegExpComponentNothingRuns) {
  // With no RegExp class the step returns before pumping, searching or touching declared.
  ScopedClass removed("VBScript.RegExp", nullptr);
  RecordedStreams streams;
  const std::string body = "<meta charset=utf-8>" + kChineseUtf8;
  const Outcome outcome = RunStep(Body(body), "kept");
  EXPECT_EQ(outcome.text, body);
  EXPECT_EQ(outcome.declared, "kept");
  EXPECT_EQ(outcome.events, 0);
  EXPECT_EQ(outcome.comBalance, 0);
  EXPECT_EQ(streams.log->created, 0);
}

TEST(CharsetStep, WithoutTheStreamComponentTheTextStays) {
  // The search still runs and sets declared, but no stream can be made, so the text stays and the
  // variant is not cleared.
  ScopedClass removed("Adodb.Stream", nullptr);
  const std::string body = "<meta charset=utf-8>" + kChineseUtf8;
  const Outcome outcome = RunStep(Body(body));
  EXPECT_EQ(outcome.text, body);
  EXPECT_EQ(outcome.declared, "utf-8");
  EXPECT_EQ(outcome.events, 1);
  EXPECT_EQ(outcome.comBalance, 0);
  EXPECT_FALSE(outcome.variantCleared);
}

TEST(CharsetStep, UnknownCharsetLeavesTheStreamsOwnCharset) {
  // The stream refuses the name and reads its bytes as UTF-16LE, its first charset.
  const std::string body = "<meta charset=x-klingon>\xD6\xD0";
  const Outcome outcome = RunStep(Body(body));
  std::u16string pairs;
  // Pairs the bytes low byte first: the 26-byte body gives 13 UTF-16 units.
  for (std::size_t i = 0; i + 1 < body.size(); i += 2) {
    pairs += static_cast<char16_t>(static_cast<unsigned char>(body[i]) | static_cast<unsigned char>(body[i + 1]) << 8);
  }
  EXPECT_EQ(outcome.declared, "x-klingon");
  EXPECT_EQ(Hex(outcome.text), Hex(WideToAnsi(pairs)));
  EXPECT_EQ(outcome.comBalance, 0);
}

TEST(CharsetStep, InvalidBytesInTheDeclaredCharsetAreSubstituted) {
  const std::string body = "<meta charset=utf-8>\xFF\xC3(\xE4\xB8";
  const Outcome outcome = RunStep(Body(body));
  // Each bad sequence becomes U+FFFD, which code page 936 has no byte for.
  EXPECT_EQ(Hex(outcome.text), Hex("<meta charset=utf-8>?" "?(?"));
}

}  // namespace
}  // namespace lantrel
