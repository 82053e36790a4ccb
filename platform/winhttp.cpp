/*
 * Sends each WinHTTP call to the implementation in use, which is looked up again on every call:
 * the installed double if one is set, otherwise the libcurl one. Because the choice is made per
 * call, a handle opened under one implementation would be passed to the other if the installed one
 * changes while handles are open.
 */
#include "platform/winhttp.h"

#include <atomic>

namespace lantrel {
namespace {

// The implementation in use; null means libcurl. Tests install a double from their own thread before any call.
std::atomic<WinHttpApi*> installed{nullptr};

// The acquire load pairs with the release store in SetWinHttpApi, so a double fully built before
// it is installed is seen fully built here.
WinHttpApi& Api() {
  WinHttpApi* api = installed.load(std::memory_order_acquire);
  // The libcurl implementation is a function-local static, so the first call through it also runs
  // curl_global_init.
  return api != nullptr ? *api : CurlWinHttpApi();
}

}  // namespace

// Only the pointer is stored: the caller keeps ownership and must keep the object alive until
// nullptr is installed and no call through it is still running.
void SetWinHttpApi(WinHttpApi* api) { installed.store(api, std::memory_order_release); }

BOOL WinHttpCheckPlatform() { return Api().CheckPlatform(); }

BOOL WinHttpCrackUrl(LPCWSTR url, DWORD urlLength, DWORD flags, URL_COMPONENTS* components) {
  return Api().CrackUrl(url, urlLength, flags, components);
}

HINTERNET WinHttpOpen(LPCWSTR agent, DWORD accessType, LPCWSTR proxyName, LPCWSTR proxyBypass, DWORD flags) {
  return Api().Open(agent, accessType, proxyName, proxyBypass, flags);
}

HINTERNET WinHttpConnect(HINTERNET session, LPCWSTR serverName, INTERNET_PORT port, DWORD reserved) {
  return Api().Connect(session, serverName, port, reserved);
}

HINTERNET WinHttpOpenRequest(HINTERNET connection, LPCWSTR verb, LPCWSTR objectName, LPCWSTR version, LPCWSTR referrer,
                             LPCWSTR* acceptTypes, DWORD flags) {
  return Api().OpenRequest(connection, verb, objectName, version, referrer, acceptTypes, flags);
}

BOOL WinHttpSetTimeouts(HINTERNET request, int resolveTimeout, int connectTimeout, int sendTimeout,
                        int receiveTimeout) {
  return Api().SetTimeouts(request, resolveTimeout, connectTimeout, sendTimeout, receiveTimeout);
}

BOOL WinHttpSetCredentials(HINTERNET request, DWORD authTargets, DWORD authScheme, LPCWSTR userName, LPCWSTR password,
                           void* params) {
  return Api().SetCredentials(request, authTargets, authScheme, userName, password, params);
}

BOOL WinHttpSetOption(HINTERNET handle, DWORD option, void* buffer, DWORD bufferLength) {
  return Api().SetOption(handle, option, buffer, bufferLength);
}

BOOL WinHttpAddRequestHeaders(HINTERNET request, LPCWSTR headers, DWORD headersLength, DWORD modifiers) {
  return Api().AddRequestHeaders(request, headers, headersLength, modifiers);
}

// Under libcurl this blocks until the request and its body are out or a response byte arrives, and
// totalLength must equal optionalLength.
BOOL WinHttpSendRequest(HINTERNET request, LPCWSTR headers, DWORD headersLength, void* optional, DWORD optionalLength,
                        DWORD totalLength, std::uintptr_t context) {
  return Api().SendRequest(request, headers, headersLength, optional, optionalLength, totalLength, context);
}

BOOL WinHttpReceiveResponse(HINTERNET request, void* reserved) { return Api().ReceiveResponse(request, reserved); }

BOOL WinHttpQueryDataAvailable(HINTERNET request, DWORD* numberOfBytesAvailable) {
  return Api().QueryDataAvailable(request, numberOfBytesAvailable);
}

BOOL WinHttpReadData(HINTERNET request, void* buffer, DWORD numberOfBytesToRead, DWORD* numberOfBytesRead) {
  return Api().ReadData(request, buffer, numberOfBytesToRead, numberOfBytesRead);
}

BOOL WinHttpQueryHeaders(HINTERNET request, DWORD infoLevel, LPCWSTR name, void* buffer, DWORD* bufferLength,
                         DWORD* index) {
  return Api().QueryHeaders(request, infoLevel, name, buffer, bufferLength, index);
}

// Under libcurl, closing a session or connection leaves requests opened from it working, since
// each child holds its parent.
BOOL WinHttpCloseHandle(HINTERNET handle) { return Api().CloseHandle(handle); }

}  // namespace lantrel
