// A monkey test of the running program: a few thousand random clicks, key presses, typed texts and writes into the
// song number box, fetches (also inside other fetches' requests and pauses) against a slow and unreliable stand-in
// of the song-information service on 127.0.0.1, the instructions box answered or left to expire, copies and
// pictures, and at last a close at a random moment, also inside a fetch. The program must keep its invariants all
// along, never crash or hang, and end with exit code 0, its exit routine run once.
//
// One seed decides the run: it is printed, LANTREL_MONKEY_SEED replays another, LANTREL_MONKEY_LOG=file lists the
// actions. What could vary with timing is pinned: the fetch's pause runs on a tick count that only the monkey
// advances; the service's answer to a query depends on the seed and the request line alone; the request blocks the
// GUI thread between the points where it lets events run; and the monkey waits out the box's real-time countdown
// without acting. So the monkey acts at the same points of every fetch on every run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QInputMethodEvent>
#include <QMouseEvent>
#include <QStyleHints>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/handlers.h"
#include "app/kept_response.h"
#include "app/program.h"
#include "app/start_window.h"
#include "platform/clipboard.h"
#include "platform/fatal_error.h"
#include "platform/gui_runtime.h"
#include "platform/shell.h"
#include "platform/skinned_message_box.h"
#include "platform/tick_count.h"
#include "platform/utf8_text.h"
#include "test_support/gui.h"
#include "test_support/hex.h"
#include "test_support/scripted_http_server.h"
#include "test_support/song_service.h"
#include "web/text_between.h"

namespace lantrel {
namespace {

using test::HttpResponse;
using test::RecordedRequest;
using test::ScriptedHttpServer;
using test::ScriptedResponse;
using test::ServiceAnswer;
using test::ServiceOnLoopback;

// Its run ends with a close inside a fetch.
constexpr std::uint64_t kDefaultSeed = 20261219;
// Random actions before the close.
constexpr int kActions = 3000;
// Actions that may be under way at once, one inside another (fetches inside fetches, a box inside a pause).
constexpr int kMaxDepth = 4;
// The instructions box's countdown tick: the box expires after 30 of them.
constexpr int kBoxTickMs = 6;
// Most actions the monkey takes while the box is open before it answers it or lets it expire; well inside the
// box's own 30 ticks, so that the box expires only when the monkey waits for it.
constexpr int kMaxBoxActions = 5;
// A run that takes longer than this has hung.
constexpr unsigned kWatchdogSeconds = 50;

std::uint64_t Fnv(std::string_view bytes, std::uint64_t hash = 14695981039346656037ULL) {
  for (const char c : bytes) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  }
  return hash;
}

class Random {
 public:
  explicit Random(std::uint64_t seed) : engine_(seed) {}
  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine_); }
  bool Chance(int percent) { return Between(0, 99) < percent; }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[static_cast<std::size_t>(Between(0, static_cast<int>(items.size()) - 1))];
  }

 private:
  std::mt19937_64 engine_;
};

void AppendGbkHanzi(Random& r, Text& text) {
  if (r.Chance(70)) {
    // GB2312's first level: every pair of these rows and columns is a character.
    text += static_cast<char>(r.Between(0xB0, 0xD6));
    text += static_cast<char>(r.Between(0xA1, 0xFE));
  } else {
    // GBK's extension below GB2312: trail bytes 0x40 to 0xFE without 0x7F.
    text += static_cast<char>(r.Between(0x81, 0xA0));
    int trail = r.Between(0x40, 0xFD);
    text += static_cast<char>(trail >= 0x7F ? trail + 1 : trail);
  }
}

// A GBK text of up to maxItems characters as a song number box may hold it: digits, other ASCII, blanks (the
// full-width one too), line breaks (lone CR and LF too), tabs and Chinese characters.
Text RandomGbkText(Random& r, int maxItems) {
  Text text;
  const int items = r.Between(0, maxItems);
  for (int i = 0; i < items; ++i) {
    const int kind = r.Between(0, 99);
    if (kind < 35) {
      text += static_cast<char>('0' + r.Between(0, 9));
    } else if (kind < 50) {
      text += static_cast<char>(r.Between(0x21, 0x7E));
    } else if (kind < 55) {
      text += ' ';
    } else if (kind < 58) {
      text += "\xA1\xA1";
    } else if (kind < 62) {
      text += "\r\n";
    } else if (kind < 64) {
      text += '\r';
    } else if (kind < 66) {
      text += '\n';
    } else if (kind < 68) {
      text += '\t';
    } else {
      AppendGbkHanzi(r, text);
    }
  }
  return text;
}

// A host or path as the service might send it, without '<' so that it holds no marker.
std::string RandomPiece(Random& r, int maxItems) {
  static constexpr std::string_view kPlain = "abcdefghijklmnopqrstuvwxyz0123456789./-_";
  std::string piece;
  const int items = r.Between(0, maxItems);
  for (int i = 0; i < items; ++i) {
    const int kind = r.Between(0, 99);
    if (kind < 85) {
      piece += kPlain[static_cast<std::size_t>(r.Between(0, static_cast<int>(kPlain.size()) - 1))];
    } else if (kind < 89) {
      piece += ' ';
    } else if (kind < 98) {
      AppendGbkHanzi(r, piece);
    } else {
      // A byte no GBK text holds here: a control character, 0x7F, 0x80, 0xFF, or a lead byte without its trail.
      const std::vector<std::string> raw = {"\x01", "\x1F", "\t", "\x7F", "\x80", "\xFF", "\xB0" "1", "\x81"};
      piece += r.Pick(raw);
    }
  }
  return piece;
}

