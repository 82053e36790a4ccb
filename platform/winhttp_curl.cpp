// The WinHTTP calls on libcurl. One request is one libcurl multi handle with
// one easy handle per hop (redirects are followed here, not by libcurl, so
// that each hop's method, credentials and scheme follow WinHTTP's rules).
// The calls pump the multi handle only as far as each WinHTTP call reaches:
// WinHttpSendRequest until the request is out, WinHttpReceiveResponse until
// the final response's headers are in, WinHttpQueryDataAvailable and
// WinHttpReadData until some body bytes are in. Body bytes wait in a small
// buffer; when it is full the transfer is paused, so a large body never
// piles up here.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/utf8_text.h"
#include "platform/winhttp.h"
#include "platform/winhttp_testing.h"

namespace lantrel {
namespace {

using Clock = std::chrono::steady_clock;

// Request flags that are understood; any other flag makes WinHttpOpenRequest fail rather than be ignored.
constexpr DWORD kKnownRequestFlags = WINHTTP_FLAG_SECURE;
constexpr DWORD kKnownDisableFeatures = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS;
constexpr int kMaxRedirects = 10;
// WinHTTP's time-outs before WinHttpSetTimeouts: resolve none, connect 60 s, send 30 s, receive 30 s.
constexpr int kDefaultResolveMs = 0;
constexpr int kDefaultConnectMs = 60000;
constexpr int kDefaultSendMs = 30000;
constexpr int kDefaultReceiveMs = 30000;
// Body bytes held here before the transfer is paused, and libcurl's receive buffer.
constexpr std::size_t kPauseThreshold = 512 * 1024;
constexpr long kCurlBufferSize = 256 * 1024;

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlFree {
  void operator()(char* text) const { curl_free(text); }
};
using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;
using MultiPtr = std::unique_ptr<CURLM, MultiDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;
using UrlPtr = std::unique_ptr<CURLU, UrlDeleter>;
using CurlString = std::unique_ptr<char, CurlFree>;

// ---- text helpers ----

std::u16string_view WideView(LPCWSTR text) {
  return text == nullptr ? std::u16string_view() : std::u16string_view(text);
}

// A UTF-16 argument with a length in characters, where (DWORD)-1 means "up to the terminating zero".
std::u16string_view WideView(LPCWSTR text, DWORD length) {
  if (text == nullptr) return {};
  if (length == static_cast<DWORD>(-1)) return std::u16string_view(text);
  return std::u16string_view(text, length);
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char16_t x, char16_t y) { return AsciiLower(x) == AsciiLower(y); });
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool IsTokenChar(char16_t c) {
  if (c <= 0x20 || c >= 0x7F) return false;
  return std::u16string_view(u"()<>@,;:\\\"/[]?={}").find(c) == std::u16string_view::npos;
}

bool IsToken(std::u16string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), IsTokenChar); }

void AppendPercent(std::string& out, unsigned char b) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += '%';
  out += kDigits[b >> 4];
  out += kDigits[b & 0xF];
}

// Bytes that may not stand as they are in a request target: controls, the blank, DEL, every non-ASCII byte and
// the signs that are unsafe in a url. "%" stays, so that an escape the caller wrote goes out unchanged.
bool IsUnsafeByte(unsigned char b, bool escapeHash) {
  if (b <= 0x20 || b >= 0x7F) return true;
  if (b == '#') return escapeHash;
  return std::string_view("\"<>\\^`{|}").find(static_cast<char>(b)) != std::string_view::npos;
}

std::string EscapeBytes(std::string_view bytes, bool escapeHash) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (IsUnsafeByte(b, escapeHash)) {
      AppendPercent(out, b);
    } else {
      out += c;
    }
  }
  return out;
}

// The object name as it goes into the request line: non-ASCII characters as their UTF-8 bytes, every unsafe
// byte (the "#" of a fragment included, which would otherwise end the target) percent-escaped, and a leading
// "/" when the name lacks one. Nothing a caller writes can end the request line or start a header line.
std::string EscapeObjectName(std::u16string_view name) {
  std::string target = EscapeBytes(Utf16ToUtf8(name), /*escapeHash=*/true);
  if (target.empty() || target.front() != '/') target.insert(target.begin(), '/');
  return target;
}

// ---- handles ----

enum class Kind { kSession, kConnection, kRequest };

struct Handle {
  explicit Handle(Kind k) : kind(k) {}
  virtual ~Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  const Kind kind;
};

struct ProxyEntry {
  std::string forScheme;  // "http", "https", or "" for every scheme
  std::string hostPort;   // "host:port"
};

struct Session : Handle {
  Session() : Handle(Kind::kSession) {}
  std::string agent;
  std::vector<ProxyEntry> proxies;  // empty: no proxy
};

struct Connection : Handle {
  Connection() : Handle(Kind::kConnection) {}
  std::shared_ptr<Session> session;
  std::string host;  // UTF-8, as it goes into the url
  INTERNET_PORT port = 0;
};

struct Credentials {
  bool set = false;
  std::string user, password;
};

struct Header {
  std::string name, value;  // code page 936 bytes
};

struct Request : Handle {
  Request() : Handle(Kind::kRequest) {}
  ~Request() override { EndTransfer(); }

  // Set-up.
  std::shared_ptr<Connection> connection;
  std::string verb;
  std::string target;
  std::string referrer;
  bool secure = false;
  std::vector<Header> headers;
  int resolveMs = kDefaultResolveMs, connectMs = kDefaultConnectMs, sendMs = kDefaultSendMs,
      receiveMs = kDefaultReceiveMs;
  Credentials server, proxy;
  bool cookiesDisabled = false, redirectsDisabled = false;
  std::string body;

