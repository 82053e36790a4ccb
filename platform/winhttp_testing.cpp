/*
 * Keeps the test hooks in one process-wide store behind a mutex. The setters append entries or
 * replace the CA path, reset clears them all, and the detail getters hand back copies, each under
 * the same lock.
 */
#include "platform/winhttp_testing.h"

#include <mutex>

namespace lantrel::testing {
namespace {

struct Hooks {
  std::mutex mutex;
  std::vector<std::string> resolve;
  std::vector<std::string> connectTo;
  std::string caFile;
};

// A function-local static is built on first use, with thread-safe initialization, so every hook
// function shares this one store.
Hooks& TheHooks() {
  static Hooks hooks;
  return hooks;
}

}  // namespace

void WinHttpTestResolve(std::string_view host, std::uint16_t port, std::string_view address) {
  auto& hooks = TheHooks();
  std::lock_guard lock(hooks.mutex);
  hooks.resolve.push_back(std::string(host) + ":" + std::to_string(port) + ":" + std::string(address));
}

void WinHttpTestConnectTo(std::string_view host, std::uint16_t port, std::string_view address,
                          std::uint16_t targetPort) {
  auto& hooks = TheHooks();
  std::lock_guard lock(hooks.mutex);
  hooks.connectTo.push_back(std::string(host) + ":" + std::to_string(port) + ":" + std::string(address) + ":" +
                            std::to_string(targetPort));
}

void WinHttpTestTrustCaFile(std::string_view pemPath) {
  auto& hooks = TheHooks();
  std::lock_guard lock(hooks.mutex);
  // A later call replaces the earlier path.
  hooks.caFile = pemPath;
}

void WinHttpTestResetHooks() {
  auto& hooks = TheHooks();
  std::lock_guard lock(hooks.mutex);
  hooks.resolve.clear();
  hooks.connectTo.clear();
  hooks.caFile.clear();
}

namespace detail {

std::vector<std::string> WinHttpTestResolveEntries() {
  auto& hooks = TheHooks();
  std::lock_guard lock(hooks.mutex);
  // Returns a copy made under the lock, so the caller reads it without holding the mutex.
  return hooks.resolve;
}

std::vector<std::string> WinHttpTestConnectToEntries() {
  auto& hooks = TheHooks();
  std::lock_guard lock(hooks.mutex);
  return hooks.connectTo;
}

std::string WinHttpTestCaFile() {
  auto& hooks = TheHooks();
  std::lock_guard lock(hooks.mutex);
  return hooks.caFile;
}

}  // namespace detail
}  // namespace lantrel::testing