// The stand-in of the song-information service: slow, and not always helpful. What it does with a query depends
// only on the seed and the request line, so that a run replays the same whatever the server threads' timing.
class SlowService {
 public:
  explicit SlowService(std::uint64_t seed) : seed_(seed) {}

  ScriptedResponse Answer(const RecordedRequest& request) {
    Random r(seed_ ^ Fnv(request.requestLine));
    const std::string host = RandomPiece(r, 24);
    const std::string path = RandomPiece(r, 40);
    std::string status = "200 OK";
    std::vector<std::string> headers;
    std::string body = ServiceAnswer(host, path);  // the answer as the fetch is to get it
    ScriptedResponse response;
    response.delay = std::chrono::milliseconds(r.Between(0, 40));
    enum class Ending { kWhole, kCut, kNoAnswer } ending = Ending::kWhole;

    enum class Framing { kLength, kChunked, kUntilClose } framing = Framing::kLength;
    std::string sentBody;  // when the body goes out in another charset than the answer's text

    const int kind = r.Between(0, 99);
    if (kind < 24) {
      // The service's own answer.
    } else if (kind < 34) {
      // No marker pair: an unknown song, an empty page, capitals, front or back markers alone, attributes.
      const std::vector<std::string> bodies = {
          "<Song></Song>",
          "",
          "<MP3DL>" + host + "</MP3DL><MP3PATH>" + path + "</MP3PATH>",
          "<mp3dl>" + host + "\r\n<mp3path>" + path,
          "</mp3dl>" + host + "<mp3dl></mp3path>" + path + "<mp3path>",
          "<mp3dl a=\"1\">" + host + "</mp3dl><mp3path/>",
          RandomPiece(r, 60),
      };
      body = r.Pick(bodies);
    } else if (kind < 41) {
      // One pair only, or two answers of which the first counts.
      const std::vector<std::string> bodies = {
          "<mp3dl>" + host + "</mp3dl>",
          "<mp3path>" + path + "</mp3path>",
          ServiceAnswer(host, path) + ServiceAnswer(path, host),
      };
      body = r.Pick(bodies);
    } else if (kind < 46) {
      // A failure page, now and then with the markers in it.
      const std::vector<std::string> statuses = {"404 Not Found", "500 Internal Server Error",
                                                 "503 Service Unavailable"};
      status = r.Pick(statuses);
      body = r.Chance(50) ? "<html><body>error</body></html>" : body;
    } else if (kind < 54) {
      // Many header lines, each a point where the request lets window events run, and a page declaring its charset.
      const int lines = r.Between(3, 14);
      for (int i = 0; i < lines; ++i) {
        headers.push_back("X-Stand-In-" + std::to_string(i) + ": " + RandomPiece(r, 20));
      }
      body = "<html><head><meta charset=\"gbk\"></head><body>" + body + "</body></html>";
    } else if (kind < 60) {
      // A page in UTF-8 that says so: the request decodes it into the same GBK text.
      body = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head><body>" + body +
             "</body></html>";
      sentBody = TextToUtf8(body);
      body = Utf8ToText(sentBody);  // a byte that is no GBK text comes back as a replacement
    } else if (kind < 66) {
      framing = Framing::kChunked;
    } else if (kind < 70) {
      framing = Framing::kUntilClose;
    } else if (kind < 73 && request.requestLine.find("/moved") == std::string::npos) {
      // Sent on once: the next query's answer is what the fetch gets.
      status = "302 Found";
      headers.push_back("Location: /webmusic/st/moved?" + std::to_string(r.Between(0, 999999)));
      body.clear();
      ending = Ending::kNoAnswer;
    } else if (kind < 76) {
      // A big page with the answer at its end.
      std::string filler;
      while (filler.size() < 60000) filler += "<p>" + RandomPiece(r, 70) + "</p>\r\n";
      body = filler + body;
    } else if (kind < 84) {
      // A trickle: the answer in small pieces.
      response.pieceSize = static_cast<std::size_t>(r.Between(1, 24));
      response.piecePause = std::chrono::milliseconds(r.Between(0, 2));
    } else if (kind < 93) {
      // The connection ends partway through the answer, now and then with a reset.
      ending = Ending::kCut;
      response.reset = r.Chance(40);
    } else if (kind < 97) {
      // No answer within a short while; then the connection ends.
      ending = Ending::kNoAnswer;
      response.delay = std::chrono::milliseconds(r.Between(100, 250));
      response.cutAfter = 0;
    } else {
      // A slow start.
      response.delay = std::chrono::milliseconds(r.Between(60, 150));
    }
    const std::string& wire = sentBody.empty() ? body : sentBody;
    switch (framing) {
      case Framing::kLength:
        response.bytes = HttpResponse(status, headers, wire);
        break;
      case Framing::kChunked: {
        response.bytes = "HTTP/1.1 " + status + "\r\nTransfer-Encoding: chunked\r\n\r\n";
        for (std::size_t at = 0; at < wire.size();) {
          const std::string piece = wire.substr(at, static_cast<std::size_t>(r.Between(1, 40)));
          char size[16];
          std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
          response.bytes += size + piece + "\r\n";
          at += piece.size();
        }
        response.bytes += "0\r\n\r\n";
        break;
      }
      case Framing::kUntilClose:
        response.bytes = "HTTP/1.1 " + status + "\r\nConnection: close\r\n\r\n" + wire;
        response.close = true;
        break;
    }

    std::lock_guard lock(mutex_);
    ++queries_;
    if (ending == Ending::kWhole) {
      whole_.insert(body);
    } else if (ending == Ending::kCut) {
      response.cutAfter = static_cast<std::size_t>(r.Between(0, static_cast<int>(response.bytes.size()) - 1));
      cut_.push_back(body);
    }
    return response;
  }