  // The hop in flight.
  MultiPtr multi;
  EasyPtr easy;
  SlistPtr headerList, resolveList, connectToList;
  std::string url, originScheme, originHost, originPort;
  std::string hopVerb;
  bool hopHasBody = false, hopSendsServerCredentials = true;
  int redirects = 0;
  bool sent = false;              // WinHttpSendRequest has succeeded
  bool connected = false;         // libcurl has the connection and starts the request
  bool requestOut = false;        // the request, body included, has gone out
  bool responseStarted = false;   // a response byte has arrived
  bool headersComplete = false;   // the blank line after a final (non-1xx) status line has arrived
  bool responseReceived = false;  // WinHttpReceiveResponse has succeeded
  bool transferDone = false;
  CURLcode result = CURLE_OK;
  int status = 0;
  std::string headerBytes;  // the current response's status and header lines, each ending CRLF
  std::u16string rawHeaders;
  std::string pending;  // body bytes received and not yet read
  std::size_t pendingOffset = 0;
  bool paused = false;
  Clock::time_point lastActivity = Clock::now();
  curl_off_t lastUpload = 0;

  std::size_t Available() const { return pending.size() - pendingOffset; }

  void EndTransfer() {
    if (multi && easy) curl_multi_remove_handle(multi.get(), easy.get());
    easy.reset();
    headerList.reset();
    resolveList.reset();
    connectToList.reset();
  }
};

class Registry {
 public:
  HINTERNET Add(std::shared_ptr<Handle> handle) {
    std::lock_guard lock(mutex_);
    HINTERNET key = handle.get();
    handles_.emplace(key, std::move(handle));
    return key;
  }

  template <typename T>
  std::shared_ptr<T> Find(HINTERNET key, Kind kind) {
    std::lock_guard lock(mutex_);
    const auto it = handles_.find(key);
    if (it == handles_.end() || it->second->kind != kind) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

  // Takes the handle out; its object ends when the last child that holds it is closed too.
  std::shared_ptr<Handle> Remove(HINTERNET key) {
    std::lock_guard lock(mutex_);
    const auto it = handles_.find(key);
    if (it == handles_.end()) return nullptr;
    auto handle = std::move(it->second);
    handles_.erase(it);
    return handle;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<HINTERNET, std::shared_ptr<Handle>> handles_;
};

// ---- url splitting ----

struct UrlParts {
  std::size_t schemePos = 0, schemeLen = 0;
  int scheme = 0;
  std::size_t userPos = 0, userLen = 0, passwordPos = 0, passwordLen = 0;
  std::size_t hostPos = 0, hostLen = 0;
  INTERNET_PORT port = 0;
  std::size_t pathPos = 0, pathLen = 0, extraPos = 0, extraLen = 0;
};

std::optional<UrlParts> SplitUrl(std::u16string_view url) {
  UrlParts parts;
  const auto sep = url.find(u"://");
  if (sep == std::u16string_view::npos || sep == 0) return std::nullopt;
  parts.schemeLen = sep;
  const auto scheme = url.substr(0, sep);
  if (EqualsNoCase(scheme, u"http")) {
    parts.scheme = INTERNET_SCHEME_HTTP;
    parts.port = INTERNET_DEFAULT_HTTP_PORT;
  } else if (EqualsNoCase(scheme, u"https")) {
    parts.scheme = INTERNET_SCHEME_HTTPS;
    parts.port = INTERNET_DEFAULT_HTTPS_PORT;
  } else {
    return std::nullopt;
  }
  const std::size_t authorityPos = sep + 3;
  std::size_t authorityEnd = url.find_first_of(u"/?#", authorityPos);
  if (authorityEnd == std::u16string_view::npos) authorityEnd = url.size();
  std::size_t hostPos = authorityPos;
  const auto at = url.substr(authorityPos, authorityEnd - authorityPos).rfind(u'@');
  if (at != std::u16string_view::npos) {
    const std::size_t userInfoEnd = authorityPos + at;
    const auto colon = url.substr(authorityPos, at).find(u':');
    parts.userPos = authorityPos;
    if (colon == std::u16string_view::npos) {
      parts.userLen = at;
      parts.passwordPos = userInfoEnd;
    } else {
      parts.userLen = colon;
      parts.passwordPos = authorityPos + colon + 1;
      parts.passwordLen = userInfoEnd - parts.passwordPos;
    }
    hostPos = userInfoEnd + 1;
  }
  // The port follows the last ":" after a bracketed IPv6 address, if any.
  const auto hostPort = url.substr(hostPos, authorityEnd - hostPos);
  std::size_t portColon = std::u16string_view::npos;
  if (!hostPort.empty() && hostPort.front() == u'[') {
    const auto close = hostPort.find(u']');
    if (close == std::u16string_view::npos) return std::nullopt;
    if (close + 1 < hostPort.size()) {
      if (hostPort[close + 1] != u':') return std::nullopt;
      portColon = close + 1;
    }
  } else {
    portColon = hostPort.rfind(u':');
  }
  parts.hostPos = hostPos;
  parts.hostLen = portColon == std::u16string_view::npos ? hostPort.size() : portColon;
  if (parts.hostLen == 0) return std::nullopt;
  if (portColon != std::u16string_view::npos) {
    const auto digits = hostPort.substr(portColon + 1);
    if (!digits.empty()) {
      if (digits.size() > 5) return std::nullopt;
      unsigned value = 0;
      for (char16_t c : digits) {
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - u'0');
      }
      if (value == 0 || value > 65535) return std::nullopt;
      parts.port = static_cast<INTERNET_PORT>(value);
    }
  }
  const auto extra = url.find_first_of(u"?#", authorityEnd);
  parts.pathPos = authorityEnd;
  parts.pathLen = (extra == std::u16string_view::npos ? url.size() : extra) - authorityEnd;
  parts.extraPos = extra == std::u16string_view::npos ? url.size() : extra;
  parts.extraLen = url.size() - parts.extraPos;
  return parts;
}

// Hands one component out as WinHTTP does: a null pointer with a non-zero length asks for a pointer into the url
// and the length in characters; a buffer with its size (terminator included) asks for a copy; a length of 0 leaves
// the component out. False when a buffer is too small.
bool GiveComponent(LPCWSTR url, std::size_t pos, std::size_t len, WCHAR*& pointer, DWORD& length) {
  if (length == 0) return true;
  if (pointer == nullptr) {
    pointer = const_cast<WCHAR*>(url + pos);
    length = static_cast<DWORD>(len);
    return true;
  }
  if (length <= len) {
    length = static_cast<DWORD>(len + 1);
    return false;
  }
  std::copy_n(url + pos, len, pointer);
  pointer[len] = u'\0';
  length = static_cast<DWORD>(len);
  return true;
}

// ---- proxies ----

bool IsHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
}

