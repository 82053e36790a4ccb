// Our own declarations of the WinHTTP calls that the web request routine
// makes, with the constants it names. The calls behave as WinHTTP does where
// the request routine relies on it; behind them stands libcurl, or in tests a
// scripted double installed with SetWinHttpApi.
#pragma once

#include <cstdint>

namespace lantrel {

using BOOL = int;
using DWORD = std::uint32_t;
using INTERNET_PORT = std::uint16_t;
using WCHAR = char16_t;
using LPCWSTR = const char16_t*;
using HINTERNET = void*;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

inline constexpr int INTERNET_SCHEME_HTTP = 1;
inline constexpr int INTERNET_SCHEME_HTTPS = 2;
inline constexpr INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;
inline constexpr INTERNET_PORT INTERNET_DEFAULT_HTTPS_PORT = 443;

inline constexpr DWORD WINHTTP_ACCESS_TYPE_NO_PROXY = 1;
inline constexpr DWORD WINHTTP_ACCESS_TYPE_NAMED_PROXY = 3;
inline constexpr DWORD WINHTTP_FLAG_SECURE = 0x00800000;
inline constexpr DWORD WINHTTP_AUTH_TARGET_SERVER = 0;
inline constexpr DWORD WINHTTP_AUTH_TARGET_PROXY = 1;
inline constexpr DWORD WINHTTP_AUTH_SCHEME_BASIC = 1;
inline constexpr DWORD WINHTTP_OPTION_DISABLE_FEATURE = 63;
inline constexpr DWORD WINHTTP_DISABLE_COOKIES = 1;
inline constexpr DWORD WINHTTP_DISABLE_REDIRECTS = 2;
inline constexpr DWORD WINHTTP_ADDREQ_FLAG_ADD = 0x20000000;
inline constexpr DWORD WINHTTP_ADDREQ_FLAG_REPLACE = 0x80000000;
inline constexpr DWORD WINHTTP_QUERY_RAW_HEADERS_CRLF = 22;

// The parts of a url. A length of (DWORD)-1 on entry with a null pointer asks
// for that component: WinHttpCrackUrl then points into the url and sets the
// length in characters. A length of 0 leaves the component out.
struct URL_COMPONENTS {
  DWORD dwStructSize;
  WCHAR* lpszScheme;
  DWORD dwSchemeLength;
  int nScheme;
  WCHAR* lpszHostName;
  DWORD dwHostNameLength;
  INTERNET_PORT nPort;
  WCHAR* lpszUserName;
  DWORD dwUserNameLength;
  WCHAR* lpszPassword;
  DWORD dwPasswordLength;
  WCHAR* lpszUrlPath;
  DWORD dwUrlPathLength;
  WCHAR* lpszExtraInfo;
  DWORD dwExtraInfoLength;
};

BOOL WinHttpCheckPlatform();
BOOL WinHttpCrackUrl(LPCWSTR url, DWORD urlLength, DWORD flags, URL_COMPONENTS* components);
HINTERNET WinHttpOpen(LPCWSTR agent, DWORD accessType, LPCWSTR proxyName, LPCWSTR proxyBypass, DWORD flags);
HINTERNET WinHttpConnect(HINTERNET session, LPCWSTR serverName, INTERNET_PORT port, DWORD reserved);
HINTERNET WinHttpOpenRequest(HINTERNET connection, LPCWSTR verb, LPCWSTR objectName, LPCWSTR version,
                             LPCWSTR referrer, LPCWSTR* acceptTypes, DWORD flags);
BOOL WinHttpSetTimeouts(HINTERNET request, int resolveTimeout, int connectTimeout, int sendTimeout,
                        int receiveTimeout);
BOOL WinHttpSetCredentials(HINTERNET request, DWORD authTargets, DWORD authScheme, LPCWSTR userName,
                           LPCWSTR password, void* params);
BOOL WinHttpSetOption(HINTERNET handle, DWORD option, void* buffer, DWORD bufferLength);
BOOL WinHttpAddRequestHeaders(HINTERNET request, LPCWSTR headers, DWORD headersLength, DWORD modifiers);
BOOL WinHttpSendRequest(HINTERNET request, LPCWSTR headers, DWORD headersLength, void* optional,
                        DWORD optionalLength, DWORD totalLength, std::uintptr_t context);
BOOL WinHttpReceiveResponse(HINTERNET request, void* reserved);
BOOL WinHttpQueryDataAvailable(HINTERNET request, DWORD* numberOfBytesAvailable);
BOOL WinHttpReadData(HINTERNET request, void* buffer, DWORD numberOfBytesToRead, DWORD* numberOfBytesRead);
BOOL WinHttpQueryHeaders(HINTERNET request, DWORD infoLevel, LPCWSTR name, void* buffer, DWORD* bufferLength,
                         DWORD* index);
BOOL WinHttpCloseHandle(HINTERNET handle);

// What stands behind the calls above. The process uses the libcurl one unless
// a test installs another.
class WinHttpApi {
 public:
  virtual ~WinHttpApi() = default;
  virtual BOOL CheckPlatform() = 0;
  virtual BOOL CrackUrl(LPCWSTR url, DWORD urlLength, DWORD flags, URL_COMPONENTS* components) = 0;
  virtual HINTERNET Open(LPCWSTR agent, DWORD accessType, LPCWSTR proxyName, LPCWSTR proxyBypass, DWORD flags) = 0;
  virtual HINTERNET Connect(HINTERNET session, LPCWSTR serverName, INTERNET_PORT port, DWORD reserved) = 0;
  virtual HINTERNET OpenRequest(HINTERNET connection, LPCWSTR verb, LPCWSTR objectName, LPCWSTR version,
                                LPCWSTR referrer, LPCWSTR* acceptTypes, DWORD flags) = 0;
  virtual BOOL SetTimeouts(HINTERNET request, int resolveTimeout, int connectTimeout, int sendTimeout,
                           int receiveTimeout) = 0;
  virtual BOOL SetCredentials(HINTERNET request, DWORD authTargets, DWORD authScheme, LPCWSTR userName,
                              LPCWSTR password, void* params) = 0;
  virtual BOOL SetOption(HINTERNET handle, DWORD option, void* buffer, DWORD bufferLength) = 0;
  virtual BOOL AddRequestHeaders(HINTERNET request, LPCWSTR headers, DWORD headersLength, DWORD modifiers) = 0;
  virtual BOOL SendRequest(HINTERNET request, LPCWSTR headers, DWORD headersLength, void* optional,
                           DWORD optionalLength, DWORD totalLength, std::uintptr_t context) = 0;
  virtual BOOL ReceiveResponse(HINTERNET request, void* reserved) = 0;
  virtual BOOL QueryDataAvailable(HINTERNET request, DWORD* numberOfBytesAvailable) = 0;
  virtual BOOL ReadData(HINTERNET request, void* buffer, DWORD numberOfBytesToRead, DWORD* numberOfBytesRead) = 0;
  virtual BOOL QueryHeaders(HINTERNET request, DWORD infoLevel, LPCWSTR name, void* buffer, DWORD* bufferLength,
                            DWORD* index) = 0;
  virtual BOOL CloseHandle(HINTERNET handle) = 0;
};

// The libcurl implementation.
WinHttpApi& CurlWinHttpApi();

// Installs the implementation that the calls above use; nullptr restores libcurl.
void SetWinHttpApi(WinHttpApi* api);

}  // namespace lantrel