  // True when kept is empty or could be the text of an answer this service gave: a whole body, or the start of
  // one that was cut off.
  bool CouldHaveAnswered(const Text& kept) const {
    if (kept.empty()) {
      return true;
    }
    std::lock_guard lock(mutex_);
    if (whole_.count(kept) != 0) {
      return true;
    }
    for (const std::string& body : cut_) {
      if (body.compare(0, kept.size(), kept) == 0) {
        return true;
      }
    }
    return false;
  }

  int Queries() const {
    std::lock_guard lock(mutex_);
    return queries_;
  }

 private:
  std::uint64_t seed_;
  mutable std::mutex mutex_;
  std::set<std::string> whole_;
  std::vector<std::string> cut_;
  int queries_ = 0;
};

// ---- Process-wide pieces of the run: the tick count, the watchdog, the exit observer ----

// The tick count behind the fetch's pause; only the monkey advances it, so a pause lasts the same number of
// monkey steps on every run. It starts just below the wrap of the 32-bit count.
std::uint32_t g_ticks = 0xFFFFF000u;

// What the monkey did last, for the watchdog's report.
char g_lastAction[256] = "nothing yet";

void OnWatchdog(int /*signal*/) {
  static constexpr char kHead[] = "\n[monkey hung; last action: ";
  [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, kHead, sizeof kHead - 1);
  written = ::write(STDERR_FILENO, g_lastAction, ::strnlen(g_lastAction, sizeof g_lastAction));
  written = ::write(STDERR_FILENO, "]\n", 2);
  ::_exit(3);
}

int g_exitObserverRuns = 0;

// Registered after the program's own exit routine, so it runs right after it, in the same pass.
void ObserveExitRoutines() {
  ++g_exitObserverRuns;
  std::fprintf(stderr, "[exit routines ran: kept %zu, capacity<100 %d]\n", KeptResponse.size(),
               KeptResponse.capacity() < 100 ? 1 : 0);
}

void ReportAtProcessEnd() { std::fprintf(stderr, "[process end: exit routines ran %d time(s)]\n", g_exitObserverRuns); }

QtMessageHandler g_qtMessages = nullptr;

// QTest warns about every event that a widget ignores; for a monkey most clicks and keys land on such widgets.
void QuietIgnoredEvents(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains(QStringLiteral("not accepted by receiving widget"))) {
    return;
  }
  if (g_qtMessages != nullptr) {
    g_qtMessages(type, context, message);
  }
}

struct NamedUnit {
  UnitId id;
  const char* name;
};

const NamedUnit kUnits[] = {
    {PictureHelpButton, "PictureHelpButton"},
    {HelpButton, "HelpButton"},
    {SiteLabel, "SiteLabel"},
    {TitleLabel, "TitleLabel"},
    {CopyButton, "CopyButton"},
    {HiddenHtmlView, "HiddenHtmlView"},
    {Mp3Label, "Mp3Label"},
    {NumberLabel, "NumberLabel"},
    {FetchButton, "FetchButton"},
    {LinkEdit, "LinkEdit"},
    {PathEdit, "PathEdit"},
    {HostEdit, "HostEdit"},
    {SongNumberEdit, "SongNumberEdit"},
    {SkinWindow, "SkinWindow"},
};

Text Read(UnitId unit) { return ReadUnitProperty(StartWindow, unit, kTextProperty, -1); }

// Calls onClick as a release is about to click the watched button.
class ClickWatcher : public QObject {
 public:
  std::function<void()> onClick;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (button != nullptr && event->type() == QEvent::MouseButtonRelease && button->isEnabled() && button->isDown()) {
      const auto* release = static_cast<QMouseEvent*>(event);
      if (release->button() == Qt::LeftButton && button->rect().contains(release->position().toPoint()) && onClick) {
        onClick();
      }
    }
    return false;
  }
};

// ---- The monkey ----

class Monkey {
 public:
  Monkey(std::uint64_t seed, SlowService& service) : seed_(seed), r_(seed), service_(service) {
    for (const UnitRecord& unit : StartWindowForm().units) {
      if (unit.kind != UnitKind::kProgramWindow) {
        places_.push_back({unit.id, QRect(unit.left, unit.top, unit.width, unit.height)});
      }
    }
    closeInsideFetch_ = r_.Chance(50);
    closeDelay_ = r_.Between(0, 40);
  }

  // Starts acting once the program's message loop runs.
  void Start() {
    QTimer::singleShot(0, &context_, [this] { Begin(); });
  }

  // The fetch's pause reads the tick count; no one else does. So the innermost fetch under way is in its pause
  // once the count has been read since it started, and in its request before.
  std::uint32_t ReadTicks() {
    if (!fetchPhases_.empty()) fetchPhases_.back() = Phase::kPause;
    return g_ticks;
  }

  // Acts no more; the program's loop has ended.
  void Stop() {
    stopped_ = true;
    SetClipboardBackend({});
    SetUrlOpener({});
  }

  void PrintSummary(int entryResult) const {
    std::fprintf(stderr,
                 "[monkey seed %llu] actions %d, steps %d, deepest %d, fetches %d started (%d inside a request, "
                 "%d inside a pause) / %d finished, queries %d, copies %d, pictures %d, boxes %d (%d inside a "
                 "fetch; answered %d, closed %d, expired %d), closed %s, trace %016llx\n",
                 static_cast<unsigned long long>(seed_), actions_, steps_, deepest_, fetchesStarted_, fetchesInRequest_,
                 fetchesInPause_, fetchesFinished_, service_.Queries(), copies_, pictures_, boxes_, boxesInFetch_,
                 boxesAnswered_, boxesClosed_, boxesExpired_, closedWhere_, static_cast<unsigned long long>(trace_));
    std::fprintf(stderr, "[monkey end: entry returned %d, violations %d]\n", entryResult, violations_);
  }