// "host", "host:port", "[v6]:port"; the port defaults to 80.
std::optional<std::string> ProxyHostPort(std::string_view text) {
  std::string_view host = text, port;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = text.substr(0, close + 1);
    if (close + 1 < text.size()) {
      if (text[close + 1] != ':') return std::nullopt;
      port = text.substr(close + 2);
    }
    const auto inside = host.substr(1, host.size() - 2);
    if (inside.empty() || !std::all_of(inside.begin(), inside.end(), [](char c) {
          return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
        })) {
      return std::nullopt;
    }
  } else {
    const auto colon = text.find(':');
    if (colon != std::string_view::npos) {
      host = text.substr(0, colon);
      port = text.substr(colon + 1);
    }
    if (host.empty() || !std::all_of(host.begin(), host.end(), IsHostChar)) return std::nullopt;
  }
  unsigned value = 80;
  if (text.ends_with(':')) return std::nullopt;
  if (!port.empty()) {
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    value = static_cast<unsigned>(std::stoul(std::string(port)));
    if (value == 0 || value > 65535) return std::nullopt;
  }
  return std::string(host) + ":" + std::to_string(value);
}

// WinHTTP's proxy list: entries separated by ";" or blanks, each "[<scheme>=][http://]<host>[:<port>]", the scheme
// http or https. Entries for other schemes are passed over. Nullopt when the list is malformed or names no proxy.
std::optional<std::vector<ProxyEntry>> ParseProxyList(std::u16string_view wide) {
  if (!std::all_of(wide.begin(), wide.end(), [](char16_t c) { return c < 0x80; })) return std::nullopt;
  const std::string list = Utf16ToUtf8(wide);
  std::vector<ProxyEntry> entries;
  std::size_t pos = 0;
  while (pos < list.size()) {
    const auto end = std::min(list.find_first_of("; \t\r\n", pos), list.size());
    std::string_view entry(list.data() + pos, end - pos);
    pos = end + 1;
    if (entry.empty()) continue;
    std::string forScheme;
    const auto equals = entry.find('=');
    if (equals != std::string_view::npos) {
      forScheme = std::string(entry.substr(0, equals));
      std::transform(forScheme.begin(), forScheme.end(), forScheme.begin(), [](char c) { return AsciiLower(c); });
      entry.remove_prefix(equals + 1);
    }
    if (entry.size() >= 7 && EqualsNoCase(entry.substr(0, 7), "http://")) entry.remove_prefix(7);
    const auto hostPort = ProxyHostPort(entry);
    if (!hostPort) return std::nullopt;
    if (!forScheme.empty() && forScheme != "http" && forScheme != "https") continue;
    entries.push_back({forScheme, *hostPort});
  }
  if (entries.empty()) return std::nullopt;
  return entries;
}

// The proxy for a request of that scheme: an entry for the scheme, else one for every scheme, else none ("").
std::string ChooseProxy(const std::vector<ProxyEntry>& proxies, bool secure) {
  const std::string scheme = secure ? "https" : "http";
  for (const auto& entry : proxies) {
    if (entry.forScheme == scheme) return entry.hostPort;
  }
  for (const auto& entry : proxies) {
    if (entry.forScheme.empty()) return entry.hostPort;
  }
  return {};
}

// ---- header block ----

// Splits a header block into lines. Any line break ends a line (CRLF, or a lone CR or LF), so no line can carry a
// break into the request. Nullopt when a line is not "name: value" with a token name or holds a zero character.
std::optional<std::vector<std::pair<std::u16string_view, std::u16string_view>>> SplitHeaderBlock(
    std::u16string_view block) {
  std::vector<std::pair<std::u16string_view, std::u16string_view>> lines;
  std::size_t pos = 0;
  while (pos <= block.size()) {
    auto end = block.find_first_of(u"\r\n", pos);
    if (end == std::u16string_view::npos) end = block.size();
    const auto line = block.substr(pos, end - pos);
    pos = end + ((end + 1 < block.size() && block[end] == u'\r' && block[end + 1] == u'\n') ? 2 : 1);
    if (line.empty()) continue;
    if (line.find(u'\0') != std::u16string_view::npos) return std::nullopt;
    const auto colon = line.find(u':');
    if (colon == std::u16string_view::npos) return std::nullopt;
    auto name = line.substr(0, colon);
    while (!name.empty() && (name.back() == u' ' || name.back() == u'\t')) name.remove_suffix(1);
    if (!IsToken(name)) return std::nullopt;
    auto value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == u' ' || value.front() == u'\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == u' ' || value.back() == u'\t')) value.remove_suffix(1);
    lines.emplace_back(name, value);
  }
  return lines;
}

