// SendWebRequest against the scripted WinHTTP double: the exact calls, the
// header block, every numbered failure, the event points and the outputs.
#include "web/web_request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "platform/com.h"
#include "platform/events.h"
#include "test_support/hex.h"
#include "test_support/request_call.h"
#include "test_support/winhttp_double.h"
#include "web/text_convert.h"

namespace lantrel {
namespace {

using test::Gbk;
using test::Hex;
using test::kKeptBytes;
using test::kKeptText;
using test::RequestCall;
using test::WinHttpDouble;

// The header lines SendWebRequest adds by default, in this order, each ending in CRLF. HeaderBlock
// builds its expectations from this block by appending or removing single lines.
constexpr char kDefaultBlock[] =
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"
    "Accept: text/html, application/xhtml+xml, */*\r\n"
    "Accept-Encoding: gbk, GB2312\r\n"
    "Accept-Language: zh-cn\r\n"
    "Content-Type: application/x-www-form-urlencoded\r\n"
    "Cache-Control: no-cache\r\n";

// The block as the double logs it: CR and LF written out.
std::string Escaped(std::string text) {
  std::string out;
  for (char c : text) {
    out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
  }
  return out;
}

// The number of UTF-16 code units of a GBK text.
std::size_t Wide16Length(const Text& text) { return TextToWide(text, true).size() / 2; }

// Matches whole entries, so an entry counts only with its full argument list.
bool Logged(const std::vector<std::string>& log, const std::string& entry) {
  return std::find(log.begin(), log.end(), entry) != log.end();
}

// Prints each log entry on its own line for failure messages.
std::string Joined(const std::vector<std::string>& log) {
  std::string out;
  for (const std::string& entry : log) {
    out += "  " + entry + "\n";
  }
  return out;
}

// Every test runs against a fresh double, with ProcessEvents noted in its log.
class WebRequestTest : public ::testing::Test {
 protected:
  // Every event point in SendWebRequest appends ProcessEvents to fake's log, so tests see where
  // the points fall among the WinHTTP calls.
  void SetUp() override {
    SetEventPump([this] { fake.Note("ProcessEvents"); });
  }
  // The pump captures this, so it is cleared before the fixture and its double go away.
  void TearDown() override { SetEventPump({}); }

  [[nodiscard]] long Events() const { return std::count(fake.log.begin(), fake.log.end(), "ProcessEvents"); }

