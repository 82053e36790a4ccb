// The fetch button end to end: real widgets, the real request routine and
// libcurl, and a stand-in for the song-information service on 127.0.0.1 that
// the request layer's test hook sends the service's host to.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/handlers.h"
#include "app/kept_response.h"
#include "app/program.h"
#include "app/song_lookup.h"
#include "app/start_window.h"
#include "platform/clipboard.h"
#include "test_support/edit_view.h"
#include "test_support/gui.h"
#include "test_support/hex.h"
#include "test_support/scripted_http_server.h"
#include "test_support/song_service.h"

namespace lantrel {
namespace {

using test::HttpResponse;
using test::RecordedRequest;
using test::ScriptedHttpServer;
using test::ScriptedResponse;
using test::ServiceAnswer;
using test::ServiceOnLoopback;
using test::kServiceHost;
using test::kSongQueryPath;

// Wraps a body in a complete 200 OK response with no extra headers; a server given two of these
// answers the first request with the first and the next with the second.
ScriptedResponse Answer(const std::string& body) { return ScriptedResponse{.bytes = HttpResponse("200 OK", {}, body)}; }

// Reads a unit's text through the same property call the program uses, so the tests see what
// program code would see.
Text Unit(UnitId unit) { return ReadUnitProperty(StartWindow, unit, kTextProperty, -1); }

class SongLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The runtime starts before the window loads, and KeptResponse is cleared after loading so
    // each test begins with no answer held, which the WhenReady conditions below rely on.
    test::StartRuntime(ProgramFormData());
    LoadStartWindow(StartWindow);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ProgramWindowWidget(StartWindow)));
    KeptResponse.clear();
  }
  void TearDown() override {
    // Resets the clipboard backend that a test may have replaced with a recorder.
    SetClipboardBackend({});
    test::CloseWindows(ProgramFormData());
    KeptResponse.clear();
  }

  // Types into SongNumberEdit as a user does, replacing what it held.
  static void TypeNumber(const QString& keys) {
    // Clicking the viewport gives the edit focus as a user's click would; select-all followed by
    // Delete empties it, so the keys replace the old number instead of appending to it.
    auto* edit = static_cast<QPlainTextEdit*>(UnitWidget(StartWindow, SongNumberEdit));
    QTest::mouseClick(edit->viewport(), Qt::LeftButton);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, keys);
  }

  static void ClickFetch() { QTest::mouseClick(UnitWidget(StartWindow, FetchButton), Qt::LeftButton); }
};

TEST_F(SongLookupTest, ShowsTheLinkBuiltFromTheServicesAnswer) {
  ScriptedHttpServer server({Answer(ServiceAnswer("other.web.nf01.sycdn.kuwo.cn", "n3/45/12/3861862743.mp3"))});
  // The server's port is passed to ServiceOnLoopback, and the redirect lives only as long as this
  // object, to the end of the test.
  ServiceOnLoopback service(server.port());

  TypeNumber("228908");
  ClickFetch();

  EXPECT_EQ(Unit(HostEdit), "other.web.nf01.sycdn.kuwo.cn");
  EXPECT_EQ(Unit(PathEdit), "n3/45/12/3861862743.mp3");
  EXPECT_EQ(Unit(LinkEdit), "http://other.web.nf01.sycdn.kuwo.cn/resource/n3/45/12/3861862743.mp3");
  // The kept answer is the raw body exactly as the server sent it.
  EXPECT_EQ(KeptResponse, ServiceAnswer("other.web.nf01.sycdn.kuwo.cn", "n3/45/12/3861862743.mp3"));

  // One GET of the song-information query with the default header lines.
  const std::vector<RecordedRequest> requests = server.Requests();
  // One click makes exactly one request, with no retry and no second lookup.
  ASSERT_EQ(requests.size(), 1u);
  // The typed number is appended to the query path as it stands.
  EXPECT_EQ(requests[0].requestLine, std::string("GET ") + kSongQueryPath + "228908 HTTP/1.1");
  EXPECT_EQ(requests[0].Header("Host"), kServiceHost);
  EXPECT_EQ(requests[0].Header("User-Agent"), "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)");
  EXPECT_EQ(requests[0].Header("Accept"), "text/html, application/xhtml+xml, */*");
  EXPECT_EQ(requests[0].Header("Accept-Encoding"), "gbk, GB2312");
  EXPECT_EQ(requests[0].Header("Accept-Language"), "zh-cn");
  EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[0].Header("Cache-Control"), "no-cache");
  // HeaderCount is used instead of Header, so an empty Cookie line would fail the check as well.
  EXPECT_EQ(requests[0].HeaderCount("Cookie"), 0u);
  EXPECT_EQ(requests[0].body, "");

  // Copy then puts exactly that link on the clipboard.
  std::vector<Text> copied;
  // The recorder returns true to report success to the copy handler and collects each text it is
  // handed.
  SetClipboardBackend([&copied](const Text& text) {
    copied.push_back(text);
    return true;
  });
  QTest::mouseClick(UnitWidget(StartWindow, CopyButton), Qt::LeftButton);
  // A single element shows that Copy wrote exactly once.
  EXPECT_THAT(copied, ::testing::ElementsAre("http://other.web.nf01.sycdn.kuwo.cn/resource/n3/45/12/3861862743.mp3"));
}