 private:
  struct Place {
    UnitId id;
    QRect rect;
  };

  void Begin() {
    window_ = ProgramWindowWidget(StartWindow);
    if (window_ == nullptr) {
      Violation("no start window once the message loop runs");
      return;
    }
    // A unit addressed after the window is gone would be fatal: report it at once rather than wait on the box.
    SetFatalErrorHandler([](int code, std::string_view message) {
      std::fprintf(stderr, "[fatal %d %.*s; last action: %s]\n", code, static_cast<int>(message.size()), message.data(),
                   g_lastAction);
      std::_Exit(4);
    });
    RegisterExitCallback(&ObserveExitRoutines);
    SetClipboardBackend([this](const Text& text) {
      ++copies_;
      Mix("copied " + text);
      CheckNoBox("the copy handler");
      if (const Text link = Read(LinkEdit); text != link) {
        Violation("copied " + test::Hex(text) + " while LinkEdit holds " + test::Hex(link));
      }
      return true;
    });
    SetUrlOpener([this](const Text& address) {
      ++pictures_;
      CheckNoBox("the picture handler");
      if (address != Utf8ToText(PictureHelpAddress)) {
        Violation("opened " + test::Hex(address));
      }
    });
    for (const UnitId id : {FetchButton, CopyButton, HelpButton, PictureHelpButton}) {
      auto* button = qobject_cast<QAbstractButton*>(UnitWidget(StartWindow, id));
      // Released comes before a click's handler runs (and also as the mouse leaves a pressed button).
      QObject::connect(button, &QAbstractButton::released, &context_, [this] { CheckNoBox("a button"); });
    }
    // A fetch starts as a release over the pressed button clicks it. It has ended once clicked reaches this slot,
    // connected after the runtime's own.
    fetchWatcher_.onClick = [this] {
      ++fetchesStarted_;
      ++fetchesUnderWay_;
      if (!fetchPhases_.empty()) {
        ++(fetchPhases_.back() == Phase::kRequest ? fetchesInRequest_ : fetchesInPause_);
      }
      fetchPhases_.push_back(Phase::kRequest);
    };
    UnitWidget(StartWindow, FetchButton)->installEventFilter(&fetchWatcher_);
    // Connected after the runtime's own slot: runs once the fetch handler has returned.
    QObject::connect(qobject_cast<QAbstractButton*>(UnitWidget(StartWindow, FetchButton)), &QAbstractButton::clicked,
                     &context_, [this] { FetchFinished(); });
    Step();
  }

  void ScheduleStep(int milliseconds) {
    QTimer::singleShot(milliseconds, &context_, [this] { Step(); });
  }

  // One step of the monkey, run by whichever event loop is turning: the program's, a fetch's request or pause,
  // the box's. The next step is scheduled first, so that it can run inside this step's action.
  void Step() {
    if (stopped_) {
      return;
    }
    window_ = ProgramWindowWidget(StartWindow);
    if (closed_ || window_ == nullptr) {
      closed_ = true;
      // Keep the tick count going, so that a pause still under way ends.
      g_ticks += 5;
      ScheduleStep(1);
      return;
    }
    QWidget* box = OpenBox();
    // Steps that wait for the box take no random draw and no tick, and the same number of them runs after the box
    // in every run (one), whichever pass of events the box closed in: so the steps of a pause around it stay put.
    if (box == nullptr && box_ != nullptr) {
      // The box has closed, but it lives until its own loop has returned, at the end of this pass of events, and
      // only then are the other windows enabled again.
      ScheduleStep(0);
      return;
    }
    if (waitingForExpiry_) {
      // The box's countdown runs on real time; the next step comes in the next pass of events.
      if (box == nullptr) {
        waitingForExpiry_ = false;
        ++boxesExpired_;
      }
      ScheduleStep(0);
      return;
    }
    ++steps_;
    ScheduleStep(0);
    CheckInvariants(box != nullptr);
    if (box != nullptr) {
      // While the box is open nothing of the start window reacts, so nothing here nests.
      ActOnBox(box);
      return;
    }
    g_ticks += static_cast<std::uint32_t>(r_.Between(1, 8));
    if (depth_ >= kMaxDepth) {
      return;  // let what is under way finish
    }
    ++depth_;
    deepest_ = std::max(deepest_, depth_);
    if (actions_ >= kActions) {
      ActToClose();
    } else {
      ++actions_;
      Act();
    }
    --depth_;
  }

