// Linked into every fuzz target: a fatal run-time error (an array index out of
// range) must be a finding, so it aborts instead of ending the process quietly.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/fatal_error.h"

namespace {

void AbortOnFatalError(int code, std::string_view message) {
  std::fprintf(stderr, "\nfatal run-time error %d: %s\n", code, std::string(message).c_str());
  std::abort();
}

[[maybe_unused]] const bool kInstalled = [] {
  lantrel::SetFatalErrorHandler(&AbortOnFatalError);
  return true;
}();

}  // namespace