  // The WinHttpDouble created last takes the calls, as the per-case fresh doubles show. The
  // fixture's pump still logs into fake unless a test sets its own.
  WinHttpDouble fake;
};

// The outputs come from a single 16-byte read; one more availability query then finds no data.
TEST_F(WebRequestTest, UrlOnlyCallMakesExactlyTheseCalls) {
  fake.rawHeaders = "HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\n";
  fake.bodyChunks = {"<mp3dl>x</mp3dl>"};
  const Text url = "http://www.kuwo.cn/webmusic/st/getNewMuiseByRid?rid=MUSIC_123";
  // Headers are queried twice: first with no buffer, for the size, then with 2 bytes per character
  // plus the terminator. The raw header here is 39 characters, so the buffer is 2 × 40 = 80 bytes.
  const std::string headerBytes = std::to_string(2 * (fake.rawHeaders.size() + 1));

  // SendWebRequest initialises COM for the call; the count must be back to this value afterwards.
  const int comBefore = CoInitializeCount();

  const Text got = SendWebRequest(url);

  EXPECT_EQ(got, "<mp3dl>x</mp3dl>");
  EXPECT_EQ(CoInitializeCount(), comBefore);
  // Here no event point runs before the header query. After it, one runs for each header line,
  // then the charset step and the header end. Then one runs per request step in reverse, from
  // reception back to the url split. The handles close last, request first.
  const std::vector<std::string> want = {
      "WinHttpCheckPlatform()",
      "WinHttpCrackUrl(\"" + url + "\", " + std::to_string(url.size()) + ", 0)",
      "WinHttpOpen(null, 1, \"\", null, 0)",
      "WinHttpConnect(session, \"www.kuwo.cn\", 80, 0)",
      "WinHttpOpenRequest(connection, \"GET\", \"/webmusic/st/getNewMuiseByRid?rid=MUSIC_123\", null, null, null, 0x0)",
      "WinHttpSetTimeouts(request, 30000, 30000, 30000, 30000)",
      "WinHttpSetOption(request, 63, &1, 4)",
      "WinHttpAddRequestHeaders(request, \"" + Escaped(kDefaultBlock) + "\", " +
          std::to_string(std::string(kDefaultBlock).size()) + ", 0xA0000000)",
      "WinHttpSendRequest(request, null, 0, null, 0, 0, 0)",
      "WinHttpReceiveResponse(request, null)",
      "WinHttpQueryDataAvailable(request)",
      "WinHttpReadData(request, 16)",
      "WinHttpQueryDataAvailable(request)",
      "WinHttpQueryHeaders(request, 22, null, null, 0, 0)",
      "WinHttpQueryHeaders(request, 22, null, buffer, " + headerBytes + ", 0)",
      "ProcessEvents",  // header line 1
      "ProcessEvents",  // header line 2
      "ProcessEvents",  // the empty last line
      "ProcessEvents",  // the charset step
      "ProcessEvents",  // the header part ends
      "ProcessEvents",  // reception
      "ProcessEvents",  // sending
      "ProcessEvents",  // header block
      "ProcessEvents",  // time-outs
      "ProcessEvents",  // request
      "ProcessEvents",  // connection
      "ProcessEvents",  // session
      "ProcessEvents",  // url split
      "WinHttpCloseHandle(request)",
      "WinHttpCloseHandle(connection)",
      "WinHttpCloseHandle(session)",
  };
  EXPECT_EQ(fake.log, want) << Joined(fake.log);
}

TEST_F(WebRequestTest, ParametersReachTheCalls) {
  struct Case {
    const char* name;
    RequestCall call;
    std::vector<std::string> present = {};
    std::vector<std::string> absent = {};
  };
  // Builds a default RequestCall and applies one change, so each row differs from the defaults
  // only in what its name says.
  auto with = [](auto change) {
    RequestCall call;
    change(call);
    return call;
  };
  // A url with only a query sends "/" as the object name, while a fragment stays in it; https
  // means port 443 and the secure flag. Methods 1, 2 and 3 give POST, HEAD and PUT, and other
  // values give GET. Time-outs are the seconds times 1000 in all four slots, 30000 for a negative
  // value, and held at 2147483647 once the product passes it. So 2147483 × 1000 = 2147483000 fits,
  // while 2147484 × 1000 = 2147484000 does not.
  const std::vector<Case> cases = {
      {"empty path: object name / without the extra info", with([](RequestCall& c) { c.url = "http://h?q=1"; }),
       {"WinHttpOpenRequest(connection, \"GET\", \"/\", null, null, null, 0x0)"}},
      {"fragment counts as extra info", with([](RequestCall& c) { c.url = "http://h/p#f"; }),
       {"WinHttpOpenRequest(connection, \"GET\", \"/p#f\", null, null, null, 0x0)"}},
      {"explicit port", with([](RequestCall& c) { c.url = "http://h:8080/"; }),
       {"WinHttpConnect(session, \"h\", 8080, 0)"}},
      {"https: secure flag and port 443", with([](RequestCall& c) { c.url = "https://h/x"; }),
       {"WinHttpConnect(session, \"h\", 443, 0)",
        "WinHttpOpenRequest(connection, \"GET\", \"/x\", null, null, null, 0x800000)"}},
      {"GBK host and path go out as UTF-16",
       with([](RequestCall& c) { c.url = Gbk("http://例子.cn/歌曲?名=值"); }),
       {"WinHttpConnect(session, \"例子.cn\", 80, 0)",
        "WinHttpOpenRequest(connection, \"GET\", \"/歌曲?名=值\", null, null, null, 0x0)"}},
      {"proxy for http", with([](RequestCall& c) { c.proxyAddress = "p:3128"; }),
       {"WinHttpOpen(null, 3, \"http=p:3128\", null, 0)"}},
      {"proxy for https", with([](RequestCall& c) {
         // For an https url the proxy address reaches WinHttpOpen alone, without the http= prefix
         // used for http urls.
         c.url = "https://h/";
         c.proxyAddress = "p:3128";
       }),
       {"WinHttpOpen(null, 3, \"p:3128\", null, 0)"}},
      {"method 1 POST", with([](RequestCall& c) { c.method = 1; }), {"WinHttpOpenRequest(connection, \"POST\", \"/\", null, null, null, 0x0)"}},
      {"method 2 HEAD", with([](RequestCall& c) { c.method = 2; }), {"WinHttpOpenRequest(connection, \"HEAD\", \"/\", null, null, null, 0x0)"}},
      {"method 3 PUT", with([](RequestCall& c) { c.method = 3; }), {"WinHttpOpenRequest(connection, \"PUT\", \"/\", null, null, null, 0x0)"}},
      {"method 4 GET", with([](RequestCall& c) { c.method = 4; }), {"WinHttpOpenRequest(connection, \"GET\", \"/\", null, null, null, 0x0)"}},
      {"method -1 GET", with([](RequestCall& c) { c.method = -1; }), {"WinHttpOpenRequest(connection, \"GET\", \"/\", null, null, null, 0x0)"}},
      {"time-out 5 s", with([](RequestCall& c) { c.timeoutSeconds = 5; }), {"WinHttpSetTimeouts(request, 5000, 5000, 5000, 5000)"}},
      {"time-out -5: 30 s", with([](RequestCall& c) { c.timeoutSeconds = -5; }), {"WinHttpSetTimeouts(request, 30000, 30000, 30000, 30000)"}},
      {"largest time-out that fits", with([](RequestCall& c) { c.timeoutSeconds = 2147483; }),
       {"WinHttpSetTimeouts(request, 2147483000, 2147483000, 2147483000, 2147483000)"}},
      {"time-out beyond 32 bits is held at the largest", with([](RequestCall& c) { c.timeoutSeconds = 2147484; }),
       {"WinHttpSetTimeouts(request, 2147483647, 2147483647, 2147483647, 2147483647)"}},
      {"time-out INT_MAX", with([](RequestCall& c) { c.timeoutSeconds = INT_MAX; }),
       {"WinHttpSetTimeouts(request, 2147483647, 2147483647, 2147483647, 2147483647)"}},
      {"server and proxy credentials, server first", with([](RequestCall& c) {
         // Server credentials are set first, then the proxy's, each only when both user and
         // password are given.
         c.serverUser = "su";
         c.serverPassword = "sp";
         c.proxyUser = "pu";
         c.proxyPassword = "pp";
       }),
       {"WinHttpSetCredentials(request, 0, 1, \"su\", \"sp\", null)",
        "WinHttpSetCredentials(request, 1, 1, \"pu\", \"pp\", null)"}},
      {"server user without password sets nothing", with([](RequestCall& c) { c.serverUser = "su"; }), {},
       {"WinHttpSetCredentials"}},
      {"server password without user sets nothing", with([](RequestCall& c) { c.serverPassword = "sp"; }), {},
       {"WinHttpSetCredentials"}},
      {"proxy credentials without a proxy address", with([](RequestCall& c) {
         // Proxy credentials are set even without a proxy address, while WinHttpOpen gets the same
         // arguments as with no proxy at all.
         c.proxyUser = "pu";
         c.proxyPassword = "pp";
       }),
       {"WinHttpOpen(null, 1, \"\", null, 0)", "WinHttpSetCredentials(request, 1, 1, \"pu\", \"pp\", null)"}},
      {"disabled redirects after the cookie option", with([](RequestCall& c) { c.disableRedirects = true; }),
       {"WinHttpSetOption(request, 63, &1, 4)", "WinHttpSetOption(request, 63, &2, 4)"}},
      {"provided cookies still keep WinHTTP's own cookies off", with([](RequestCall& c) { c.sendCookies = "a=1"; }),
       {"WinHttpSetOption(request, 63, &1, 4)"}},
      {"a body goes out with a GET", with([](RequestCall& c) { c.requestBody = "k=v&x=1"; }),
       {"WinHttpSendRequest(request, null, 0, \"k=v&x=1\", 7, 7, 0)"}},
      {"a GBK body goes out as its bytes", with([](RequestCall& c) {
         // The body goes out as its bytes, unconverted, with its byte length (here 5) as both
         // lengths; a body is sent with GET too.
         c.method = 1;
         c.requestBody = Gbk("名=值");
       }),
       {"WinHttpSendRequest(request, null, 0, \"" + Gbk("名=值") + "\", 5, 5, 0)"}},
  };
  for (const Case& c : cases) {
    // A fresh double per row, so each row's log holds only its own calls.
    WinHttpDouble fresh;
    RequestCall call = c.call;
    call.Run();
    for (const std::string& entry : c.present) {
      EXPECT_TRUE(Logged(fresh.log, entry)) << c.name << ": missing " << entry << "\n" << Joined(fresh.log);
    }
    for (const std::string& name : c.absent) {
      // Names drops the arguments, so an absent call is caught whatever it was called with.
      const auto names = fresh.Names();
      EXPECT_EQ(std::count(names.begin(), names.end(), name), 0) << c.name << ": unexpected " << name;
    }
  }
}

TEST_F(WebRequestTest, OrderOfTheOptionCallsAndNoRedirectOptionByDefault) {
  RequestCall call;
  call.Run();
  const auto names = fake.Names();
  // By default only the first option call is made; the redirect option is added only with
  // disableRedirects.
  EXPECT_EQ(std::count(names.begin(), names.end(), "WinHttpSetOption"), 1);

  WinHttpDouble fresh;
  RequestCall all;
  all.serverUser = all.serverPassword = all.proxyUser = all.proxyPassword = "x";
  all.disableRedirects = true;
  all.Run();
  const auto order = fresh.Names();
  // With every option on, time-outs, server and proxy credentials, the two options and the header
  // block all come before sending, in this order.
  const std::vector<std::string> want = {"WinHttpSetTimeouts", "WinHttpSetCredentials", "WinHttpSetCredentials",
                                         "WinHttpSetOption",   "WinHttpSetOption",      "WinHttpAddRequestHeaders",
                                         "WinHttpSendRequest"};
  const auto start = std::find(order.begin(), order.end(), "WinHttpSetTimeouts");
  // Guards the slice below against running past the log's end.
  ASSERT_GE(order.end() - start, static_cast<long>(want.size())) << Joined(fresh.log);
  EXPECT_EQ(std::vector<std::string>(start, start + static_cast<long>(want.size())), want) << Joined(fresh.log);
}

TEST_F(WebRequestTest, HeaderBlock) {
  const std::string d = kDefaultBlock;
  const std::string ua = "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n";
  const std::string ct = "Content-Type: application/x-www-form-urlencoded\r\n";
  const std::string accept = "Accept: text/html, application/xhtml+xml, */*\r\n";
  // Removes one default line, for rows whose extra headers replace it.
  auto without = [&d](const std::string& line) {
    std::string block = d;
    block.erase(block.find(line), line.size());
    return block;
  };
  struct Case {
    std::optional<Text> extra;
    std::optional<Text> cookies;
    std::string want;
  };
  // Extra headers go first with a CRLF appended, then the defaults, then a Cookie line built from
  // the provided cookies unless they are empty. Content-Type is matched only in that exact case.
  // Any cookie key in the extra headers drops the provided Cookie line.
  const Case cases[] = {
      {{}, {}, d},
      {{}, Text(""), d},
      {{}, Text("a=1; b=2"), d + "Cookie: a=1; b=2\r\n"},
      {Text("X-A: 1"), {}, "X-A: 1\r\n" + d},
      {Text("X-A: 1\r\nX-B: 2"), Text("c=3"), "X-A: 1\r\nX-B: 2\r\n" + d + "Cookie: c=3\r\n"},
      // The key in any case suppresses the default line, except Content-Type.
      {Text("user-agent: me"), {}, "user-agent: me\r\n" + without(ua)},
      {Text("ACCEPT: */*"), {}, "ACCEPT: */*\r\n" + without(accept)},
      {Text("content-type: text/plain"), {}, "content-type: text/plain\r\n" + d},
      {Text("Content-Type:text/plain"), {}, "Content-Type:text/plain\r\n" + without(ct)},
      {Text("cookie: z=9"), Text("a=1"), "cookie: z=9\r\n" + d},
      // A key inside another line's value counts.
      {Text("X-Note: my Cookie: here"), Text("a=1"), "X-Note: my Cookie: here\r\n" + d},
      {Text("X-List: accept: all"), {}, "X-List: accept: all\r\n" + without(accept)},
      // The cookie text goes in unchanged, GBK bytes included.
      {{}, Gbk("名=值"), d + "Cookie: " + Gbk("名=值") + "\r\n"},
  };
  for (const Case& c : cases) {
    WinHttpDouble fresh;
    RequestCall call;
    call.extraHeaders = c.extra;
    call.sendCookies = c.cookies;
    call.Run();
    EXPECT_EQ(fresh.headerBlock, c.want) << "extra " << c.extra.value_or("(none)") << " cookies "
                                         << c.cookies.value_or("(none)");
    // The length passed is the UTF-16 length without the terminator, final CRLF included.
    const std::string length = std::to_string(Wide16Length(c.want));
    // Finds the header call by its prefix and the length before the flags, so the escaped block
    // need not be rebuilt.
    bool found = false;
    for (const std::string& entry : fresh.log) {
      found = found || (entry.starts_with("WinHttpAddRequestHeaders(") && entry.ends_with(length + ", 0xA0000000)"));
    }
    EXPECT_TRUE(found) << "length " << length << "\n" << Joined(fresh.log);
  }
}


TEST_F(WebRequestTest, EveryFailure) {
  using Prepare = void (*)(RequestCall&);
  // Each preparation makes the failing call reachable: credential pairs for WinHttpSetCredentials,
  // and disableRedirects for the second WinHttpSetOption.
  const Prepare none = [](RequestCall&) {};
  const Prepare serverCredentials = [](RequestCall& c) { c.serverUser = c.serverPassword = "s"; };
  const Prepare proxyCredentials = [](RequestCall& c) { c.proxyUser = c.proxyPassword = "p"; };
  const Prepare bothCredentials = [](RequestCall& c) { c.serverUser = c.serverPassword = c.proxyUser = c.proxyPassword = "x"; };
  const Prepare cookies = [](RequestCall& c) { c.sendCookies = "a=1"; };
  const Prepare noRedirects = [](RequestCall& c) { c.disableRedirects = true; };
  // occurrence is which call of that name fails, and events is the number of ProcessEvents
  // expected. early marks a return straight from the failing call. closes lists the three handles
  // closed, null for one not yet opened.
  struct Case {
    const char* call;
    int occurrence;
    Prepare setup;
    const char* status;  // UTF-8
    long events;
    bool early;
    std::vector<std::string> closes;
  };
  const std::vector<std::string> nulls = {"null", "null", "null"};
  const std::vector<std::string> all = {"request", "connection", "session"};
  // From the url split up to receiving, a failing step runs one event point per step reached, its
  // own included: 1 for a failed split, 5 for failed time-outs. Credential and option failures
  // return early with none. A failed second credential call reports the proxy's 707.
  const Case cases[] = {
      {"WinHttpCheckPlatform", 1, none, "700 当前系统不支持WinHttp服务!", 0, false, nulls},
      {"WinHttpCrackUrl", 1, none, "701 解析URL地址失败!", 1, false, nulls},
      {"WinHttpOpen", 1, none, "702 创建WinHttp会话失败!", 2, false, nulls},
      {"WinHttpConnect", 1, none, "703 创建WinHttp连接失败!", 3, false, {"null", "null", "session"}},
      {"WinHttpOpenRequest", 1, none, "704 创建WinHttp请求失败!", 4, false, {"null", "connection", "session"}},
      {"WinHttpSetTimeouts", 1, none, "705 设置超时时间失败!", 5, false, all},
      {"WinHttpSetCredentials", 1, serverCredentials, "706 设置服务器凭证失败!", 0, true, all},
      {"WinHttpSetCredentials", 1, proxyCredentials, "707 设置代理凭证失败!", 0, true, all},
      {"WinHttpSetCredentials", 2, bothCredentials, "707 设置代理凭证失败!", 0, true, all},
      {"WinHttpSetOption", 1, none, "708 禁止自动设置Cookies失败!", 0, true, all},
      {"WinHttpSetOption", 1, cookies, "708 禁止自动设置Cookies失败!", 0, true, all},
      {"WinHttpSetOption", 2, noRedirects, "709 重定向设置失败!", 0, true, all},
      {"WinHttpAddRequestHeaders", 1, none, "710 设置协议头失败!", 6, false, all},
      {"WinHttpSendRequest", 1, none, "711 发送请求失败!", 7, false, all},
      {"WinHttpReceiveResponse", 1, none, "712 服务器未响应!", 8, false, all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " #" + std::to_string(c.occurrence) + " -> " + c.status);
    WinHttpDouble fresh;
    SetEventPump([&fresh] { fresh.Note("ProcessEvents"); });
    // The scripted response carries a cookie, a Location and a body, so any output written on a
    // failure path would show.
    fresh.rawHeaders = "HTTP/1.1 200 OK\r\nSet-Cookie: n=1\r\nLocation: /x\r\n\r\n";
    fresh.bodyChunks = {"body"};
    fresh.FailOn(c.call, c.occurrence);
    const int comBefore = CoInitializeCount();
    int comDuring = -1;
    // Samples the COM count at the first WinHTTP call, inside the span where SendWebRequest has
    // COM initialised.
    fresh.onCall = [&comDuring](const std::string& name) {
      if (name == "WinHttpCheckPlatform") comDuring = CoInitializeCount();
    };
    RequestCall call;
    c.setup(call);
    // Provided cookies are merged only once headers are read, which no row reaches, so they must
    // come back unchanged.
    const std::optional<Text> cookiesBefore = call.sendCookies;

    const Text got = call.Run();

    EXPECT_EQ(got, "");
    EXPECT_EQ(Hex(call.statusText), Hex(Gbk(c.status)));
    EXPECT_EQ(std::count(fresh.log.begin(), fresh.log.end(), "ProcessEvents"), c.events) << Joined(fresh.log);
    // Nothing of the response is written.
    EXPECT_EQ(call.receivedCookies, kKeptText);
    EXPECT_EQ(call.responseHeaders, kKeptText);
    EXPECT_EQ(call.redirectTarget, kKeptText);
    EXPECT_EQ(call.responseBytes, kKeptBytes);
    EXPECT_EQ(call.sendCookies, cookiesBefore);
    // The handles are closed last, request first, each once, after every event point.
    ASSERT_GE(fresh.log.size(), 3U);
    // The last three entries must be the closes, so no event point runs after them.
    const std::vector<std::string> closes(fresh.log.end() - 3, fresh.log.end());
    EXPECT_EQ(closes, (std::vector<std::string>{"WinHttpCloseHandle(" + c.closes[0] + ")",
                                                "WinHttpCloseHandle(" + c.closes[1] + ")",
                                                "WinHttpCloseHandle(" + c.closes[2] + ")"}));
    const auto names = fresh.Names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "WinHttpCloseHandle"), 3);
    // names[size - 4] is the entry just before the three closes.
    if (c.early) {
      // An early return closes straight after the failing call.
      EXPECT_EQ(names[names.size() - 4], c.call) << Joined(fresh.log);
    }
    // COM is initialised for the call and balanced on every path.
    EXPECT_EQ(comDuring, comBefore + 1);
    EXPECT_EQ(CoInitializeCount(), comBefore);
  }
}