  void Act() {
    if (window_->isMinimized()) {
      // Only the task bar reaches a minimised window.
      if (r_.Chance(60)) {
        Note("restore from the task bar");
        window_->showNormal();
      } else {
        WriteSongNumber();
      }
      return;
    }
    enum class Kind {
      kClickUnit,
      kClickPoint,
      kClickTitleBar,
      kMinimise,
      kMaximise,
      kDrag,
      kDoubleClick,
      kKey,
      kType,
      kWrite,
      kFetch,
      kCopy,
      kHelp,
      kPicture
    };
    struct Weighted {
      Kind kind;
      int weight;
    };
    static constexpr Weighted kWeights[] = {
        {Kind::kClickUnit, 14}, {Kind::kClickPoint, 10}, {Kind::kClickTitleBar, 7}, {Kind::kMinimise, 1},
        {Kind::kMaximise, 3},   {Kind::kDrag, 4},        {Kind::kDoubleClick, 3},   {Kind::kKey, 16},
        {Kind::kType, 12},      {Kind::kWrite, 8},       {Kind::kFetch, 4},         {Kind::kCopy, 4},
        {Kind::kHelp, 1},       {Kind::kPicture, 2},
    };
    int total = 0;
    for (const Weighted& w : kWeights) total += w.weight;
    int roll = r_.Between(0, total - 1);
    Kind kind = kWeights[0].kind;
    for (const Weighted& w : kWeights) {
      if (roll < w.weight) {
        kind = w.kind;
        break;
      }
      roll -= w.weight;
    }
    switch (kind) {
      case Kind::kClickUnit: {
        const Place& place = RandomPlace();
        const QPoint at(place.rect.left() + r_.Between(0, place.rect.width() - 1),
                        place.rect.top() + r_.Between(0, place.rect.height() - 1));
        Note("click in " + std::string(UnitName(place.id)) + " at " + PointText(at));
        ClickAt(at, RandomButton());
        break;
      }
      case Kind::kClickPoint: {
        const QPoint at = RandomPoint(window_->height());
        Note("click at " + PointText(at));
        ClickAt(at, RandomButton());
        break;
      }
      case Kind::kClickTitleBar: {
        const QPoint at = RandomPoint(kTitleBarHeight);
        Note("click in the title bar at " + PointText(at));
        ClickAt(at, Qt::LeftButton);
        break;
      }
      case Kind::kMinimise:
        Note("minimise");
        ClickWidget(window_->MinimiseButton());
        break;
      case Kind::kMaximise:
        Note("maximise or restore");
        ClickWidget(window_->MaximiseButton());
        break;
      case Kind::kDrag:
        Drag();
        break;
      case Kind::kDoubleClick: {
        const QPoint at = RandomPoint(window_->height());
        Note("double click at " + PointText(at));
        DoubleClickAt(at);
        break;
      }
      case Kind::kKey:
        PressKey(FocusTarget(nullptr));
        break;
      case Kind::kType:
        TypeText(FocusTarget(nullptr));
        break;
      case Kind::kWrite:
        WriteSongNumber();
        break;
      case Kind::kFetch:
        Note("fetch");
        ClickWidget(UnitWidget(StartWindow, FetchButton));
        break;
      case Kind::kCopy:
        Note("copy");
        ClickWidget(UnitWidget(StartWindow, CopyButton));
        break;
      case Kind::kHelp:
        Note("instructions");
        ClickWidget(UnitWidget(StartWindow, HelpButton));
        break;
      case Kind::kPicture:
        Note("picture");
        ClickWidget(UnitWidget(StartWindow, PictureHelpButton));
        break;
    }
  }

  // The end: a close with no fetch under way, or one inside a fetch (in its request or its pause, as the steps
  // fall).
  void ActToClose() {
    if (closeInsideFetch_) {
      if (fetchesUnderWay_ == 0) {
        Note("fetch, to close inside it");
        ClickWidget(UnitWidget(StartWindow, FetchButton));
        return;
      }
      if (closeDelay_ > 0) {
        --closeDelay_;
        return;
      }
    } else if (fetchesUnderWay_ > 0) {
      return;  // let the fetches end
    }
    if (window_->isMinimized()) {
      Note("restore from the task bar, to close");
      window_->showNormal();
    }
    Note("close");
    closing_ = true;
    const char* where = fetchPhases_.empty()                     ? "with no fetch under way"
                        : fetchPhases_.back() == Phase::kRequest ? "inside a fetch's request"
                                                                 : "inside a fetch's pause";
    ClickWidget(window_->CloseButton());
    if (IsWindowLoaded(StartWindow)) {
      if (++closeAttempts_ > 20) {
        Violation("the close button does not close the window");
        window_->close();
      }
      return;
    }
    closedWhere_ = where;
  }

  // The box is open: a few actions that the start window must ignore, then an answer, or a wait for the countdown.
  void ActOnBox(QWidget* box) {
    if (box != box_) {
      box_ = box;
      ++boxes_;
      boxesInFetch_ += fetchPhases_.empty() ? 0 : 1;
      boxActions_ = r_.Between(0, kMaxBoxActions);
    }
    if (boxActions_ > 0) {
      --boxActions_;
      switch (r_.Between(0, 4)) {
        case 0: {
          const Place& place = RandomPlace();
          Note(std::string("click on ") + UnitName(place.id) + " while the box is open");
          ClickAt(place.rect.center(), Qt::LeftButton);
          break;
        }
        case 1:
          Note("click at a point of the window while the box is open");
          ClickAt(RandomPoint(window_->height()), Qt::LeftButton);
          break;
        case 2:
          PressKey(FocusTarget(box));
          break;
        case 3:
          TypeText(FocusTarget(box));
          break;
        default:
          Note("fetch while the box is open");
          ClickWidget(UnitWidget(StartWindow, FetchButton));
          break;
      }
      return;
    }
    const int ending = r_.Between(0, 99);
    if (ending < 40) {
      Note("answer the box");
      ++boxesAnswered_;
      ClickWidget(box->findChild<QAbstractButton*>(QStringLiteral("button1")));
    } else if (ending < 55) {
      Note("close the box");
      ++boxesClosed_;
      ClickWidget(box->findChild<QAbstractButton*>(QStringLiteral("closeButton")));
    } else if (ending < 65) {
      Note("Escape in the box");
      ++boxesClosed_;
      QTest::keyClick(box, Qt::Key_Escape);
    } else {
      Note("let the box expire");
      waitingForExpiry_ = true;
    }
  }

