#include "web/web_request.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/com.h"
#include "platform/events.h"
#include "platform/winhttp.h"
#include "web/charset_step.h"
#include "web/cookies.h"
#include "web/regex_matcher.h"
#include "web/text_between.h"
#include "web/text_convert.h"

namespace lantrel {
namespace {

// The failure texts, in code page 936. 706 names the server-credential step.
constexpr char kStatusNoPlatform[] = "700 \xB5\xB1\xC7\xB0\xCF\xB5\xCD\xB3\xB2\xBB\xD6\xA7\xB3\xD6WinHttp\xB7\xFE\xCE\xF1!";
constexpr char kStatusBadUrl[] = "701 \xBD\xE2\xCE\xF6URL\xB5\xD8\xD6\xB7\xCA\xA7\xB0\xDC!";
constexpr char kStatusNoSession[] = "702 \xB4\xB4\xBD\xA8WinHttp\xBB\xE1\xBB\xB0\xCA\xA7\xB0\xDC!";
constexpr char kStatusNoConnection[] = "703 \xB4\xB4\xBD\xA8WinHttp\xC1\xAC\xBD\xD3\xCA\xA7\xB0\xDC!";
constexpr char kStatusNoRequest[] = "704 \xB4\xB4\xBD\xA8WinHttp\xC7\xEB\xC7\xF3\xCA\xA7\xB0\xDC!";
constexpr char kStatusTimeouts[] = "705 \xC9\xE8\xD6\xC3\xB3\xAC\xCA\xB1\xCA\xB1\xBC\xE4\xCA\xA7\xB0\xDC!";
constexpr char kStatusServerCredentials[] = "706 \xC9\xE8\xD6\xC3\xB7\xFE\xCE\xF1\xC6\xF7\xC6\xBE\xD6\xA4\xCA\xA7\xB0\xDC!";
constexpr char kStatusProxyCredentials[] = "707 \xC9\xE8\xD6\xC3\xB4\xFA\xC0\xED\xC6\xBE\xD6\xA4\xCA\xA7\xB0\xDC!";
constexpr char kStatusCookieOption[] = "708 \xBD\xFB\xD6\xB9\xD7\xD4\xB6\xAF\xC9\xE8\xD6\xC3" "Cookies\xCA\xA7\xB0\xDC!";
constexpr char kStatusRedirectOption[] = "709 \xD6\xD8\xB6\xA8\xCF\xF2\xC9\xE8\xD6\xC3\xCA\xA7\xB0\xDC!";
constexpr char kStatusHeaders[] = "710 \xC9\xE8\xD6\xC3\xD0\xAD\xD2\xE9\xCD\xB7\xCA\xA7\xB0\xDC!";
constexpr char kStatusSend[] = "711 \xB7\xA2\xCB\xCD\xC7\xEB\xC7\xF3\xCA\xA7\xB0\xDC!";
constexpr char kStatusNoResponse[] = "712 \xB7\xFE\xCE\xF1\xC6\xF7\xCE\xB4\xCF\xEC\xD3\xA6!";
constexpr char kStatusReadFailed[] = "713 \xB6\xC1\xC8\xA1\xCA\xFD\xBE\xDD\xCA\xA7\xB0\xDC!";

// The default header lines: the key searched for in the block, whether the
// search ignores case, and the line appended when the key is missing.
struct DefaultHeader {
  std::string_view key;
  bool caseInsensitive;
  std::string_view line;
};
constexpr DefaultHeader kDefaultHeaders[] = {
    {"User-Agent: ", true, "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"},
    {"Accept: ", true, "Accept: text/html, application/xhtml+xml, */*\r\n"},
    {"Accept-Encoding: ", true, "Accept-Encoding: gbk, GB2312\r\n"},
    {"Accept-Language: ", true, "Accept-Language: zh-cn\r\n"},
    {"Content-Type:", false, "Content-Type: application/x-www-form-urlencoded\r\n"},
    {"Cache-Control: ", true, "Cache-Control: no-cache\r\n"},
};

constexpr int kDefaultTimeoutMs = 30000;

const Text& In(const Text* text) {
  static const Text kEmpty;
  return text != nullptr ? *text : kEmpty;
}

template <typename T>
void Write(T* variable, T value) {
  if (variable != nullptr) {
    *variable = std::move(value);
  }
}

// The text in UTF-16 through code page 936; c_str() gives the terminating zero.
std::u16string Wide(const Text& text) {
  const ByteSet bytes = TextToWide(text, true);
  std::u16string wide(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < wide.size(); ++i) {
    wide[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return wide;
}

// The code-page-936 text of UTF-16 code units.
Text Narrow(std::u16string_view wide) {
  ByteSet bytes(2 * wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    bytes[2 * i] = static_cast<std::uint8_t>(wide[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(wide[i] >> 8);
  }
  return WideToText(bytes);
}

// A component that WinHttpCrackUrl located inside the url, or nothing when
// the record does not point into it.
std::u16string_view Component(const std::u16string& url, const WCHAR* start, DWORD length) {
  if (start == nullptr || start < url.data() || length == 0) {
    return {};
  }
  const auto offset = static_cast<std::size_t>(start - url.data());
  if (offset > url.size() || length > url.size() - offset) {
    return {};
  }
  return std::u16string_view(url).substr(offset, length);
}

// The time-out of every phase in milliseconds. Seconds whose milliseconds do
// not fit the signed 32-bit argument are held at its largest value (about
// 24.8 days) instead of wrapping round to a negative or short time-out.
int TimeoutMs(int seconds) {
  if (seconds <= 0) {
    return kDefaultTimeoutMs;
  }
  if (seconds > INT_MAX / 1000) {
    return INT_MAX;
  }
  return seconds * 1000;
}

Text HeaderBlock(const Text& extraHeaders, const Text& sendCookies) {
  Text block = extraHeaders.empty() ? Text() : extraHeaders + "\r\n";
  for (const DefaultHeader& row : kDefaultHeaders) {
    if (FindText(block, row.key, 1, row.caseInsensitive) < 1) {
      block += row.line;
    }
  }
  if (FindText(block, "Cookie: ", 1, true) < 1 && !sendCookies.empty()) {
    block = ConcatTexts({block, "Cookie: ", sendCookies, "\r\n"});
  }
  return block;
}

// Reads the whole body. Each read goes straight into the spare room of the
// last block, or into a new block of at least an eighth of the body so far:
// the slack stays small whatever the chunk sizes, and the blocks are joined
// once at the end, so every byte is copied a fixed number of times.
ByteSet ReadBody(HINTERNET request, Text* statusText) {
  constexpr std::size_t kMinBlock = 64 * 1024;
  std::vector<ByteSet> blocks;
  std::size_t total = 0;
  for (;;) {
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request, &available) || available < 1) {
      break;
    }
    if (blocks.empty() || blocks.back().capacity() - blocks.back().size() < available) {
      ByteSet block;
      block.reserve(std::max<std::size_t>({available, kMinBlock, total / 8}));
      blocks.push_back(std::move(block));
    }
    // The chunk buffer: `available` zero bytes at the end of the block.
    ByteSet& block = blocks.back();
    const std::size_t start = block.size();
    block.resize(start + available);
    DWORD read = 0;
    const BOOL ok = WinHttpReadData(request, block.data() + start, available, &read);
    block.resize(start + (ok ? std::min<std::size_t>(read, available) : 0));
    if (!ok) {
      Write(statusText, Text(kStatusReadFailed));
      break;
    }
    total += block.size() - start;
  }
  // One block with little slack is the body as it stands.
  if (blocks.size() == 1 && blocks.front().capacity() - total <= total / 8) {
    return std::move(blocks.front());
  }
  ByteSet body;
  body.reserve(total);
  for (ByteSet& block : blocks) {
    body.insert(body.end(), block.begin(), block.end());
    ByteSet().swap(block);
  }
  return body;
}

// The raw response headers by the two-call size protocol; false when the
// second query fails.
bool QueryRawHeaders(HINTERNET request, Text& headers) {
  DWORD length = 0;
  DWORD index = 0;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr, nullptr, &length, &index);
  ByteSet buffer = BlankByteSet(length);
  index = 0;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr, buffer.empty() ? nullptr : buffer.data(),
                           &length, &index)) {
    return false;
  }
  headers = WideToText(buffer);
  return true;
}

// The working objects that the response side uses; they live for the whole call.
struct ResponseObjects {
  TextArray& headerLines;
  RegexMatcher& matcher;
  Text& declaredCharset;
  ComObjectHolder& stream;
  VariantHolder& bodyVariant;
};

// Everything after the request was sent: waits for the response, reads it and
// writes the outputs. Returns the response text, empty when none arrived.
Text ReadResponse(HINTERNET request, const WebRequestOptions& options, ResponseObjects objects) {
  if (!WinHttpReceiveResponse(request, nullptr)) {
    Write(options.statusText, Text(kStatusNoResponse));
    return {};
  }
  ByteSet body = ReadBody(request, options.statusText);

  Text headers;
  if (!QueryRawHeaders(request, headers)) {
    ProcessEvents();
    return {};
  }
  Write(options.statusText, TextMid(headers, 10, FindText(headers, "\r\n", 10) - 10));
  headers = ReplaceSubtext(headers, "Set-Cookie", "Set-Cookie");
  objects.headerLines = SplitText(headers, "\r\n");
  Write(options.responseHeaders, std::move(headers));

  // The list is built afresh: what the caller's variable held on entry is not
  // part of this response's cookies.
  Text received;
  const std::int64_t lineCount = objects.headerLines.Count();
  for (std::int64_t i = 1; i <= lineCount; ++i) {
    const Text& line = objects.headerLines.At(i);
    if (FindText(line, "Set-Cookie") > 0) {
      const Text value = FindText(line, ";") > 0 ? TextBetween(line, "Set-Cookie:", ";")
                                                 : ReplaceSubtext(line, "Set-Cookie:", "");
      received += TrimBoth(value);
      received += "; ";
    }
    if (CompareText(TextLeft(line, 10), "Location: ") == 0) {
      Write(options.redirectTarget, TextMid(line, 11, TextLength(line) - 10));
    }
    ProcessEvents();
  }
  received = TextLeft(received, TextLength(received) - 2);
  if (options.sendCookies != nullptr) {
    MergeCookies(*options.sendCookies, received);
  }
  Write(options.receivedCookies, std::move(received));

  // The caller's responseBytes, when given, takes the body itself, and the
  // charset step reads it from there: one copy of a large body the fewer.
  const ByteSet* bodyBytes = &body;
  if (options.responseBytes != nullptr) {
    *options.responseBytes = std::move(body);
    bodyBytes = options.responseBytes;
  }
  Text response = ToText(*bodyBytes);
  ConvertResponseCharset(response, *bodyBytes, objects.matcher, objects.declaredCharset, objects.stream,
                         objects.bodyVariant);
  ProcessEvents();
  return response;
}

}  // namespace