TEST_F(WebRequestTest, UrlsThatCannotBeSplit) {
  // Empty, scheme-less, non-http and host-less urls all fail at the split.
  const Text urls[] = {"", "www.lantrel.test/", "ftp://lantrel.test/", "http://"};
  for (const Text& url : urls) {
    WinHttpDouble fresh;
    SetEventPump([&fresh] { fresh.Note("ProcessEvents"); });
    RequestCall call;
    call.url = url;
    EXPECT_EQ(call.Run(), "") << url;
    EXPECT_EQ(call.statusText, Gbk("701 解析URL地址失败!")) << url;
    // The first two entries are the platform check and the split call itself, so the failure
    // leaves one event point and three null closes.
    const std::vector<std::string> tail(fresh.log.begin() + 2, fresh.log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"ProcessEvents", "WinHttpCloseHandle(null)", "WinHttpCloseHandle(null)",
                                              "WinHttpCloseHandle(null)"}))
        << url << "\n" << Joined(fresh.log);
  }
}

// The status text runs from byte 9 to the first CRLF starting at byte 9 or later. In
// "HTTP/1.1\r\n\r\n", byte 9 is the LF and the next CRLF starts at byte 10, giving a single LF.
TEST_F(WebRequestTest, StatusText) {
  struct Case {
    Text rawHeaders;
    Text want;
  };
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\n\r\n", "200 OK"},
      {"HTTP/1.1 404 Not Found\r\n\r\n", "404 Not Found"},
      {"HTTP/1.0 302 Found\r\n\r\n", "302 Found"},
      // The first nine bytes are skipped by count, not up to a blank.
      {"HTTP/2 200 OK\r\n\r\n", "0 OK"},
      {"HTTP/1.1\r\n\r\n", "\n"},
      // No CRLF at or after the tenth byte, or one right at it.
      {"HTTP/1.1 200 OK", ""},
      {"HTTP/1.1 \r\n\r\n", ""},
      {"HTTP/1.1\r\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    WinHttpDouble fresh;
    fresh.rawHeaders = c.rawHeaders;
    RequestCall call;
    call.Run();
    EXPECT_EQ(Hex(call.statusText), Hex(c.want)) << Hex(c.rawHeaders);
    // With no Set-Cookie line, responseHeaders is the raw header text unchanged.
    EXPECT_EQ(call.responseHeaders, c.rawHeaders) << Hex(c.rawHeaders);
  }
}

