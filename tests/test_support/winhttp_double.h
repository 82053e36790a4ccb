// A scripted stand-in for the WinHTTP layer: it logs every call with its
// arguments, returns chosen results, fails chosen calls, and serves scripted
// raw headers and body chunks.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/text.h"
#include "platform/winhttp.h"

namespace lantrel::test {

class WinHttpDouble : public WinHttpApi {
 public:
  // Installs itself with SetWinHttpApi; the destructor puts back the double
  // that was installed before, or libcurl when there was none.
  WinHttpDouble();
  ~WinHttpDouble() override;
  WinHttpDouble(const WinHttpDouble&) = delete;
  WinHttpDouble& operator=(const WinHttpDouble&) = delete;

  // --- Script ---

  // The occurrence-th call (1-based) of the named function, e.g.
  // "WinHttpSetOption", fails: FALSE or a null handle. For WinHttpQueryHeaders
  // the first call of the size protocol is occurrence 1.
  void FailOn(const std::string& call, int occurrence = 1) { failures_[call].push_back(occurrence); }

  // The raw response headers, in code page 936, as WinHttpQueryHeaders hands
  // them out in UTF-16.
  Text rawHeaders = "HTTP/1.1 200 OK\r\n\r\n";
  // The body, one chunk per WinHttpQueryDataAvailable / WinHttpReadData pair.
  std::vector<std::string> bodyChunks;
  // Added to the count WinHttpQueryDataAvailable reports, while WinHttpReadData
  // still stores only the chunk's bytes: a read that gives less than offered.
  DWORD overstateAvailable = 0;

  // Runs at the start of every call with the function's name.
  std::function<void(const std::string& call)> onCall;

  // --- Record ---

  // One entry per call, e.g. WinHttpConnect(session, "example.com", 80, 0);
  // UTF-16 arguments appear as UTF-8 in quotes, CR and LF as \r and \n.
  std::vector<std::string> log;
  // The header block and the body as WinHttpAddRequestHeaders and
  // WinHttpSendRequest received them.
  Text headerBlock;
  std::string sentBody;

  // Adds an entry of the caller's own to the log, e.g. "ProcessEvents".
  void Note(std::string entry) { log.push_back(std::move(entry)); }
  // The log without arguments: the function names and notes in order.
  [[nodiscard]] std::vector<std::string> Names() const;

  // The WinHttpApi calls.
  BOOL CheckPlatform() override;
  BOOL CrackUrl(LPCWSTR url, DWORD urlLength, DWORD flags, URL_COMPONENTS* components) override;
  HINTERNET Open(LPCWSTR agent, DWORD accessType, LPCWSTR proxyName, LPCWSTR proxyBypass, DWORD flags) override;
  HINTERNET Connect(HINTERNET session, LPCWSTR serverName, INTERNET_PORT port, DWORD reserved) override;
  HINTERNET OpenRequest(HINTERNET connection, LPCWSTR verb, LPCWSTR objectName, LPCWSTR version, LPCWSTR referrer,
                        LPCWSTR* acceptTypes, DWORD flags) override;
  BOOL SetTimeouts(HINTERNET request, int resolveTimeout, int connectTimeout, int sendTimeout,
                   int receiveTimeout) override;
  BOOL SetCredentials(HINTERNET request, DWORD authTargets, DWORD authScheme, LPCWSTR userName, LPCWSTR password,
                      void* params) override;
  BOOL SetOption(HINTERNET handle, DWORD option, void* buffer, DWORD bufferLength) override;
  BOOL AddRequestHeaders(HINTERNET request, LPCWSTR headers, DWORD headersLength, DWORD modifiers) override;
  BOOL SendRequest(HINTERNET request, LPCWSTR headers, DWORD headersLength, void* optional, DWORD optionalLength,
                   DWORD totalLength, std::uintptr_t context) override;
  BOOL ReceiveResponse(HINTERNET request, void* reserved) override;
  BOOL QueryDataAvailable(HINTERNET request, DWORD* numberOfBytesAvailable) override;
  BOOL ReadData(HINTERNET request, void* buffer, DWORD numberOfBytesToRead, DWORD* numberOfBytesRead) override;
  BOOL QueryHeaders(HINTERNET request, DWORD infoLevel, LPCWSTR name, void* buffer, DWORD* bufferLength,
                    DWORD* index) override;
  BOOL CloseHandle(HINTERNET handle) override;

 private:
  // Logs the call and tells whether this occurrence is scripted to fail.
  bool Call(const std::string& name, const std::string& arguments);
  [[nodiscard]] std::string HandleName(HINTERNET handle) const;

  WinHttpDouble* previous_;
  std::map<std::string, std::vector<int>> failures_;
  std::map<std::string, int> counts_;
  std::size_t nextChunk_ = 0;
  // The handles are the addresses of these tags.
  char session_ = 0;
  char connection_ = 0;
  char request_ = 0;
};

// The UTF-8 form of UTF-16 text (for readable logs and expectations).
std::string Utf8(std::u16string_view wide);

// The code-page-936 Text of UTF-8 text, for writing expected texts readably.
Text Gbk(std::string_view utf8);

}  // namespace lantrel::test