// ADD appends a line; REPLACE changes the value of the first line of that name (removing it for an empty value)
// and drops any further lines of the name; REPLACE with ADD adds the line when there is none yet.
bool ApplyHeaders(std::vector<Header>& headers, std::u16string_view block, DWORD modifiers) {
  const bool add = (modifiers & WINHTTP_ADDREQ_FLAG_ADD) != 0;
  const bool replace = (modifiers & WINHTTP_ADDREQ_FLAG_REPLACE) != 0;
  if ((modifiers & ~(WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) != 0 || (!add && !replace)) {
    return false;
  }
  const auto lines = SplitHeaderBlock(block);
  if (!lines) return false;
  for (const auto& [wideName, wideValue] : *lines) {
    std::string name = Utf16ToGbk(wideName), value = Utf16ToGbk(wideValue);
    if (!replace) {
      headers.push_back({std::move(name), std::move(value)});
      continue;
    }
    const auto same = [&](const Header& h) { return EqualsNoCase(h.name, name); };
    const auto first = std::find_if(headers.begin(), headers.end(), same);
    if (first == headers.end()) {
      if (!add) return false;
      if (!value.empty()) headers.push_back({std::move(name), std::move(value)});
      continue;
    }
    const auto index = static_cast<std::size_t>(first - headers.begin());
    headers.erase(std::remove_if(first + 1, headers.end(), same), headers.end());
    if (value.empty()) {
      headers.erase(headers.begin() + static_cast<std::ptrdiff_t>(index));
    } else {
      headers[index].value = std::move(value);
    }
  }
  return true;
}

bool HasHeader(const std::vector<Header>& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const Header& h) { return EqualsNoCase(h.name, name); });
}

// ---- libcurl callbacks ----

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& r = *static_cast<Request*>(user);
  const std::size_t bytes = size * count;
  r.lastActivity = Clock::now();
  r.responseStarted = true;
  if (r.headersComplete) return bytes;  // trailers of a chunked body
  std::string_view line(data, bytes);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.empty()) {
    if (r.status >= 200) {
      r.headersComplete = true;
    } else {
      r.headerBytes.clear();  // an interim 1xx response: the real one follows
    }
    return bytes;
  }
  if (line.starts_with("HTTP/") && (r.headerBytes.empty() || r.status == 0)) {
    r.headerBytes.clear();
    const auto blank = line.find(' ');
    r.status = blank == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(blank + 1, 3)).c_str());
  }
  r.headerBytes.append(line);
  r.headerBytes.append("\r\n");
  return bytes;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& r = *static_cast<Request*>(user);
  const std::size_t bytes = size * count;
  if (r.Available() >= kPauseThreshold) {
    r.paused = true;
    return CURL_WRITEFUNC_PAUSE;  // libcurl keeps these bytes and hands them over again when resumed
  }
  if (r.pendingOffset == r.pending.size()) {
    r.pending.clear();
    r.pendingOffset = 0;
  }
  r.pending.append(data, bytes);
  r.lastActivity = Clock::now();
  return bytes;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
  auto& r = *static_cast<Request*>(user);
  if (uploaded != r.lastUpload) {
    r.lastUpload = uploaded;
    r.lastActivity = Clock::now();
  }
  return 0;
}

// ---- transfers ----

long ConnectTimeoutMs(const Request& r) {
  // libcurl's connect time-out covers name resolution and connecting; 0 or -1 is no limit in WinHTTP.
  const auto limit = [](int ms) { return ms > 0 ? static_cast<long>(ms) : 0L; };
  const long resolve = limit(r.resolveMs), connect = limit(r.connectMs);
  if (resolve == 0 && connect == 0) return std::numeric_limits<int>::max();
  if (resolve == 0 || connect == 0) return std::max(resolve, connect);
  return resolve + connect;
}