TEST_F(WebRequestTest, CookieAndLocationLines) {
  struct Case {
    std::vector<Text> lines;
    Text cookies;
    std::optional<Text> location;  // empty: not written
  };
  // Location needs ": " and keeps the rest of its line, trailing blanks included, and its value is
  // not searched for cookies. An empty value writes an empty redirectTarget. In a line like Vary:
  // set-cookie, the name is rewritten to Set-Cookie, and the line, having no colon after the name,
  // is taken whole.
  const Case cases[] = {
      {{"Set-Cookie: a=1; path=/"}, "a=1", {}},
      {{"set-cookie: a=1; path=/"}, "a=1", {}},
      {{"SET-COOKIE:a=1"}, "a=1", {}},
      {{"Set-Cookie: a=1; path=/", "Set-Cookie: b=2"}, "a=1; b=2", {}},
      {{"Set-Cookie: flag"}, "flag", {}},
      {{"Set-Cookie: flag", "Set-Cookie: ; path=/"}, "flag; ", {}},
      {{"Vary: Set-Cookie"}, "Vary: Set-Cookie", {}},
      {{"Vary: set-cookie, Accept"}, "Vary: Set-Cookie, Accept", {}},
      // Only blanks and full-width spaces are trimmed; tabs stay.
      {{"Set-Cookie: \xA1\xA1 a=1 \xA1\xA1;"}, "a=1", {}},
      {{"Set-Cookie:\ta=1"}, "\ta=1", {}},
      {{"Content-Type: text/html"}, "", {}},
      {{"Location: /next"}, "", Text("/next")},
      {{"location: /next"}, "", Text("/next")},
      {{"LOCATION: http://h/a b "}, "", Text("http://h/a b ")},
      {{"Location:/next"}, "", {}},
      {{"Content-Location: /next"}, "", {}},
      {{"Location: "}, "", Text("")},
      {{"Location: /a", "Location: /b"}, "", Text("/b")},
      {{"Location: /c; Set-Cookie: q=1"}, "", Text("/c; Set-Cookie: q=1")},
      {{"Set-Cookie: s=1", "Location: /l", "Set-Cookie: t=2"}, "s=1; t=2", Text("/l")},
  };
  for (const Case& c : cases) {
    Text raw = "HTTP/1.1 200 OK\r\n";
    for (const Text& line : c.lines) raw += line + "\r\n";
    WinHttpDouble fresh;
    fresh.rawHeaders = raw + "\r\n";
    RequestCall call;
    call.receivedCookies = "";
    call.Run();
    EXPECT_EQ(Hex(call.receivedCookies), Hex(c.cookies)) << raw;
    EXPECT_EQ(call.redirectTarget, c.location.value_or(kKeptText)) << raw;
  }
}