TEST_F(SongLookupTest, APathOf400000CharactersReachesTheLinkAndTheClipboardWhole) {
  std::string path = "n2/5/30/";
  // "n2/5/30/" is 8 characters; resize pads it with '7' to 400,000, and ".mp3" brings the path to
  // 400,004.
  path.resize(400'000, '7');
  path += ".mp3";
  const std::string link = "http://other.web.ra01.sycdn.kuwo.cn/resource/" + path;
  ScriptedHttpServer server({Answer(ServiceAnswer("other.web.ra01.sycdn.kuwo.cn", path))});
  ServiceOnLoopback service(server.port());

  // The number is not typed, so the fetch uses the box's starting number.
  ClickFetch();
  // Letting events run allows layout and scrolling after the text change to settle before the view
  // is inspected.
  QApplication::processEvents();
  EXPECT_EQ(Unit(PathEdit), path);
  EXPECT_EQ(Unit(LinkEdit), link);
  auto* box = static_cast<QPlainTextEdit*>(UnitWidget(StartWindow, LinkEdit));
  // The box must be scrolled to its first line and draw visible text, not show an empty or
  // scrolled-away view.
  EXPECT_EQ(test::ShownLine(box), 0);
  EXPECT_TRUE(test::ViewShowsInk(box));

  // Copy puts all of it on the system clipboard.
  QApplication::clipboard()->clear();
  QTest::mouseClick(UnitWidget(StartWindow, CopyButton), Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), link);
}

TEST_F(SongLookupTest, TheLinkBoxReadsFromItsStartAfterEveryFetch) {
  // A link that wraps, then an answer without the markers, then the link again.
  const std::string bodies[] = {
      ServiceAnswer("other.web.ra01.sycdn.kuwo.cn", "n2/5/30/228908.mp3"),
      "<Song></Song>",
      ServiceAnswer("other.web.ra01.sycdn.kuwo.cn", "n2/5/30/228908.mp3"),
  };
  auto* link = static_cast<QPlainTextEdit*>(UnitWidget(StartWindow, LinkEdit));
  for (const std::string& body : bodies) {
    // Each pass gets a fresh server and redirect, both destroyed at the end of the loop body.
    ScriptedHttpServer server({Answer(body)});
    ServiceOnLoopback service(server.port());
    ClickFetch();
    QApplication::processEvents();
    const Text shown = Unit(LinkEdit);
    EXPECT_EQ(test::ShownLine(link), 0) << shown;
    EXPECT_TRUE(test::ViewShowsInk(link)) << shown;
    // The view's first line is the link's start.
    EXPECT_EQ(link->cursorForPosition(QPoint(2, 2)).position(), 0) << shown;
  }
}