bool StartHop(Request& r) {
  r.EndTransfer();
  r.connected = r.requestOut = r.responseStarted = r.headersComplete = r.transferDone = false;
  r.paused = false;
  r.result = CURLE_OK;
  r.status = 0;
  r.headerBytes.clear();
  r.pending.clear();
  r.pendingOffset = 0;
  r.lastUpload = 0;
  r.lastActivity = Clock::now();

  EasyPtr easy(curl_easy_init());
  if (!easy) return false;
  CURL* e = easy.get();
  const Session& session = *r.connection->session;
  curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kCurlBufferSize);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, ConnectTimeoutMs(r));
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &r);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &r);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &r);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);

  // An empty proxy string keeps libcurl from taking one from http_proxy / https_proxy in the environment.
  const bool hopSecure = r.url.starts_with("https:");
  const std::string hopProxy = ChooseProxy(session.proxies, hopSecure);
  curl_easy_setopt(e, CURLOPT_PROXY, hopProxy.empty() ? "" : ("http://" + hopProxy).c_str());
  if (!hopProxy.empty()) {
    // The named proxy serves every host: an empty list keeps libcurl from taking one from no_proxy.
    curl_easy_setopt(e, CURLOPT_NOPROXY, "");
    curl_easy_setopt(e, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (r.proxy.set) {
      curl_easy_setopt(e, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
      curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, r.proxy.user.c_str());
      curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, r.proxy.password.c_str());
    }
  }
  if (r.server.set && r.hopSendsServerCredentials) {
    // Basic alone: libcurl then sends it with the first request instead of waiting for a challenge.
    curl_easy_setopt(e, CURLOPT_HTTPAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
    curl_easy_setopt(e, CURLOPT_USERNAME, r.server.user.c_str());
    curl_easy_setopt(e, CURLOPT_PASSWORD, r.server.password.c_str());
  }
  if (!r.cookiesDisabled) curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");  // cookies carried across this request's hops
  if (!session.agent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, session.agent.c_str());
  if (!r.referrer.empty()) curl_easy_setopt(e, CURLOPT_REFERER, r.referrer.c_str());

  // A body goes out with any verb, with its Content-Length. (libcurl's own HEAD mode would drop the body, so a
  // HEAD is sent as a custom verb and its transfer ends with the response headers; see ReceiveResponse.)
  if (r.hopHasBody || r.hopVerb == "POST" || r.hopVerb == "PUT") {
    const std::string_view body = r.hopHasBody ? std::string_view(r.body) : std::string_view();
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.empty() ? "" : body.data());
  } else {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.hopVerb.c_str());

  // The caller's header lines, and empty lines that keep libcurl from adding what WinHTTP would not send.
  curl_slist* list = nullptr;
  const auto append = [&](const std::string& line) {
    if (curl_slist* grown = curl_slist_append(list, line.c_str())) list = grown;
  };
  for (const auto& h : r.headers) append(h.name + ": " + h.value);
  if (!HasHeader(r.headers, "Accept")) append("Accept:");
  if (!HasHeader(r.headers, "Expect")) append("Expect:");
  if (!HasHeader(r.headers, "Content-Type")) append("Content-Type:");
  if (!hopProxy.empty() && !HasHeader(r.headers, "Proxy-Connection")) append("Proxy-Connection:");
  r.headerList.reset(list);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);

  curl_slist* resolve = nullptr;
  for (const auto& entry : testing::detail::WinHttpTestResolveEntries()) {
    if (curl_slist* grown = curl_slist_append(resolve, entry.c_str())) resolve = grown;
  }
  r.resolveList.reset(resolve);
  if (resolve != nullptr) curl_easy_setopt(e, CURLOPT_RESOLVE, resolve);
  curl_slist* connectTo = nullptr;
  for (const auto& entry : testing::detail::WinHttpTestConnectToEntries()) {
    if (curl_slist* grown = curl_slist_append(connectTo, entry.c_str())) connectTo = grown;
  }
  r.connectToList.reset(connectTo);
  if (connectTo != nullptr) curl_easy_setopt(e, CURLOPT_CONNECT_TO, connectTo);
  const std::string caFile = testing::detail::WinHttpTestCaFile();
  if (!caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, caFile.c_str());

  if (!r.multi) r.multi.reset(curl_multi_init());
  if (!r.multi || curl_multi_add_handle(r.multi.get(), e) != CURLM_OK) return false;
  r.easy = std::move(easy);
  return true;
}

void Abort(Request& r, CURLcode why) {
  r.EndTransfer();
  r.transferDone = true;
  r.result = why;
}

// Drives the transfer until `stop` holds or the transfer ends. Once connected, a wait longer than the send
// time-out (while the request goes out) or the receive time-out (afterwards) without any byte moving ends the
// transfer as timed out. Returns stop().
template <typename Stop>
bool Pump(Request& r, Stop stop) {
  if (r.paused && r.easy) {
    r.paused = false;
    curl_easy_pause(r.easy.get(), CURLPAUSE_CONT);
  }
  r.lastActivity = Clock::now();
  for (;;) {
    if (stop() || r.transferDone) return stop();
    int running = 0;
    curl_multi_perform(r.multi.get(), &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(r.multi.get(), &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == r.easy.get()) {
        r.transferDone = true;
        r.result = message->data.result;
      }
    }
    if (!r.connected) {
      curl_off_t pretransfer = 0;
      curl_easy_getinfo(r.easy.get(), CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
      if (pretransfer > 0) {
        r.connected = true;
        r.lastActivity = Clock::now();
      }
    }
    if (r.connected && !r.requestOut) {
      curl_off_t uploaded = 0;
      curl_easy_getinfo(r.easy.get(), CURLINFO_SIZE_UPLOAD_T, &uploaded);
      r.requestOut = !r.hopHasBody || uploaded >= static_cast<curl_off_t>(r.body.size());
    }
    if (stop() || r.transferDone) return stop();
    if (r.paused) return stop();  // nothing more can arrive until the buffered bytes are read
    int waitMs = 100;
    if (r.connected) {
      const int limit = r.requestOut ? r.receiveMs : r.sendMs;
      if (limit > 0) {
        const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - r.lastActivity);
        if (idle.count() >= limit) {
          Abort(r, CURLE_OPERATION_TIMEDOUT);
          return stop();
        }
        waitMs = static_cast<int>(std::min<long long>(waitMs, limit - idle.count()));
      }
    }
    curl_multi_poll(r.multi.get(), nullptr, 0, waitMs, nullptr);
  }
}

std::optional<std::string> HeaderValue(std::string_view headerBytes, std::string_view name) {
  std::size_t pos = headerBytes.find("\r\n");  // skip the status line
  while (pos != std::string_view::npos && pos + 2 < headerBytes.size()) {
    const std::size_t start = pos + 2;
    pos = headerBytes.find("\r\n", start);
    const auto line = headerBytes.substr(start, (pos == std::string_view::npos ? headerBytes.size() : pos) - start);
    const auto colon = line.find(':');
    if (colon != std::string_view::npos && EqualsNoCase(TrimBlanks(line.substr(0, colon)), name)) {
      return std::string(TrimBlanks(line.substr(colon + 1)));
    }
  }
  return std::nullopt;
}