// Every set-cookie in any case, even inside another header's value, is rewritten to Set-Cookie in
// responseHeaders. The X-Info line that then names it is taken whole into receivedCookies after
// a=1.
TEST_F(WebRequestTest, HeadersComeBackWithSetCookieNormalised) {
  fake.rawHeaders = "HTTP/1.1 200 OK\r\nset-cookie: a=1; path=/\r\nX-Info: SET-COOKIE here\r\n\r\n";
  RequestCall call;
  call.Run();
  EXPECT_EQ(call.responseHeaders, "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nX-Info: Set-Cookie here\r\n\r\n");
  EXPECT_EQ(call.receivedCookies, "a=1; X-Info: Set-Cookie here");
}

TEST_F(WebRequestTest, ReceivedCookiesAreMergedIntoProvidedCookies) {
  struct Case {
    std::optional<Text> sendCookies;
    Text received;
    std::optional<Text> merged;
  };
  // Received cookies come first, and a provided cookie is kept only if no received cookie has its
  // name, so a=0 gives way to a=1. With cookies provided, receivedCookies is joined with ';'
  // alone. An unset sendCookies stays unset.
  const Case cases[] = {
      {{}, "a=1; b=2", {}},
      {Text(""), "a=1;b=2", Text("a=1; b=2")},
      {Text("c=3; a=0"), "a=1;b=2", Text("a=1; b=2; c=3")},
  };
  for (const Case& c : cases) {
    WinHttpDouble fresh;
    fresh.rawHeaders = "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n\r\n";
    RequestCall call;
    call.sendCookies = c.sendCookies;
    call.Run();
    EXPECT_EQ(call.receivedCookies, c.received) << c.sendCookies.value_or("(none)");
    EXPECT_EQ(call.sendCookies, c.merged) << c.sendCookies.value_or("(none)");
  }
}