  void FetchFinished() {
    --fetchesUnderWay_;
    if (!fetchPhases_.empty()) fetchPhases_.pop_back();
    ++fetchesFinished_;
    if (stopped_ || !IsWindowLoaded(StartWindow)) {
      return;
    }
    // The handler has just written the three boxes, with no event in between.
    const Text host = Read(HostEdit);
    const Text path = Read(PathEdit);
    const Text link = Read(LinkEdit);
    Mix(KeptResponse);
    if (link != "http://" + host + "/resource/" + path) {
      Violation("LinkEdit " + test::Hex(link) + " after a fetch that left host " + test::Hex(host) + " and path " +
                test::Hex(path));
    }
    if (host != TextBetween(KeptResponse, "<mp3dl>", "</mp3dl>") ||
        path != TextBetween(KeptResponse, "<mp3path>", "</mp3path>")) {
      Violation("host " + test::Hex(host) + " and path " + test::Hex(path) + " are not what the kept answer " +
                test::Hex(KeptResponse) + " holds");
    }
    if (!service_.CouldHaveAnswered(KeptResponse)) {
      Violation("the kept answer " + test::Hex(KeptResponse) + " is no answer of the service");
    }
    host_ = host;
    path_ = path;
  }

  void CheckInvariants(bool boxOpen) {
    for (const UnitId id : {HostEdit, PathEdit, HiddenHtmlView}) {
      if (const QWidget* unit = UnitWidget(StartWindow, id); unit != nullptr && unit->isVisibleTo(window_)) {
        Violation(std::string(UnitName(id)) + " is visible");
      }
    }
    // Nothing but a fetch writes the hidden boxes; typing never reaches them.
    if (const Text host = Read(HostEdit); host != host_) {
      Violation("HostEdit changed outside a fetch to " + test::Hex(host));
      host_ = host;
    }
    if (const Text path = Read(PathEdit); path != path_) {
      Violation("PathEdit changed outside a fetch to " + test::Hex(path));
      path_ = path;
    }
    // The window has no layout: units keep their place and size whatever happens to the window.
    for (const Place& place : places_) {
      if (const QWidget* unit = UnitWidget(StartWindow, place.id); unit != nullptr && unit->geometry() != place.rect) {
        Violation(std::string(UnitName(place.id)) + " moved to " + PointText(unit->pos()));
      }
    }
    if (!boxOpen && !window_->isEnabled()) {
      Violation("the start window stays disabled with no box open");
    }
  }

  void CheckNoBox(const char* what) {
    if (OpenBox() != nullptr) {
      Violation(std::string(what) + " ran while the instructions box was open");
    }
  }

  // ---- Actions ----

  void WriteSongNumber() {
    const Text text = RandomGbkText(r_, 20);
    Note("write " + test::Hex(text) + " into SongNumberEdit");
    WriteUnitProperty(StartWindow, SongNumberEdit, kTextProperty, -1, text);
    if (const Text back = Read(SongNumberEdit); back != text) {
      Violation("SongNumberEdit gives back " + test::Hex(back) + " for " + test::Hex(text));
    }
  }

