// Registers a late-bound class for the life of a scope and restores what was
// registered under its ProgID before.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/com.h"

namespace lantrel::test {

class ScopedClass {
 public:
  ScopedClass(std::string_view progId, ComFactory factory)
      : progId_(progId), previous_(RegisterComClass(progId, std::move(factory))) {}
  ~ScopedClass() { RegisterComClass(progId_, previous_); }
  ScopedClass(const ScopedClass&) = delete;
  ScopedClass& operator=(const ScopedClass&) = delete;

  // The factory that was registered before this one.
  [[nodiscard]] const ComFactory& Previous() const { return previous_; }

 private:
  std::string progId_;
  ComFactory previous_;
};

}  // namespace lantrel::test