TEST_F(SongLookupTest, AnswersWithoutAMarkerPairEmptyThatPartOfTheLink) {
  struct Case {
    const char* what;
    std::string body;
    Text host, path;
  };
  const Case cases[] = {
      {"no markers (an unknown song)", "<Song></Song>", "", ""},
      {"host only", "<mp3dl>h.example</mp3dl><mp3path>n1/a.mp3", "h.example", ""},
      {"path only", "<mp3dl>h.example<mp3path>n1/a.mp3</mp3path>", "", "n1/a.mp3"},
      {"markers in capitals", "<MP3DL>h.example</MP3DL><MP3PATH>n1/a.mp3</MP3PATH>", "", ""},
      {"markers with nothing between", "<mp3dl></mp3dl><mp3path></mp3path>", "", ""},
      {"only the first of two elements counts", ServiceAnswer("a", "p") + ServiceAnswer("b", "q"), "a", "p"},
      {"pieces used as they stand", "<mp3dl> h </mp3dl><mp3path>&amp;\xD6\xD0</mp3path>", " h ", "&amp;\xD6\xD0"},
      {"bytes that no GBK text holds, kept byte for byte",
       "<mp3dl>h\x81\x34</mp3dl><mp3path>\xFF/a\x01.mp3</mp3path>", "h\x81\x34", "\xFF/a\x01.mp3"},
  };
  for (const Case& c : cases) {
    ScriptedHttpServer server({Answer(c.body)});
    ServiceOnLoopback service(server.port());
    // Old texts are written first, so an empty result proves the fetch overwrote them.
    WriteUnitProperty(StartWindow, HostEdit, kTextProperty, -1, "old host");
    WriteUnitProperty(StartWindow, PathEdit, kTextProperty, -1, "old path");
    ClickFetch();
    // Comparing in hex checks byte for byte and prints the bytes on failure, even for bytes that
    // form no readable text.
    EXPECT_EQ(test::Hex(Unit(HostEdit)), test::Hex(c.host)) << c.what;
    EXPECT_EQ(test::Hex(Unit(PathEdit)), test::Hex(c.path)) << c.what;
    EXPECT_EQ(test::Hex(Unit(LinkEdit)), test::Hex("http://" + c.host + "/resource/" + c.path)) << c.what;
  }
}

TEST_F(SongLookupTest, AFailedRequestEmptiesBothPartsOfTheLink) {
  std::uint16_t closedPort = 0;
  {
    // The server is destroyed at the end of this block, so its port is closed when the fetch
    // connects and the request fails.
    ScriptedHttpServer gone({Answer("")});
    closedPort = gone.port();
  }
  ServiceOnLoopback service(closedPort);
  WriteUnitProperty(StartWindow, HostEdit, kTextProperty, -1, "old host");
  WriteUnitProperty(StartWindow, PathEdit, kTextProperty, -1, "old path");
  // A stale answer is set to show that a failed request clears it.
  KeptResponse = "an earlier answer";

  ClickFetch();

  EXPECT_EQ(KeptResponse, "");
  EXPECT_EQ(Unit(HostEdit), "");
  EXPECT_EQ(Unit(PathEdit), "");
  // With both parts empty, only the link's fixed frame remains.
  EXPECT_EQ(Unit(LinkEdit), "http:///resource/");
}

