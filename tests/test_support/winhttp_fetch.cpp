/*
 * Runs one HTTP request described by a Call through the plain WinHTTP functions, in the order a
 * client uses them. The order is: crack the url, open a session, connect, open the request, set
 * timeouts, credentials and options, add headers, send, receive, read the body, and query the raw
 * headers. Outcome shows how far the sequence got: any failing step before the send returns at
 * once, with opened still false. After that, sent, received and readFailed mark the later stages,
 * and the body and raw headers are filled in as far as they came. Handles are held by ScopedHandle
 * and closed innermost first before returning.
 */
#include "test_support/winhttp_fetch.h"

#include "platform/utf8_text.h"

namespace lantrel::test {

std::u16string Wide(std::string_view utf8) { return Utf8ToUtf16(utf8); }

std::string Narrow(std::u16string_view wide) { return Utf16ToUtf8(wide); }

Outcome Fetch(const Call& call) {
  Outcome out;
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // All-ones lengths ask WinHttpCrackUrl for pointers into the url for each component, rather than
  // copies into caller buffers.
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
      static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(call.url.c_str(), static_cast<DWORD>(call.url.size()), 0, &parts)) return out;
  const std::u16string host(parts.lpszHostName, parts.dwHostNameLength);
  std::u16string object = u"/";
  // An empty path leaves the object as "/".
  if (parts.dwUrlPathLength >= 1) {
    object = std::u16string(parts.lpszUrlPath, parts.dwUrlPathLength) +
             std::u16string(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  }
  const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

  ScopedHandle session(
      WinHttpOpen(nullptr, call.proxyName.empty() ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_NAMED_PROXY,
                  call.proxyName.c_str(), nullptr, 0));
  if (!session) return out;
  ScopedHandle connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) return out;
  ScopedHandle request(WinHttpOpenRequest(connection.get(), call.verb.c_str(), object.c_str(), nullptr, nullptr,
                                          nullptr, secure ? WINHTTP_FLAG_SECURE : 0));
  if (!request) return out;
  const int t = call.timeoutMs;
  if (!WinHttpSetTimeouts(request.get(), t, t, t, t)) return out;
  if (call.server && !WinHttpSetCredentials(request.get(), WINHTTP_AUTH_TARGET_SERVER, WINHTTP_AUTH_SCHEME_BASIC,
                                            call.server->first.c_str(), call.server->second.c_str(), nullptr)) {
    return out;
  }
  if (call.proxy && !WinHttpSetCredentials(request.get(), WINHTTP_AUTH_TARGET_PROXY, WINHTTP_AUTH_SCHEME_BASIC,
                                           call.proxy->first.c_str(), call.proxy->second.c_str(), nullptr)) {
    return out;
  }
  // Cookies are always disabled; redirects are disabled only when the Call asks for it, each
  // through its own WinHttpSetOption call.
  DWORD cookies = WINHTTP_DISABLE_COOKIES;
  if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &cookies, sizeof cookies)) return out;
  if (call.disableRedirects) {
    DWORD redirects = WINHTTP_DISABLE_REDIRECTS;
    if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &redirects, sizeof redirects)) return out;
  }
  if (!call.headers.empty() &&
      !WinHttpAddRequestHeaders(request.get(), call.headers.c_str(), static_cast<DWORD>(call.headers.size()),
                                WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
    return out;
  }
  out.opened = true;

  // The body is copied because WinHttpSendRequest takes a non-const pointer. An empty body is sent
  // as a null pointer, and n serves as both the optional and the total length.
  std::string body = call.body;
  const auto n = static_cast<DWORD>(body.size());
  out.sent = WinHttpSendRequest(request.get(), nullptr, 0, n == 0 ? nullptr : body.data(), n, n, 0) != FALSE;
  if (!out.sent) return out;
  out.received = WinHttpReceiveResponse(request.get(), nullptr) != FALSE;
  if (!out.received) return out;

  for (;;) {
    DWORD available = 0;
    // The loop stops on a failed query or when zero bytes are reported. chunkSizes keeps the
    // reported counts, which may exceed what a read stores, and only the `read` bytes are
    // appended.
    if (!WinHttpQueryDataAvailable(request.get(), &available) || available < 1) break;
    out.chunkSizes.push_back(available);
    std::string chunk(available, '\0');
    DWORD read = 0;
    if (!WinHttpReadData(request.get(), chunk.data(), available, &read)) {
      out.readFailed = true;
      break;
    }
    out.body.append(chunk.data(), read);
  }

  DWORD length = 0;
  DWORD index = 0;
  // The first query, with no buffer, only learns the size in bytes, including the terminating
  // zero.
  WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr, nullptr, &length, &index);
  std::u16string buffer(length / 2, u'\0');
  // The index is reset because the first call may have changed it.
  index = 0;
  if (WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr, buffer.data(), &length, &index)) {
    // The view stops at the terminating zero, which the buffer holds because its size came from
    // the first query.
    out.rawHeaders = Narrow(std::u16string_view(buffer.c_str()));
  }
  request.reset();
  connection.reset();
  session.reset();
  return out;
}

}  // namespace lantrel::test