TEST_F(WebRequestTest, ReceivedCookiesHoldOnlyThisResponsesCookies) {
  // What the variable held on entry is replaced, never cut into.
  struct Case {
    Text lines;
    Text want;
  };
  const Case cases[] = {{"", ""}, {"Set-Cookie: a=1\r\n", "a=1"}};
  for (const Case& c : cases) {
    WinHttpDouble fresh;
    fresh.rawHeaders = "HTTP/1.1 200 OK\r\n" + c.lines + "\r\n";
    RequestCall call;
    call.receivedCookies = "old=1";
    call.Run();
    EXPECT_EQ(call.receivedCookies, c.want) << c.lines;
  }
}

TEST_F(WebRequestTest, HowTheResponseSideEnds) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::pair<const char*, int>> failures;
    // The double reports this many bytes more than it holds; only the bytes actually read are
    // kept, as the abcd row shows.
    DWORD overstate;
    Text status;  // kKeptText: not written
    bool headersWritten;
    ByteSet bytes;
    Text result;
    long events;
  };
  auto bytes = [](std::string_view s) { return ByteSet(s.begin(), s.end()); };
  const Text failedRead = Gbk("713 读取数据失败!");
  // Two header lines and the empty last one, the charset step, the end of the
  // header part, then the eight of the request steps.
  const long received = 3 + 1 + 1 + 8;
  // A failed read or a failed availability query ends the body with the bytes so far, and the
  // status from the headers is still written. A failed header query writes nothing of the response
  // and returns empty text, leaving an earlier 713 in place.
  const Case cases[] = {
      {"complete body in chunks", {"ab", "cd", "e"}, {}, 0, "200 OK", true, bytes("abcde"), "abcde", received},
      {"empty body", {}, {}, 0, "200 OK", true, ByteSet{}, "", received},
      {"a zero byte ends the text, not the bytes", {std::string("ab\0cd", 5)}, {}, 0, "200 OK", true,
       bytes(std::string_view("ab\0cd", 5)), "ab", received},
      {"a body that starts with a zero byte", {std::string("\0x", 2)}, {}, 0, "200 OK", true,
       bytes(std::string_view("\0x", 2)), "", received},
      {"only the bytes read count", {"ab", "cd"}, {}, 3, "200 OK", true, bytes("abcd"), "abcd", received},
      {"a read failure keeps the bytes so far, status replaces 713", {"ab", "cd", "ef"}, {{"WinHttpReadData", 3}},
       0, "200 OK", true, bytes("abcd"), "abcd", received},
      {"a failed availability query ends the body quietly", {"ab", "cd"}, {{"WinHttpQueryDataAvailable", 2}}, 0,
       "200 OK", true, bytes("ab"), "ab", received},
      {"no headers: nothing written", {"ab"}, {{"WinHttpQueryHeaders", 2}}, 0, kKeptText, false, kKeptBytes, "",
       1 + 8},
      {"no headers after a read failure: 713 stays", {"ab", "cd"},
       {{"WinHttpReadData", 2}, {"WinHttpQueryHeaders", 2}}, 0, failedRead, false, kKeptBytes, "", 1 + 8},
      {"no response", {"ab"}, {{"WinHttpReceiveResponse", 1}}, 0, Gbk("712 服务器未响应!"), false, kKeptBytes, "",
       8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WinHttpDouble fresh;
    SetEventPump([&fresh] { fresh.Note("ProcessEvents"); });
    fresh.rawHeaders = "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\n\r\n";
    fresh.bodyChunks = c.chunks;
    fresh.overstateAvailable = c.overstate;
    for (const auto& [call, occurrence] : c.failures) fresh.FailOn(call, occurrence);
    RequestCall call;
    // z=26 shows the merge: a=1 is put in front of it only when headers are written.
    call.sendCookies = "z=26";
    const int comBefore = CoInitializeCount();

    const Text got = call.Run();

    EXPECT_EQ(CoInitializeCount(), comBefore);
    EXPECT_EQ(Hex(got), Hex(c.result));
    EXPECT_EQ(Hex(call.statusText), Hex(c.status));
    EXPECT_EQ(Hex(call.responseBytes), Hex(c.bytes));
    if (c.headersWritten) {
      EXPECT_EQ(call.responseHeaders, fresh.rawHeaders);
      EXPECT_EQ(call.receivedCookies, "a=1");
      EXPECT_EQ(call.sendCookies, "a=1; z=26");
    } else {
      EXPECT_EQ(call.responseHeaders, kKeptText);
      EXPECT_EQ(call.receivedCookies, kKeptText);
      EXPECT_EQ(call.sendCookies, "z=26");
    }
    EXPECT_EQ(call.redirectTarget, kKeptText);
    EXPECT_EQ(std::count(fresh.log.begin(), fresh.log.end(), "ProcessEvents"), c.events) << Joined(fresh.log);
  }
}