std::string UrlPart(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0) != CURLUE_OK) return {};
  CurlString owned(text);
  return std::string(text);
}

enum class RedirectStep { kNone, kFollow, kTooMany };

// Whether the response just received redirects, and if so sets up the next hop: 301, 302, 303, 307 and 308 with a
// usable Location are followed, never from https to http; POST becomes GET on 301, 302 and 303 (any verb but HEAD
// on 303), dropping the body; server credentials go only to the origin they were given for.
RedirectStep NextHop(Request& r) {
  if (r.redirectsDisabled) return RedirectStep::kNone;
  if (r.status != 301 && r.status != 302 && r.status != 303 && r.status != 307 && r.status != 308) {
    return RedirectStep::kNone;
  }
  const auto location = HeaderValue(r.headerBytes, "Location");
  if (!location || location->empty()) return RedirectStep::kNone;
  UrlPtr url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, r.url.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK) {
    return RedirectStep::kNone;
  }
  // A Location's own "#" starts its fragment, which is not sent; everything else unsafe is escaped.
  const std::string escaped = EscapeBytes(*location, /*escapeHash=*/false);
  if (curl_url_set(url.get(), CURLUPART_URL, escaped.c_str(), 0) != CURLUE_OK) return RedirectStep::kNone;
  const std::string scheme = UrlPart(url.get(), CURLUPART_SCHEME);
  if (scheme != "http" && scheme != "https") return RedirectStep::kNone;
  if (r.url.starts_with("https:") && scheme == "http") return RedirectStep::kNone;
  // User information in a Location is not taken, as it is not from the url a caller gives.
  curl_url_set(url.get(), CURLUPART_USER, nullptr, 0);
  curl_url_set(url.get(), CURLUPART_PASSWORD, nullptr, 0);
  curl_url_set(url.get(), CURLUPART_FRAGMENT, nullptr, 0);
  const std::string next = UrlPart(url.get(), CURLUPART_URL);
  if (next.empty()) return RedirectStep::kNone;
  if (r.redirects >= kMaxRedirects) return RedirectStep::kTooMany;
  ++r.redirects;
  const bool toGet = ((r.status == 301 || r.status == 302) && r.hopVerb == "POST") ||
                     (r.status == 303 && r.hopVerb != "HEAD" && r.hopVerb != "GET");
  if (toGet) {
    r.hopVerb = "GET";
    r.hopHasBody = false;
  }
  r.hopSendsServerCredentials = scheme == r.originScheme && UrlPart(url.get(), CURLUPART_HOST) == r.originHost &&
                                UrlPart(url.get(), CURLUPART_PORT) == r.originPort;
  r.url = next;
  return RedirectStep::kFollow;
}

class CurlApi final : public WinHttpApi {
 public:
  CurlApi() { curl_global_init(CURL_GLOBAL_DEFAULT); }

  BOOL CheckPlatform() override { return TRUE; }

  BOOL CrackUrl(LPCWSTR url, DWORD urlLength, DWORD, URL_COMPONENTS* c) override {
    if (url == nullptr || c == nullptr || c->dwStructSize != sizeof(URL_COMPONENTS)) return FALSE;
    const std::u16string_view text = urlLength == 0 ? std::u16string_view(url) : std::u16string_view(url, urlLength);
    const auto parts = SplitUrl(text);
    if (!parts) return FALSE;
    c->nScheme = parts->scheme;
    c->nPort = parts->port;
    bool ok = GiveComponent(url, parts->schemePos, parts->schemeLen, c->lpszScheme, c->dwSchemeLength);
    ok = GiveComponent(url, parts->hostPos, parts->hostLen, c->lpszHostName, c->dwHostNameLength) && ok;
    ok = GiveComponent(url, parts->userPos, parts->userLen, c->lpszUserName, c->dwUserNameLength) && ok;
    ok = GiveComponent(url, parts->passwordPos, parts->passwordLen, c->lpszPassword, c->dwPasswordLength) && ok;
    ok = GiveComponent(url, parts->pathPos, parts->pathLen, c->lpszUrlPath, c->dwUrlPathLength) && ok;
    ok = GiveComponent(url, parts->extraPos, parts->extraLen, c->lpszExtraInfo, c->dwExtraInfoLength) && ok;
    return ok ? TRUE : FALSE;
  }

  HINTERNET Open(LPCWSTR agent, DWORD accessType, LPCWSTR proxyName, LPCWSTR, DWORD flags) override {
    if (flags != 0) return nullptr;  // asynchronous mode is not offered
    auto session = std::make_shared<Session>();
    session->agent = Utf16ToGbk(WideView(agent));
    if (session->agent.find_first_of("\r\n") != std::string::npos) return nullptr;
    if (accessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
      auto proxies = ParseProxyList(WideView(proxyName));
      if (!proxies) return nullptr;
      session->proxies = std::move(*proxies);
    } else if (accessType != WINHTTP_ACCESS_TYPE_NO_PROXY) {
      return nullptr;
    }
    return registry_.Add(std::move(session));
  }

