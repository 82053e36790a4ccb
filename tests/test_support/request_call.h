// One call of SendWebRequest with every parameter held by value, so that test
// tables can name only what a case sets. The outputs start as sentinels, so a
// test sees whether the routine wrote them.
#pragma once

#include <optional>

#include "platform/text.h"
#include "web/web_request.h"

namespace lantrel::test {

inline const Text kKeptText = "kept";
inline const ByteSet kKeptBytes = {'k', 'e', 'p', 't'};

struct RequestCall {
  // Port 1 on loopback: should a call ever miss the double, it is refused at once.
  Text url = "http://127.0.0.1:1/";
  int method = 0;
  std::optional<Text> requestBody;
  std::optional<Text> sendCookies;  // set: provided
  std::optional<Text> extraHeaders;
  bool disableRedirects = false;
  std::optional<Text> serverUser;
  std::optional<Text> serverPassword;
  std::optional<Text> proxyAddress;
  std::optional<Text> proxyUser;
  std::optional<Text> proxyPassword;
  int timeoutSeconds = 0;

  Text receivedCookies = kKeptText;
  Text responseHeaders = kKeptText;
  Text redirectTarget = kKeptText;
  Text statusText = kKeptText;
  ByteSet responseBytes = kKeptBytes;

  WebRequestOptions Options() {
    auto in = [](const std::optional<Text>& value) { return value ? &*value : nullptr; };
    WebRequestOptions options;
    options.method = method;
    options.requestBody = in(requestBody);
    options.sendCookies = sendCookies ? &*sendCookies : nullptr;
    options.receivedCookies = &receivedCookies;
    options.extraHeaders = in(extraHeaders);
    options.responseHeaders = &responseHeaders;
    options.disableRedirects = disableRedirects;
    options.serverUser = in(serverUser);
    options.serverPassword = in(serverPassword);
    options.proxyAddress = in(proxyAddress);
    options.proxyUser = in(proxyUser);
    options.proxyPassword = in(proxyPassword);
    options.timeoutSeconds = timeoutSeconds;
    options.redirectTarget = &redirectTarget;
    options.statusText = &statusText;
    options.responseBytes = &responseBytes;
    return options;
  }

  // What the last Run returned.
  Text result;

  Text Run() {
    result = SendWebRequest(url, Options());
    return result;
  }
};

}  // namespace lantrel::test
