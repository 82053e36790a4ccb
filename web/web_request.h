// The general HTTP request routine: one request through the WinHTTP layer, the
// whole response read, its text converted from a charset the page declares.
#pragma once

#include "platform/text.h"

namespace lantrel {

// The optional parameters of SendWebRequest. Each Text or ByteSet member
// points at a caller's variable; a null pointer leaves the parameter out (an
// empty input, an output that nobody reads). The routine writes an output
// variable only when the event that produces it occurs; otherwise the
// variable keeps what it held.
struct WebRequestOptions {
  // 0 GET, 1 POST, 2 HEAD, 3 PUT; any other value GET.
  int method = 0;
  // Sent as the request body, with whatever method; empty means no body.
  const Text* requestBody = nullptr;
  // In and out. Non-null means provided: its text (when not empty) goes out
  // as the Cookie line, and the cookies that the response sets are merged
  // into it. Null means cookies are left out altogether.
  Text* sendCookies = nullptr;
  // Out: the cookie items that the response sets, joined by "; ".
  Text* receivedCookies = nullptr;
  // Further request header lines separated by "\r\n", without a final one;
  // they open the header block and suppress each default line whose key
  // they contain.
  const Text* extraHeaders = nullptr;
  // Out: the raw response headers, "Set-Cookie" brought to that case.
  Text* responseHeaders = nullptr;
  // True: redirects are not followed.
  bool disableRedirects = false;
  // Basic authentication at the server, used only when both are non-empty.
  const Text* serverUser = nullptr;
  const Text* serverPassword = nullptr;
  // The proxy, in WinHTTP's proxy-name form; empty means no proxy.
  const Text* proxyAddress = nullptr;
  // Basic authentication at the proxy, used only when both are non-empty.
  const Text* proxyUser = nullptr;
  const Text* proxyPassword = nullptr;
  // Each of the four time-outs (resolve, connect, send, receive) in seconds;
  // 0 or less means 30. Beyond 2,147,483 s the milliseconds are held at the
  // largest signed 32-bit value.
  int timeoutSeconds = 0;
  // Out: the target of the last "Location: " line of the response.
  Text* redirectTarget = nullptr;
  // Out: a numbered failure text, or the status text of the status line.
  Text* statusText = nullptr;
  // Out: the raw response body.
  ByteSet* responseBytes = nullptr;
};

// Sends one request to url (http or https) and returns the response text in
// code page 936: the body up to its first zero byte, decoded anew when the
// page declares a charset other than gbk or gb2312. Failures leave the empty
// text and a numbered text in options.statusText. Pending window events are
// processed at fixed points of the call.
Text SendWebRequest(const Text& url, const WebRequestOptions& options = {});

}  // namespace lantrel