// The body is whole and in order however the reads fall: tiny chunks, chunks
// larger than what came before, and a failed read after many of them.
TEST_F(WebRequestTest, BodyOfManyChunks) {
  std::vector<std::string> chunks;
  std::string whole;
  for (int i = 0; i < 3000; ++i) {
    // Chunks cycle through 1 to 37 bytes, except chunk 1500 at 200000 bytes, far more than the
    // 28330 bytes before it.
    const std::size_t size = i == 1500 ? 200000 : 1 + static_cast<std::size_t>(i % 37);
    chunks.emplace_back(size, static_cast<char>('A' + i % 26));
    whole += chunks.back();
  }
  for (const bool failAtEnd : {false, true}) {
    WinHttpDouble fresh;
    fresh.bodyChunks = chunks;
    fresh.bodyChunks.push_back("tail");
    // Each chunk takes one read, so read 3001 is the one for "tail" and the 3000 chunks before it
    // survive.
    if (failAtEnd) fresh.FailOn("WinHttpReadData", 3001);
    RequestCall call;
    call.Run();
    const std::string want = failAtEnd ? whole : whole + "tail";
    ASSERT_EQ(call.responseBytes.size(), want.size()) << failAtEnd;
    EXPECT_TRUE(call.responseBytes == ByteSet(want.begin(), want.end())) << failAtEnd;
    // The body holds no zero byte, so the returned text equals the whole body.
    EXPECT_EQ(call.result, want) << failAtEnd;
    EXPECT_EQ(call.statusText, "200 OK") << failAtEnd;
  }
}