Text SendWebRequest(const Text& url, const WebRequestOptions& options) {
  URL_COMPONENTS components{};
  TextArray headerLines;
  RegexMatcher matcher;
  Text declaredCharset;
  ComObjectHolder stream;
  VariantHolder bodyVariant;

  HINTERNET session = nullptr;
  HINTERNET connection = nullptr;
  HINTERNET request = nullptr;
  Text response;

  auto fail = [&](const char* status) { Write(options.statusText, Text(status)); };
  // The credential and option steps end the call at once: the handles are
  // closed and no events are processed.
  auto earlyReturn = [&](const char* status) {
    fail(status);
    WinHttpCloseHandle(request);
    WinHttpCloseHandle(connection);
    WinHttpCloseHandle(session);
    return Text();
  };

  // Each step that opens something ends with one ProcessEvents, whether it
  // failed or everything inside it ran; the nesting makes the innermost come first.
  if (!WinHttpCheckPlatform()) {
    fail(kStatusNoPlatform);
  } else {
    const std::u16string wideUrl = Wide(url);
    components.dwStructSize = sizeof(URL_COMPONENTS);
    components.dwSchemeLength = static_cast<DWORD>(-1);
    components.dwHostNameLength = static_cast<DWORD>(-1);
    components.dwUrlPathLength = static_cast<DWORD>(-1);
    components.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(wideUrl.c_str(), static_cast<DWORD>(wideUrl.size()), 0, &components)) {
      fail(kStatusBadUrl);
    } else {
      const Text host = Narrow(Component(wideUrl, components.lpszHostName, components.dwHostNameLength));
      const std::u16string_view path = Component(wideUrl, components.lpszUrlPath, components.dwUrlPathLength);
      std::u16string objectName;
      if (path.empty()) {
        objectName.assign(1, u'/');
      } else {
        objectName.assign(path);
        objectName.append(Component(wideUrl, components.lpszExtraInfo, components.dwExtraInfoLength));
      }
      const INTERNET_PORT port = components.nPort;
      const bool secure = components.nScheme == INTERNET_SCHEME_HTTPS;

      const Text& proxyAddress = In(options.proxyAddress);
      const DWORD accessType = proxyAddress.empty() ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_NAMED_PROXY;
      const std::u16string proxyName =
          proxyAddress.empty() ? std::u16string() : Wide(secure ? proxyAddress : "http=" + proxyAddress);
      session = WinHttpOpen(nullptr, accessType, proxyName.c_str(), nullptr, 0);
      if (session == nullptr) {
        fail(kStatusNoSession);
      } else {
        connection = WinHttpConnect(session, Wide(host).c_str(), port, 0);
        if (connection == nullptr) {
          fail(kStatusNoConnection);
        } else {
          static constexpr const char* kVerbs[] = {"GET", "POST", "HEAD", "PUT"};
          const Text verb = options.method >= 0 && options.method <= 3 ? kVerbs[options.method] : "GET";
          request = WinHttpOpenRequest(connection, Wide(verb).c_str(), objectName.c_str(), nullptr, nullptr, nullptr,
                                       secure ? WINHTTP_FLAG_SECURE : 0);
          if (request == nullptr) {
            fail(kStatusNoRequest);
          } else {
            const int timeout = TimeoutMs(options.timeoutSeconds);
            if (!WinHttpSetTimeouts(request, timeout, timeout, timeout, timeout)) {
              fail(kStatusTimeouts);
            } else {
              const Text& serverUser = In(options.serverUser);
              const Text& serverPassword = In(options.serverPassword);
              if (!serverUser.empty() && !serverPassword.empty() &&
                  !WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_SERVER, WINHTTP_AUTH_SCHEME_BASIC,
                                         Wide(serverUser).c_str(), Wide(serverPassword).c_str(), nullptr)) {
                return earlyReturn(kStatusServerCredentials);
              }
              const Text& proxyUser = In(options.proxyUser);
              const Text& proxyPassword = In(options.proxyPassword);
              if (!proxyUser.empty() && !proxyPassword.empty() &&
                  !WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_PROXY, WINHTTP_AUTH_SCHEME_BASIC,
                                         Wide(proxyUser).c_str(), Wide(proxyPassword).c_str(), nullptr)) {
                return earlyReturn(kStatusProxyCredentials);
              }
              // WinHTTP's own cookie handling stays off in both cases: the only
              // cookies that go out are the caller's, in the Cookie line below.
              DWORD disableCookies = WINHTTP_DISABLE_COOKIES;
              if (!WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &disableCookies, sizeof disableCookies)) {
                return earlyReturn(kStatusCookieOption);
              }
              if (options.disableRedirects) {
                DWORD disableRedirects = WINHTTP_DISABLE_REDIRECTS;
                if (!WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &disableRedirects,
                                      sizeof disableRedirects)) {
                  return earlyReturn(kStatusRedirectOption);
                }
              }

              const std::u16string block = Wide(HeaderBlock(In(options.extraHeaders), In(options.sendCookies)));
              if (!WinHttpAddRequestHeaders(request, block.c_str(), static_cast<DWORD>(block.size()),
                                            WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
                fail(kStatusHeaders);
              } else {
                ByteSet body = ToByteSet(In(options.requestBody));
                const auto n = static_cast<DWORD>(body.size());
                if (!WinHttpSendRequest(request, nullptr, 0, body.empty() ? nullptr : body.data(), n, n, 0)) {
                  fail(kStatusSend);
                } else {
                  response = ReadResponse(request, options,
                                          ResponseObjects{headerLines, matcher, declaredCharset, stream, bodyVariant});
                  ProcessEvents();  // the reception
                }
                ProcessEvents();  // the sending
              }
              ProcessEvents();  // the header block
            }
            ProcessEvents();  // the time-outs
          }
          ProcessEvents();  // the request
        }
        ProcessEvents();  // the connection
      }
      ProcessEvents();  // the session
    }
    ProcessEvents();  // the url split
  }

  WinHttpCloseHandle(request);
  WinHttpCloseHandle(connection);
  WinHttpCloseHandle(session);
  return response;
}

}  // namespace lantrel