  HINTERNET Connect(HINTERNET sessionHandle, LPCWSTR serverName, INTERNET_PORT port, DWORD) override {
    auto session = registry_.Find<Session>(sessionHandle, Kind::kSession);
    const auto name = WideView(serverName);
    if (!session || name.empty()) return nullptr;
    auto connection = std::make_shared<Connection>();
    connection->session = std::move(session);
    connection->host = Utf16ToUtf8(name);
    connection->port = port;
    return registry_.Add(std::move(connection));
  }

  HINTERNET OpenRequest(HINTERNET connectionHandle, LPCWSTR verb, LPCWSTR objectName, LPCWSTR version, LPCWSTR referrer,
                        LPCWSTR* acceptTypes, DWORD flags) override {
    auto connection = registry_.Find<Connection>(connectionHandle, Kind::kConnection);
    if (!connection || (flags & ~kKnownRequestFlags) != 0) return nullptr;
    const auto verbText = verb == nullptr ? std::u16string_view(u"GET") : WideView(verb);
    // The verb opens the request line: only a token may stand there.
    if (!IsToken(verbText)) return nullptr;
    const auto versionText = WideView(version);
    if (!versionText.empty() && versionText != u"HTTP/1.1") return nullptr;
    auto request = std::make_shared<Request>();
    request->connection = std::move(connection);
    request->verb = Utf16ToUtf8(verbText);
    request->target = EscapeObjectName(objectName == nullptr ? std::u16string_view(u"/") : WideView(objectName));
    request->referrer = EscapeBytes(Utf16ToUtf8(WideView(referrer)), /*escapeHash=*/true);
    request->secure = (flags & WINHTTP_FLAG_SECURE) != 0;
    if (acceptTypes != nullptr) {
      std::string accept;
      for (LPCWSTR* type = acceptTypes; *type != nullptr; ++type) {
        if (!accept.empty()) accept += ", ";
        accept += Utf16ToGbk(WideView(*type));
      }
      if (accept.find_first_of("\r\n") != std::string::npos) return nullptr;
      if (!accept.empty()) request->headers.push_back({"Accept", accept});
    }
    return registry_.Add(std::move(request));
  }

  BOOL SetTimeouts(HINTERNET handle, int resolveMs, int connectMs, int sendMs, int receiveMs) override {
    auto r = registry_.Find<Request>(handle, Kind::kRequest);
    if (!r || resolveMs < -1 || connectMs < -1 || sendMs < -1 || receiveMs < -1) return FALSE;
    r->resolveMs = resolveMs;
    r->connectMs = connectMs;
    r->sendMs = sendMs;
    r->receiveMs = receiveMs;
    return TRUE;
  }

  BOOL SetCredentials(HINTERNET handle, DWORD targets, DWORD scheme, LPCWSTR user, LPCWSTR password,
                      void* params) override {
    auto r = registry_.Find<Request>(handle, Kind::kRequest);
    if (!r || scheme != WINHTTP_AUTH_SCHEME_BASIC || params != nullptr || user == nullptr || password == nullptr) {
      return FALSE;
    }
    Credentials* credentials = targets == WINHTTP_AUTH_TARGET_SERVER  ? &r->server
                               : targets == WINHTTP_AUTH_TARGET_PROXY ? &r->proxy
                                                                      : nullptr;
    if (credentials == nullptr) return FALSE;
    credentials->set = true;
    credentials->user = Utf16ToGbk(WideView(user));
    credentials->password = Utf16ToGbk(WideView(password));
    return TRUE;
  }

  BOOL SetOption(HINTERNET handle, DWORD option, void* buffer, DWORD bufferLength) override {
    auto r = registry_.Find<Request>(handle, Kind::kRequest);
    if (!r || option != WINHTTP_OPTION_DISABLE_FEATURE || buffer == nullptr || bufferLength != sizeof(DWORD)) {
      return FALSE;
    }
    DWORD features = 0;
    std::memcpy(&features, buffer, sizeof features);
    if ((features & ~kKnownDisableFeatures) != 0) return FALSE;
    if ((features & WINHTTP_DISABLE_COOKIES) != 0) r->cookiesDisabled = true;
    if ((features & WINHTTP_DISABLE_REDIRECTS) != 0) r->redirectsDisabled = true;
    return TRUE;
  }

  BOOL AddRequestHeaders(HINTERNET handle, LPCWSTR headers, DWORD headersLength, DWORD modifiers) override {
    auto r = registry_.Find<Request>(handle, Kind::kRequest);
    if (!r || headers == nullptr) return FALSE;
    std::vector<Header> updated = r->headers;  // all lines or none
    if (!ApplyHeaders(updated, WideView(headers, headersLength), modifiers)) return FALSE;
    r->headers = std::move(updated);
    return TRUE;
  }