TEST_F(WebRequestTest, DeclaredCharsetConvertsTheText) {
  struct Case {
    std::string body;
    Text want;
  };
  // As with the scripted server: a meta charset of utf-8 converts the text, gb2312 leaves it as
  // is, and a charset outside a meta element changes nothing.
  const Case cases[] = {
      {"<meta charset=\"utf-8\">中文", Gbk("<meta charset=\"utf-8\">中文")},
      {"<meta content=\"text/html; charset=gb2312\">" + Gbk("中文"),
       "<meta content=\"text/html; charset=gb2312\">" + Gbk("中文")},
      {"<p>charset=utf-8</p>中", "<p>charset=utf-8</p>中"},
  };
  for (const Case& c : cases) {
    WinHttpDouble fresh;
    fresh.bodyChunks = {c.body};
    RequestCall call;
    EXPECT_EQ(Hex(call.Run()), Hex(c.want)) << c.body;
    EXPECT_EQ(Hex(call.responseBytes), Hex(ByteSet(c.body.begin(), c.body.end()))) << c.body;
  }
}

// A window event that starts another request in the middle of one: the nested
// call runs to its end and the outer one goes on undisturbed.
TEST_F(WebRequestTest, NestedCallFromAnEventPoint) {
  fake.rawHeaders = "HTTP/1.1 200 OK\r\n\r\n";
  fake.bodyChunks = {"outer"};
  int depth = 0;
  Text nestedStatus;
  Text nestedResult = "unset";
  // Only the first event point starts a nested call; depth keeps the nested call's own event
  // points from starting more.
  SetEventPump([&] {
    if (depth++ == 0) {
      WebRequestOptions options;
      options.statusText = &nestedStatus;
      // An empty url fails at the split with 701, so the nested call ends early and returns empty
      // text.
      nestedResult = SendWebRequest("", options);
    }
  });
  RequestCall call;
  EXPECT_EQ(call.Run(), "outer");
  // The outer call's outputs are its own, untouched by the nested one.
  EXPECT_EQ(call.statusText, "200 OK");
  EXPECT_EQ(nestedResult, "");
  EXPECT_EQ(nestedStatus, Gbk("701 解析URL地址失败!"));
}

}  // namespace
}  // namespace lantrel
