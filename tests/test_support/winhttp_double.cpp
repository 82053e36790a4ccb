#include "test_support/winhttp_double.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/utf8_text.h"
#include "web/text_convert.h"

namespace lantrel::test {
namespace {

// A null pointer becomes an empty view rather than being read as a zero-terminated string.
std::u16string_view View(LPCWSTR text) { return text == nullptr ? std::u16string_view() : std::u16string_view(text); }

// A quoted, readable form of a UTF-16 argument; "null" for a null pointer.
std::string Quoted(LPCWSTR text) {
  if (text == nullptr) {
    return "null";
  }
  std::string out = "\"";
  // CR and LF are escaped so that a header block stays on one log line; every other character is
  // copied as UTF-8.
  for (char c : Utf8(View(text))) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string HexNumber(DWORD value) {
  char buffer[16];
  // Prints in upper-case hex, e.g. 255 gives "0xFF"; 16 bytes fit any 32-bit value.
  std::snprintf(buffer, sizeof buffer, "0x%X", static_cast<unsigned>(value));
  return buffer;
}

std::u16string ToU16(const ByteSet& bytes) {
  // The bytes are read as little-endian UTF-16, e.g. {0x41, 0x00} gives u'A'; an odd final byte is
  // dropped.
  std::u16string wide(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < wide.size(); ++i) {
    wide[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return wide;
}

// Where a component lies in the url: its start and its length in characters.
void SetComponent(WCHAR*& start, DWORD& length, LPCWSTR url, std::size_t from, std::size_t to) {
  // A length of 0 means the caller did not ask for this component, so its pointer and length are
  // left as they are. Any other value, such as the -1 that Fetch passes, asks for a pointer into
  // url and the component's length.
  if (length == 0) {
    return;
  }
  start = const_cast<WCHAR*>(url + from);
  length = static_cast<DWORD>(to - from);
}

}  // namespace

std::string Utf8(std::u16string_view wide) { return Utf16ToUtf8(wide); }

Text Gbk(std::string_view utf8) { return Utf8ToText(utf8); }

namespace {
// The double installed now; a double made while another is installed puts that
// one back when it ends, so that no call ever falls through to the network.
WinHttpDouble* gInstalled = nullptr;
}  // namespace

WinHttpDouble::WinHttpDouble() : previous_(gInstalled) {
  // The previous double was saved in previous_ by the initializer, so the destructor can restore
  // both gInstalled and the API.
  gInstalled = this;
  SetWinHttpApi(this);
}

WinHttpDouble::~WinHttpDouble() {
  gInstalled = previous_;
  SetWinHttpApi(previous_);
}

std::vector<std::string> WinHttpDouble::Names() const {
  std::vector<std::string> names;
  for (const std::string& entry : log) {
    // An entry without '(' (a note) is kept whole, because substr with npos takes everything.
    names.push_back(entry.substr(0, entry.find('(')));
  }
  return names;
}

bool WinHttpDouble::Call(const std::string& name, const std::string& arguments) {
  if (onCall) {
    // onCall runs before the entry is logged, so a Note written from it appears ahead of this
    // call's entry.
    onCall(name);
  }
  log.push_back(name + "(" + arguments + ")");
  // Occurrences are 1-based and counted per name, e.g. after FailOn("WinHttpSetOption", 2) the
  // first call succeeds and the second fails. operator[] creates an empty failure list for names
  // never scripted.
  const int occurrence = ++counts_[name];
  const std::vector<int>& failing = failures_[name];
  return std::find(failing.begin(), failing.end(), occurrence) != failing.end();
}

std::string WinHttpDouble::HandleName(HINTERNET handle) const {
  if (handle == nullptr) {
    return "null";
  }
  // Each double has its own tags, so a handle that came from another double is logged as
  // "unknown".
  if (handle == &session_) {
    return "session";
  }
  if (handle == &connection_) {
    return "connection";
  }
  if (handle == &request_) {
    return "request";
  }
  return "unknown";
}

BOOL WinHttpDouble::CheckPlatform() { return Call("WinHttpCheckPlatform", "") ? FALSE : TRUE; }

BOOL WinHttpDouble::CrackUrl(LPCWSTR url, DWORD urlLength, DWORD flags, URL_COMPONENTS* components) {
  const std::u16string_view whole = url == nullptr ? std::u16string_view() : std::u16string_view(url, urlLength);
  // A failure is decided after logging but before any parsing, so the components are left
  // untouched.
  if (Call("WinHttpCrackUrl", Quoted(url) + ", " + std::to_string(urlLength) + ", " + std::to_string(flags))) {
    return FALSE;
  }
  // scheme://host[:port][path][?query|#fragment], http and https only.
  const std::size_t schemeEnd = whole.find(u"://");
  if (schemeEnd == std::u16string_view::npos) {
    return FALSE;
  }
  const std::u16string_view scheme = whole.substr(0, schemeEnd);
  int schemeNumber = 0;
  INTERNET_PORT port = 0;
  if (scheme == u"http") {
    schemeNumber = INTERNET_SCHEME_HTTP;
    port = INTERNET_DEFAULT_HTTP_PORT;
  } else if (scheme == u"https") {
    schemeNumber = INTERNET_SCHEME_HTTPS;
    port = INTERNET_DEFAULT_HTTPS_PORT;
  } else {
    return FALSE;
  }
  const std::size_t hostStart = schemeEnd + 3;
  std::size_t hostEnd = whole.find_first_of(u":/?#", hostStart);
  if (hostEnd == std::u16string_view::npos) {
    hostEnd = whole.size();
  }
  if (hostEnd == hostStart) {
    return FALSE;
  }
  std::size_t pathStart = whole.find_first_of(u"/?#", hostEnd);
  if (pathStart == std::u16string_view::npos) {
    pathStart = whole.size();
  }
  if (hostEnd < whole.size() && whole[hostEnd] == u':') {
    unsigned value = 0;
    for (std::size_t i = hostEnd + 1; i < pathStart; ++i) {
      if (whole[i] < u'0' || whole[i] > u'9') {
        return FALSE;
      }
      value = value * 10 + (whole[i] - u'0');
      // The bound is checked after every digit, so the unsigned value can never grow past 65535
      // plus one digit's worth before being rejected.
      if (value > 65535) {
        return FALSE;
      }
    }
    // Without a ':' the scheme's default port from above stays in place.
    port = static_cast<INTERNET_PORT>(value);
  }
  std::size_t extraStart = whole.find_first_of(u"?#", pathStart);
  if (extraStart == std::u16string_view::npos) {
    extraStart = whole.size();
  }
  components->nScheme = schemeNumber;
  components->nPort = port;
  SetComponent(components->lpszScheme, components->dwSchemeLength, url, 0, schemeEnd);
  SetComponent(components->lpszHostName, components->dwHostNameLength, url, hostStart, hostEnd);
  SetComponent(components->lpszUrlPath, components->dwUrlPathLength, url, pathStart, extraStart);
  SetComponent(components->lpszExtraInfo, components->dwExtraInfoLength, url, extraStart, whole.size());
  return TRUE;
}

HINTERNET WinHttpDouble::Open(LPCWSTR agent, DWORD accessType, LPCWSTR proxyName, LPCWSTR proxyBypass,
                              DWORD flags) {
  if (Call("WinHttpOpen", Quoted(agent) + ", " + std::to_string(accessType) + ", " + Quoted(proxyName) + ", " +
                              Quoted(proxyBypass) + ", " + std::to_string(flags))) {
    return nullptr;
  }
  return &session_;
}

HINTERNET WinHttpDouble::Connect(HINTERNET session, LPCWSTR serverName, INTERNET_PORT port, DWORD reserved) {
  if (Call("WinHttpConnect", HandleName(session) + ", " + Quoted(serverName) + ", " + std::to_string(port) + ", " +
                                 std::to_string(reserved))) {
    return nullptr;
  }
  return &connection_;
}

HINTERNET WinHttpDouble::OpenRequest(HINTERNET connection, LPCWSTR verb, LPCWSTR objectName, LPCWSTR version,
                                     LPCWSTR referrer, LPCWSTR* acceptTypes, DWORD flags) {
  if (Call("WinHttpOpenRequest", HandleName(connection) + ", " + Quoted(verb) + ", " + Quoted(objectName) + ", " +
                                     Quoted(version) + ", " + Quoted(referrer) + ", " +
                                     (acceptTypes == nullptr ? "null" : "types") + ", " + HexNumber(flags))) {
    return nullptr;
  }
  return &request_;
}

BOOL WinHttpDouble::SetTimeouts(HINTERNET request, int resolveTimeout, int connectTimeout, int sendTimeout,
                                int receiveTimeout) {
  return Call("WinHttpSetTimeouts", HandleName(request) + ", " + std::to_string(resolveTimeout) + ", " +
                                        std::to_string(connectTimeout) + ", " + std::to_string(sendTimeout) + ", " +
                                        std::to_string(receiveTimeout))
             ? FALSE
             : TRUE;
}

BOOL WinHttpDouble::SetCredentials(HINTERNET request, DWORD authTargets, DWORD authScheme, LPCWSTR userName,
                                   LPCWSTR password, void* params) {
  return Call("WinHttpSetCredentials", HandleName(request) + ", " + std::to_string(authTargets) + ", " +
                                           std::to_string(authScheme) + ", " + Quoted(userName) + ", " +
                                           Quoted(password) + ", " + (params == nullptr ? "null" : "params"))
             ? FALSE
             : TRUE;
}

BOOL WinHttpDouble::SetOption(HINTERNET handle, DWORD option, void* buffer, DWORD bufferLength) {
  std::string value = "null";
  if (buffer != nullptr && bufferLength == sizeof(DWORD)) {
    DWORD number = 0;
    std::memcpy(&number, buffer, sizeof number);
    // Only a DWORD-sized buffer is shown by value, as "&<n>"; any other size is logged as "null",
    // whatever the pointer.
    value = "&" + std::to_string(number);
  }
  return Call("WinHttpSetOption", HandleName(handle) + ", " + std::to_string(option) + ", " + value + ", " +
                                      std::to_string(bufferLength))
             ? FALSE
             : TRUE;
}

BOOL WinHttpDouble::AddRequestHeaders(HINTERNET request, LPCWSTR headers, DWORD headersLength, DWORD modifiers) {
  const bool fail = Call("WinHttpAddRequestHeaders", HandleName(request) + ", " + Quoted(headers) + ", " +
                                                         std::to_string(headersLength) + ", " + HexNumber(modifiers));
  // The header block is recorded even when this call is scripted to fail.
  if (headers != nullptr) {
    const std::u16string_view block(headers, headersLength);
    ByteSet bytes;
    for (char16_t unit : block) {
      // Each UTF-16 unit is split into its low byte and then its high byte, i.e. little-endian,
      // before conversion to the code-page Text.
      bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
      bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    headerBlock = WideToText(bytes);
  }
  return fail ? FALSE : TRUE;
}

BOOL WinHttpDouble::SendRequest(HINTERNET request, LPCWSTR headers, DWORD headersLength, void* optional,
                                DWORD optionalLength, DWORD totalLength, std::uintptr_t context) {
  std::string body = "null";
  if (optional != nullptr) {
    // optionalLength bytes are copied as they are, zeros included, and are recorded before the
    // failure check.
    sentBody.assign(static_cast<const char*>(optional), optionalLength);
    body = "\"" + sentBody + "\"";
  }
  return Call("WinHttpSendRequest", HandleName(request) + ", " + Quoted(headers) + ", " +
                                        std::to_string(headersLength) + ", " + body + ", " +
                                        std::to_string(optionalLength) + ", " + std::to_string(totalLength) + ", " +
                                        std::to_string(context))
             ? FALSE
             : TRUE;
}

BOOL WinHttpDouble::ReceiveResponse(HINTERNET request, void* reserved) {
  return Call("WinHttpReceiveResponse", HandleName(request) + ", " + (reserved == nullptr ? "null" : "reserved"))
             ? FALSE
             : TRUE;
}

BOOL WinHttpDouble::QueryDataAvailable(HINTERNET request, DWORD* numberOfBytesAvailable) {
  if (Call("WinHttpQueryDataAvailable", HandleName(request))) {
    return FALSE;
  }
  *numberOfBytesAvailable =
      nextChunk_ < bodyChunks.size() ? static_cast<DWORD>(bodyChunks[nextChunk_].size()) + overstateAvailable : 0;
  return TRUE;
}

BOOL WinHttpDouble::ReadData(HINTERNET request, void* buffer, DWORD numberOfBytesToRead, DWORD* numberOfBytesRead) {
  if (Call("WinHttpReadData", HandleName(request) + ", " + std::to_string(numberOfBytesToRead))) {
    return FALSE;
  }
  *numberOfBytesRead = 0;
  if (nextChunk_ < bodyChunks.size()) {
    // The index advances even when numberOfBytesToRead is smaller than the chunk, so the remainder
    // of that chunk is not served by a later read.
    const std::string& chunk = bodyChunks[nextChunk_++];
    const std::size_t n = std::min<std::size_t>(chunk.size(), numberOfBytesToRead);
    std::memcpy(buffer, chunk.data(), n);
    *numberOfBytesRead = static_cast<DWORD>(n);
  }
  return TRUE;
}

// The size check comes before the scripted failure, so a first call with a null buffer always
// returns FALSE with the needed size, whether or not occurrence 1 was scripted. A scripted failure
// therefore shows only on a call whose buffer is large enough. For the default 19-character header
// text, needed is 40 bytes (20 units including the zero), and success reports 38.
BOOL WinHttpDouble::QueryHeaders(HINTERNET request, DWORD infoLevel, LPCWSTR name, void* buffer, DWORD* bufferLength,
                                 DWORD* index) {
  const bool fail = Call("WinHttpQueryHeaders", HandleName(request) + ", " + std::to_string(infoLevel) + ", " +
                                                    Quoted(name) + ", " + (buffer == nullptr ? "null" : "buffer") +
                                                    ", " + std::to_string(*bufferLength) + ", " +
                                                    std::to_string(*index));
  // The text with its terminating zero, as WinHTTP hands it out.
  const std::u16string wide = ToU16(TextToWide(rawHeaders, true)) + u'\0';
  const auto needed = static_cast<DWORD>(wide.size() * sizeof(char16_t));
  if (buffer == nullptr || *bufferLength < needed) {
    *bufferLength = needed;
    return FALSE;
  }
  if (fail) {
    return FALSE;
  }
  std::memcpy(buffer, wide.data(), needed);
  *bufferLength = needed - static_cast<DWORD>(sizeof(char16_t));
  return TRUE;
}

BOOL WinHttpDouble::CloseHandle(HINTERNET handle) {
  // Scripting a failure here is logged but never changes the result.
  Call("WinHttpCloseHandle", HandleName(handle));
  return TRUE;
}

}  // namespace lantrel::test