  BOOL SendRequest(HINTERNET handle, LPCWSTR headers, DWORD headersLength, void* optional, DWORD optionalLength,
                   DWORD totalLength, std::uintptr_t) override {
    auto r = registry_.Find<Request>(handle, Kind::kRequest);
    if (!r || totalLength != optionalLength || (optional == nullptr && optionalLength != 0)) return FALSE;
    if (headers != nullptr && headersLength != 0) {
      std::vector<Header> updated = r->headers;
      if (!ApplyHeaders(updated, WideView(headers, headersLength), WINHTTP_ADDREQ_FLAG_ADD)) return FALSE;
      r->headers = std::move(updated);
    }
    const auto url = RequestUrl(*r);
    if (!url) return FALSE;
    if (optionalLength == 0) {
      r->body.clear();
    } else {
      r->body.assign(static_cast<const char*>(optional), optionalLength);
    }
    r->url = *url;
    r->hopVerb = r->verb;
    r->hopHasBody = !r->body.empty();
    r->hopSendsServerCredentials = true;
    r->redirects = 0;
    r->sent = r->responseReceived = false;
    r->rawHeaders.clear();
    UrlPtr parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, r->url.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK) {
      return FALSE;
    }
    r->originScheme = UrlPart(parsed.get(), CURLUPART_SCHEME);
    r->originHost = UrlPart(parsed.get(), CURLUPART_HOST);
    r->originPort = UrlPart(parsed.get(), CURLUPART_PORT);
    if (!StartHop(*r)) return FALSE;
    Pump(*r, [&] { return r->requestOut || r->responseStarted; });
    if (!r->requestOut && !r->responseStarted) {
      r->EndTransfer();
      return FALSE;
    }
    r->sent = true;
    return TRUE;
  }

  BOOL ReceiveResponse(HINTERNET handle, void*) override {
    auto r = registry_.Find<Request>(handle, Kind::kRequest);
    if (!r || !r->sent) return FALSE;
    if (r->responseReceived) return TRUE;
    for (;;) {
      Pump(*r, [&] { return r->headersComplete; });
      if (!r->headersComplete) {
        r->EndTransfer();
        return FALSE;
      }
      const RedirectStep step = NextHop(*r);
      if (step == RedirectStep::kTooMany) {
        r->EndTransfer();
        return FALSE;
      }
      if (step == RedirectStep::kNone) break;
      if (!StartHop(*r)) return FALSE;
    }
    if (r->hopVerb == "HEAD") {
      // The answer to a HEAD has no body, whatever its Content-Length says.
      r->EndTransfer();
      r->transferDone = true;
      r->result = CURLE_OK;
      r->pending.clear();
      r->pendingOffset = 0;
    }
    r->responseReceived = true;
    r->rawHeaders = GbkToUtf16(r->headerBytes + "\r\n");
    return TRUE;
  }

  BOOL QueryDataAvailable(HINTERNET handle, DWORD* available) override {
    auto r = registry_.Find<Request>(handle, Kind::kRequest);
    if (!r || !r->responseReceived || available == nullptr) return FALSE;
    if (r->Available() == 0) Pump(*r, [&] { return r->Available() > 0; });
    if (r->Available() > 0) {
      *available = static_cast<DWORD>(std::min<std::size_t>(r->Available(), std::numeric_limits<DWORD>::max()));
    } else {
      // A body that broke off is reported by the read that follows, so one byte is said to be there.
      *available = r->result == CURLE_OK ? 0 : 1;
    }
    return TRUE;
  }

  BOOL ReadData(HINTERNET handle, void* buffer, DWORD toRead, DWORD* read) override {
    auto r = registry_.Find<Request>(handle, Kind::kRequest);
    if (!r || !r->responseReceived || read == nullptr || (buffer == nullptr && toRead != 0)) return FALSE;
    *read = 0;
    if (toRead == 0) return TRUE;
    if (r->Available() == 0) Pump(*r, [&] { return r->Available() > 0; });
    if (r->Available() == 0) return r->result == CURLE_OK ? TRUE : FALSE;
    const std::size_t n = std::min<std::size_t>(toRead, r->Available());
    std::memcpy(buffer, r->pending.data() + r->pendingOffset, n);
    r->pendingOffset += n;
    if (r->pendingOffset == r->pending.size()) {
      r->pending.clear();
      r->pendingOffset = 0;
    }
    *read = static_cast<DWORD>(n);
    return TRUE;
  }

  BOOL QueryHeaders(HINTERNET handle, DWORD infoLevel, LPCWSTR name, void* buffer, DWORD* bufferLength,
                    DWORD* index) override {
    auto r = registry_.Find<Request>(handle, Kind::kRequest);
    if (!r || !r->responseReceived || infoLevel != WINHTTP_QUERY_RAW_HEADERS_CRLF || name != nullptr ||
        bufferLength == nullptr || (index != nullptr && *index != 0)) {
      return FALSE;
    }
    const std::size_t needed = (r->rawHeaders.size() + 1) * sizeof(char16_t);
    if (buffer == nullptr || *bufferLength < needed) {
      *bufferLength = static_cast<DWORD>(needed);
      return FALSE;
    }
    std::memcpy(buffer, r->rawHeaders.c_str(), needed);
    *bufferLength = static_cast<DWORD>(needed - sizeof(char16_t));
    if (index != nullptr) *index = 1;
    return TRUE;
  }

  BOOL CloseHandle(HINTERNET handle) override { return registry_.Remove(handle) ? TRUE : FALSE; }

 private:
  // "http[s]://host:port" + the escaped object name, or nullopt when the host cannot stand in a url.
  static std::optional<std::string> RequestUrl(const Request& r) {
    std::string host = r.connection->host;
    const bool bracketed = host.size() > 2 && host.front() == '[' && host.back() == ']';
    if (!bracketed && std::count(host.begin(), host.end(), ':') >= 2) host = "[" + host + "]";
    for (char c : host) {
      const auto b = static_cast<unsigned char>(c);
      if (b <= 0x20 || b == 0x7F || std::string_view("/?#@\\%\"<>^`{|}").find(c) != std::string_view::npos) {
        return std::nullopt;
      }
      if (c == ':' && !host.starts_with("[")) return std::nullopt;
    }
    INTERNET_PORT port = r.connection->port;
    if (port == 0) port = r.secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
    return std::string(r.secure ? "https://" : "http://") + host + ":" + std::to_string(port) + r.target;
  }

  Registry registry_;
};

}  // namespace

WinHttpApi& CurlWinHttpApi() {
  static CurlApi api;
  return api;
}

}  // namespace lantrel