TEST_F(SongLookupTest, TheNumberIsSentAsTypedButCannotChangeTheRequest) {
  ScriptedHttpServer server({Answer(ServiceAnswer("h", "p"))});
  ServiceOnLoopback service(server.port());
  struct Case {
    QString typed;
    std::string target;
  };
  // Leading zeros are kept, an empty number sends the bare query path, a space becomes %20, and an
  // Enter typed as "\r\n" becomes %0D%0A, so the text stays inside the request target.
  const Case cases[] = {
      {"0042", "0042"},
      {"", ""},
      {"12 ab", "12%20ab"},
      {"7\nHost: evil", "7%0D%0AHost:%20evil"},  // Enter types "\r\n"
  };
  std::size_t seen = 0;
  for (const Case& c : cases) {
    // The line break is entered as a Return key press between the two parts, the way a user types
    // it.
    if (c.typed.contains('\n')) {
      const QStringList lines = c.typed.split('\n');
      TypeNumber(lines[0]);
      QTest::keyClick(UnitWidget(StartWindow, SongNumberEdit), Qt::Key_Return);
      QTest::keyClicks(UnitWidget(StartWindow, SongNumberEdit), lines[1]);
    } else {
      TypeNumber(c.typed);
    }
    ClickFetch();
    const std::vector<RecordedRequest> requests = server.Requests();
    // One server serves every case, so the recorded count grows by one per click.
    ASSERT_EQ(requests.size(), ++seen) << c.typed.toStdString();
    EXPECT_EQ(requests.back().requestLine, std::string("GET ") + kSongQueryPath + c.target + " HTTP/1.1")
        << c.typed.toStdString();
    // Exactly one Host header: the encoded line break added no header line.
    EXPECT_EQ(requests.back().HeaderCount("Host"), 1u);
    // The link is the same in every case, so the typed number shapes only the request.
    EXPECT_EQ(Unit(LinkEdit), "http://h/resource/p");
  }
}

// Runs `action` once, from the first event processing at which `ready` holds.
void WhenReady(std::function<bool()> ready, std::function<void()> action) {
  // The timer has no parent and deletes itself through deleteLater once the action has run; a zero
  // interval fires on every round of event processing, including the processing inside a fetch,
  // which lets the action land mid-fetch.
  auto* poll = new QTimer();
  QObject::connect(poll, &QTimer::timeout, poll, [poll, ready = std::move(ready), action = std::move(action)] {
    if (ready()) {
      // Stopping before action() matters because the action may click Fetch, which processes
      // events; a timer still running would start the action again from inside itself.
      poll->stop();
      poll->deleteLater();
      action();
    }
  });
  poll->start(0);
}

TEST_F(SongLookupTest, ASecondFetchDuringThePauseDecidesTheResult) {
  const std::string first = ServiceAnswer("first.example", "1.mp3");
  const std::string second = ServiceAnswer("second.example", "2.mp3");
  ScriptedHttpServer server({Answer(first), Answer(second)});
  ServiceOnLoopback service(server.port());

  // The outer fetch holds its answer right before its pause, so a click
  // dispatched once KeptResponse holds it lands inside the pause.
  WhenReady([&] { return KeptResponse == first; }, [] { ClickFetch(); });
  ClickFetch();

  // Both requests reached the server, and the nested fetch's answer stands: after its pause the
  // outer fetch does not write the first answer back.
  EXPECT_EQ(server.Requests().size(), 2u);
  EXPECT_EQ(KeptResponse, second);
  EXPECT_EQ(Unit(LinkEdit), "http://second.example/resource/2.mp3");
}

TEST_F(SongLookupTest, ASecondFetchDuringTheRequestIsOverwrittenByTheOuterOne) {
  const std::string first = ServiceAnswer("first.example", "1.mp3");
  const std::string second = ServiceAnswer("second.example", "2.mp3");
  ScriptedHttpServer server({Answer(first), Answer(second)});
  ServiceOnLoopback service(server.port());

  // The outer request has reached the server but its answer is not held yet:
  // the click is dispatched by the request routine's own event processing.
  bool nestedDone = false;
  // One request recorded and nothing kept yet means the outer request is still in flight.
  WhenReady([&] { return server.Requests().size() == 1 && KeptResponse.empty(); },
            [&] {
              ClickFetch();
              nestedDone = true;
              // Checked inside the action: the nested fetch has finished completely before control
              // returns to the outer one.
              EXPECT_EQ(Unit(LinkEdit), "http://second.example/resource/2.mp3");
            });
  ClickFetch();

  EXPECT_TRUE(nestedDone);
  // The outer fetch gets its answer last, so it overwrites the kept answer and the link.
  EXPECT_EQ(KeptResponse, first);
  EXPECT_EQ(Unit(LinkEdit), "http://first.example/resource/1.mp3");
}