  void PressKey(QWidget* target) {
    struct Key {
      Qt::Key key;
      Qt::KeyboardModifiers modifiers;
      const char* text;
      const char* name;
    };
    static const std::vector<Key> kKeys = {
        {Qt::Key_Return, Qt::NoModifier, "\r", "Enter"},
        {Qt::Key_Enter, Qt::KeypadModifier, "\r", "keypad Enter"},
        {Qt::Key_Return, Qt::ControlModifier, "\r", "Ctrl+Enter"},
        {Qt::Key_Return, Qt::ShiftModifier, "\r", "Shift+Enter"},
        {Qt::Key_Tab, Qt::NoModifier, "\t", "Tab"},
        {Qt::Key_Backtab, Qt::ShiftModifier, "", "Shift+Tab"},
        {Qt::Key_Backspace, Qt::NoModifier, "\b", "Backspace"},
        {Qt::Key_Delete, Qt::NoModifier, "\x7F", "Delete"},
        {Qt::Key_Backspace, Qt::ControlModifier, "", "Ctrl+Backspace"},
        {Qt::Key_Left, Qt::NoModifier, "", "Left"},
        {Qt::Key_Right, Qt::NoModifier, "", "Right"},
        {Qt::Key_Up, Qt::NoModifier, "", "Up"},
        {Qt::Key_Down, Qt::NoModifier, "", "Down"},
        {Qt::Key_Home, Qt::ShiftModifier, "", "Shift+Home"},
        {Qt::Key_End, Qt::NoModifier, "", "End"},
        {Qt::Key_PageUp, Qt::NoModifier, "", "PageUp"},
        {Qt::Key_Escape, Qt::NoModifier, "\x1B", "Escape"},
        {Qt::Key_Space, Qt::NoModifier, " ", "Space"},
        {Qt::Key_Insert, Qt::NoModifier, "", "Insert"},
        {Qt::Key_F1, Qt::NoModifier, "", "F1"},
        {Qt::Key_F4, Qt::AltModifier, "", "Alt+F4"},
        {Qt::Key_A, Qt::ControlModifier, "\x01", "Ctrl+A"},
        {Qt::Key_C, Qt::ControlModifier, "\x03", "Ctrl+C"},
        {Qt::Key_V, Qt::ControlModifier, "\x16", "Ctrl+V"},
        {Qt::Key_X, Qt::ControlModifier, "\x18", "Ctrl+X"},
        {Qt::Key_Z, Qt::ControlModifier, "\x1A", "Ctrl+Z"},
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "\x1A", "Ctrl+Shift+Z"},
        {Qt::Key_Y, Qt::ControlModifier, "\x19", "Ctrl+Y"},
        {Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier, "", "Ctrl+Shift+Left"},
        {Qt::Key_Control, Qt::ControlModifier, "", "Ctrl alone"},
        {Qt::Key_Menu, Qt::NoModifier, "", "Menu"},
        {Qt::Key_7, Qt::NoModifier, "7", "7"},
        {Qt::Key_Q, Qt::NoModifier, "q", "q"},
    };
    const Key& key = r_.Pick(kKeys);
    Note(std::string("key ") + key.name + " into " + WidgetName(target));
    QTest::sendKeyEvent(QTest::Click, target, key.key, QString::fromLatin1(key.text), key.modifiers);
  }

  void TypeText(QWidget* target) {
    static const std::vector<QString> kPieces = {
        QStringLiteral("6863658"),    QStringLiteral("0042"), QStringLiteral("青花瓷"), QStringLiteral("周杰伦"),
        QStringLiteral("歌曲"),       QStringLiteral("，"),   QStringLiteral("　"),     QStringLiteral("abc"),
        QStringLiteral(" "),          QStringLiteral("€"),    QStringLiteral("\u00B7"), QStringLiteral("&amp;<"),
        QStringLiteral("\U0001F3B5"),
    };
    QString text;
    const int pieces = r_.Between(1, 3);
    for (int i = 0; i < pieces; ++i) text += r_.Pick(kPieces);
    QPointer<QWidget> guard(target);
    if (r_.Chance(25)) {
      // The way an input method commits Chinese text.
      Note("input method commits \"" + text.toStdString() + "\" into " + WidgetName(target));
      QInputMethodEvent commit;
      commit.setCommitString(text);
      QApplication::sendEvent(target, &commit);
      return;
    }
    Note("type \"" + text.toStdString() + "\" into " + WidgetName(target));
    for (const QChar c : text) {
      if (guard == nullptr) break;
      const Qt::Key key = c.isDigit() ? static_cast<Qt::Key>(Qt::Key_0 + c.digitValue()) : Qt::Key_unknown;
      QTest::sendKeyEvent(QTest::Click, guard.data(), key, QString(c), Qt::NoModifier);
    }
  }

  void Drag() {
    const QPoint from = RandomPoint(r_.Chance(50) ? kTitleBarHeight : window_->height());
    const QPoint to = from + QPoint(r_.Between(-80, 80), r_.Between(-80, 80));
    const int moves = r_.Between(1, 4);
    Note("drag from " + PointText(from) + " to " + PointText(to));
    QPoint local;
    QPointer<QWidget> target = WidgetAt(from, &local);
    if (target == nullptr) return;
    const QPoint start = local;
    QTest::mousePress(target, Qt::LeftButton, {}, start);
    for (int i = 1; i <= moves && target != nullptr; ++i) {
      QTest::mouseMove(target, start + (to - from) * i / moves);
    }
    if (target != nullptr) QTest::mouseRelease(target, Qt::LeftButton, {}, start + (to - from));
  }

  void ClickAt(const QPoint& at, Qt::MouseButton button) {
    QPoint local;
    QPointer<QWidget> target = WidgetAt(at, &local);
    if (target == nullptr) return;
    QTest::mousePress(target, button, {}, local);
    if (target != nullptr) QTest::mouseRelease(target, button, {}, local);
  }

  void DoubleClickAt(const QPoint& at) {
    QPoint local;
    QPointer<QWidget> target = WidgetAt(at, &local);
    if (target == nullptr) return;
    QTest::mousePress(target, Qt::LeftButton, {}, local);
    if (target != nullptr) QTest::mouseRelease(target, Qt::LeftButton, {}, local);
    if (target != nullptr) QTest::mouseDClick(target, Qt::LeftButton, {}, local);
    if (target != nullptr) QTest::mouseRelease(target, Qt::LeftButton, {}, local);
  }

  void ClickWidget(QWidget* widget) {
    QPointer<QWidget> target(widget);
    if (target == nullptr) {
      Violation("no widget to click for: " + std::string(g_lastAction));
      return;
    }
    QTest::mousePress(target, Qt::LeftButton);
    if (target != nullptr) QTest::mouseRelease(target, Qt::LeftButton);
  }

  // The widget under a point of the window, and the point in its coordinates. The close button is left out until
  // the end: a random click on it would end the run early.
  QWidget* WidgetAt(const QPoint& at, QPoint* local) {
    QWidget* target = window_->childAt(at);
    if (target == nullptr) target = window_;
    if (target == window_->CloseButton() && !closing_) {
      Mix("(the close button skipped)");
      return nullptr;
    }
    *local = target->mapFrom(window_, at);
    return target;
  }

  // Where typing goes: the focused widget, else the given box or the start window.
  QWidget* FocusTarget(QWidget* box) {
    if (QWidget* focused = QApplication::focusWidget(); focused != nullptr) return focused;
    if (box != nullptr) return box;
    if (QWidget* focused = window_->focusWidget(); focused != nullptr) return focused;
    return window_;
  }

  const Place& RandomPlace() {
    return places_[static_cast<std::size_t>(r_.Between(0, static_cast<int>(places_.size()) - 1))];
  }

  QPoint RandomPoint(int height) {
    return {r_.Between(0, window_->width() - 1), r_.Between(0, std::max(height, 1) - 1)};
  }

  Qt::MouseButton RandomButton() {
    const int roll = r_.Between(0, 19);
    return roll == 0 ? Qt::RightButton : roll == 1 ? Qt::MiddleButton : Qt::LeftButton;
  }

  static QWidget* OpenBox() {
    QWidget* modal = QApplication::activeModalWidget();
    return modal != nullptr && modal->objectName() == QStringLiteral("lantrelMessageBox") ? modal : nullptr;
  }

  // ---- Bookkeeping ----

  static const char* UnitName(UnitId id) {
    for (const NamedUnit& unit : kUnits) {
      if (unit.id == id) return unit.name;
    }
    return "?";
  }

  std::string WidgetName(const QWidget* widget) const {
    for (const NamedUnit& unit : kUnits) {
      const QWidget* w = UnitWidget(StartWindow, unit.id);
      if (w != nullptr && (w == widget || w->isAncestorOf(widget))) return unit.name;
    }
    if (widget == window_) return "the window";
    return widget->objectName().isEmpty() ? std::string(widget->metaObject()->className())
                                          : widget->objectName().toStdString();
  }

  static std::string PointText(const QPoint& p) { return std::to_string(p.x()) + "," + std::to_string(p.y()); }

  void Note(const std::string& action) {
    std::snprintf(g_lastAction, sizeof g_lastAction, "#%d %s", actions_, action.c_str());
    // LANTREL_MONKEY_LOG names a file that receives every action, to compare two runs or follow one.
    static FILE* const log = [] {
      const char* path = std::getenv("LANTREL_MONKEY_LOG");
      return path != nullptr && *path != '\0' ? std::fopen(path, "w") : nullptr;
    }();
    if (log != nullptr) {
      std::fprintf(log, "%s (step %d, depth %d, fetches under way %d)\n", g_lastAction, steps_, depth_,
                   fetchesUnderWay_);
      std::fflush(log);
    }
    Mix(action);
  }

  void Mix(std::string_view what) { trace_ = Fnv(what, trace_ ^ 0x9E3779B97F4A7C15ULL); }

  void Violation(const std::string& what) {
    if (++violations_ <= 20) {
      std::fprintf(stderr, "[violation, seed %llu, after %s] %s\n", static_cast<unsigned long long>(seed_),
                   g_lastAction, what.c_str());
    }
  }

  std::uint64_t seed_;
  Random r_;
  SlowService& service_;
  QObject context_;  // the monkey's timers and slots end with it
  ClickWatcher fetchWatcher_;
  SkinnedWindow* window_ = nullptr;  // refreshed at each step, while the window is loaded
  std::vector<Place> places_;

  bool stopped_ = false;
  bool closed_ = false;
  bool closing_ = false;
  bool closeInsideFetch_ = false;
  const char* closedWhere_ = "not";
  int closeDelay_ = 0;
  int closeAttempts_ = 0;

  int depth_ = 0;
  int deepest_ = 0;
  int steps_ = 0;
  int actions_ = 0;

  QPointer<QWidget> box_;
  int boxActions_ = 0;
  bool waitingForExpiry_ = false;
  int boxes_ = 0, boxesInFetch_ = 0, boxesAnswered_ = 0, boxesClosed_ = 0, boxesExpired_ = 0;

  enum class Phase { kRequest, kPause };
  std::vector<Phase> fetchPhases_;  // of the fetches under way, the innermost last
  int fetchesStarted_ = 0, fetchesFinished_ = 0, fetchesUnderWay_ = 0, fetchesInRequest_ = 0, fetchesInPause_ = 0;
  int copies_ = 0, pictures_ = 0;
  Text host_, path_;  // what the last fetch left in HostEdit and PathEdit

  std::uint64_t trace_ = 0;
  int violations_ = 0;
};

