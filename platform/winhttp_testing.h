// Test-only hooks of the libcurl WinHTTP layer. The shipped program never
// calls them: they let tests send a host name to a loopback server and trust
// a test certificate authority for https, without touching the system's
// resolver or certificate store.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lantrel::testing {

// Test-only: requests to `host`:`port` connect to `address` (such as "127.0.0.1") instead of what the name
// resolves to; the request itself (Host line, certificate name check) still names `host`.
void WinHttpTestResolve(std::string_view host, std::uint16_t port, std::string_view address);

// Test-only: requests to `host`:`port` connect to `address`:`targetPort` instead, so that a test server on a
// port the OS chose can stand in for a fixed address such as port 80 of a real host. The request itself still
// names `host` and `port`.
void WinHttpTestConnectTo(std::string_view host, std::uint16_t port, std::string_view address,
                          std::uint16_t targetPort);

// Test-only: https certificates signed by the authority in this PEM file are trusted too, besides the system's
// store.
void WinHttpTestTrustCaFile(std::string_view pemPath);

// Test-only: removes every hook above.
void WinHttpTestResetHooks();

// Sets the hooks for the life of a scope and removes them all at its end.
class ScopedWinHttpTestHooks {
 public:
  ScopedWinHttpTestHooks() = default;
  ~ScopedWinHttpTestHooks() { WinHttpTestResetHooks(); }
  ScopedWinHttpTestHooks(const ScopedWinHttpTestHooks&) = delete;
  ScopedWinHttpTestHooks& operator=(const ScopedWinHttpTestHooks&) = delete;
};

namespace detail {
// What the libcurl layer reads for each transfer: "host:port:address" entries and the extra CA file ("" if none).
std::vector<std::string> WinHttpTestResolveEntries();
// "host:port:address:targetPort" entries.
std::vector<std::string> WinHttpTestConnectToEntries();
std::string WinHttpTestCaFile();
}  // namespace detail

}  // namespace lantrel::testing
