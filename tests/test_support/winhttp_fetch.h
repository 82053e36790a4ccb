// Drives one request through the WinHTTP calls the way the web request routine does, for the tests of the libcurl
// layer and its benchmark.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/winhttp.h"

namespace lantrel::test {

struct HandleCloser {
  void operator()(void* handle) const { WinHttpCloseHandle(handle); }
};
using ScopedHandle = std::unique_ptr<void, HandleCloser>;

// ASCII or UTF-8 to UTF-16 (the tests' urls and header blocks).
std::u16string Wide(std::string_view utf8);
// UTF-16 to UTF-8, for readable failure messages and comparisons.
std::string Narrow(std::u16string_view wide);

struct Call {
  std::u16string url{};
  std::u16string verb = u"GET";
  std::u16string headers{};  // a header block, added with ADD|REPLACE when not empty
  std::string body{};
  int timeoutMs = 10000;  // all four time-outs
  std::optional<std::pair<std::u16string, std::u16string>> server{}, proxy{};
  std::u16string proxyName{};  // WinHTTP proxy list; empty: no proxy
  bool disableRedirects = false;
};

struct Outcome {
  bool opened = false;      // crack, open, connect, open request, options and headers all succeeded
  bool sent = false;        // WinHttpSendRequest
  bool received = false;    // WinHttpReceiveResponse
  bool readFailed = false;  // a WinHttpReadData failed
  std::string rawHeaders;   // UTF-8 of WinHttpQueryHeaders' raw CRLF text
  std::string body;
  std::vector<std::size_t> chunkSizes;  // each QueryDataAvailable count
};

// Crack, open, connect, open request, time-outs, credentials, options, headers, send, receive, read the body to its
// end (or a failed read), then the raw headers; the handles are closed request, connection, session.
Outcome Fetch(const Call& call);

}  // namespace lantrel::test