// The program's whole run with the monkey at work; ends the process.
[[noreturn]] void RunProgramWithMonkey(std::uint64_t seed) {
  std::signal(SIGALRM, &OnWatchdog);
  ::alarm(kWatchdogSeconds);
  std::atexit(&ReportAtProcessEnd);
  test::Application();
  g_qtMessages = qInstallMessageHandler(&QuietIgnoredEvents);
  SetMessageBoxTickInterval(kBoxTickMs);
  // An edit box takes a press soon after a double click near the same point for a triple click, which selects the
  // whole line; "soon" is real time. With an interval longer than any run, "near the same point" alone decides.
  QGuiApplication::styleHints()->setMouseDoubleClickInterval(3600 * 1000);

  int code = -1;
  SlowService service(seed);
  Monkey monkey(seed, service);
  SetTickSource([&monkey] { return monkey.ReadTicks(); });
  {
    ScriptedHttpServer server([&service](const RecordedRequest& request) { return service.Answer(request); });
    ServiceOnLoopback onLoopback(server.port());
    monkey.Start();
    code = ProgramEntry();
    monkey.Stop();
  }
  monkey.PrintSummary(code);
  ExitProgram(code);
}

std::uint64_t MonkeySeed() {
  const char* value = std::getenv("LANTREL_MONKEY_SEED");
  return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 0) : kDefaultSeed;
}

TEST(MonkeyTest, RandomUseNeverBreaksTheProgramAndItEndsInOrder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::uint64_t seed = MonkeySeed();
  std::printf("[monkey seed %llu; replay with LANTREL_MONKEY_SEED=%llu]\n", static_cast<unsigned long long>(seed),
              static_cast<unsigned long long>(seed));
  RecordProperty("seed", std::to_string(seed));
  std::string output;
  EXPECT_EXIT(RunProgramWithMonkey(seed), ::testing::ExitedWithCode(0),
              ::testing::AllOf(::testing::Truly([&output](const std::string& text) {
                                 output = text;
                                 return true;
                               }),
                               ::testing::HasSubstr("[monkey end: entry returned 0, violations 0]"),
                               ::testing::HasSubstr("[exit routines ran: kept 0, capacity<100 1]"),
                               ::testing::HasSubstr("[process end: exit routines ran 1 time(s)]")))
      << "seed " << seed;
  // What the run did, for the log: how many actions, fetches and boxes, and the trace that a replay must repeat.
  if (const std::size_t at = output.find("[monkey seed"); at != std::string::npos) {
    std::printf("%s\n", output.substr(at, output.find('\n', at) - at).c_str());
  }
}

}  // namespace
}  // namespace lantrel