TEST_F(SongLookupTest, ClosingTheWindowMidFetchTouchesNoUnit) {
  // The fatal handler of the fixture throws: a unit of the closed window
  // addressed after the close would fail this test.
  struct Case {
    const char* when;
    std::function<bool()> ready;
  };
  ScriptedHttpServer server({Answer(ServiceAnswer("h", "p"))});
  ServiceOnLoopback service(server.port());
  const std::string answer = ServiceAnswer("h", "p");
  // "inside the request" is ready at once, so the close comes at the first event processing after
  // the click; "inside the pause" waits until this case's answer is kept.
  const Case cases[] = {
      {"inside the request", [] { return true; }},
      {"inside the pause", [&answer] { return KeptResponse == answer; }},
  };
  for (const Case& c : cases) {
    // The previous case closed the window, so it is loaded again before the next one.
    if (!IsWindowLoaded(StartWindow)) {
      LoadStartWindow(StartWindow);
    }
    // Clearing first makes the pause condition wait for this case's own answer.
    KeptResponse.clear();
    WhenReady(c.ready, [] { ProgramWindowWidget(StartWindow)->close(); });
    EXPECT_NO_THROW(ClickFetch()) << c.when;
    EXPECT_FALSE(IsWindowLoaded(StartWindow)) << c.when;
    // In both cases the answer is kept, even though the window closed before it could be shown.
    EXPECT_EQ(KeptResponse, answer) << c.when;
  }
}

// Runs as the process ends, after the exit routines: shows what they left of the kept answer.
void ReportKeptResponseAtExit() { std::fprintf(stderr, "[at exit kept %zu]\n", KeptResponse.size()); }

TEST(SongLookupProgramTest, ClosingMidFetchEndsTheProgramInOrder) {
  // This test has no fixture, so it sets the death-test style itself.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        test::Application();
        std::atexit(&ReportKeptResponseAtExit);
        ScriptedHttpServer server({Answer(ServiceAnswer("h", "p"))});
        ServiceOnLoopback onLoopback(server.port());
        // The close request comes while the fetch is inside its pause.
        QTimer::singleShot(0, [] {
          // A unit addressed after the close would be fatal: report it at once rather than wait on the error box.
          SetFatalErrorHandler([](int code, std::string_view message) {
            // Printed before _Exit, which skips the exit routines; the -1 status would also fail
            // ExitedWithCode(0).
            std::fprintf(stderr, "[fatal %d %.*s]\n", code, static_cast<int>(message.size()), message.data());
            std::_Exit(-1);
          });
          // The close comes once an answer is kept, that is, during the fetch's pause.
          WhenReady([] { return !KeptResponse.empty(); },
                    [] { ProgramWindowWidget(StartWindow)->CloseButton()->click(); });
          // The fetch runs inside the zero-delay timer, within ProgramEntry's event loop, and
          // returns only after the close.
          QTest::mouseClick(UnitWidget(StartWindow, FetchButton), Qt::LeftButton);
          // Loaded 0 here proves the close took effect while the fetch was still running.
          std::fprintf(stderr, "[fetch returned, window loaded %d]\n", IsWindowLoaded(StartWindow) ? 1 : 0);
        });
        const int code = ProgramEntry();
        std::fprintf(stderr, "[entry returned %d, kept %zu]\n", code, KeptResponse.size());
        ExitProgram(code);
      },
      ::testing::ExitedWithCode(0),
      ::testing::ContainsRegex("\\[fetch returned, window loaded 0\\]\n\\[entry returned 0, kept [1-9][0-9]*\\]\n"
                               "(.|\n)*\\[at exit kept 0\\]"));
}

}  // namespace
}  // namespace lantrel
