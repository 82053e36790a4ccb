#include "platform/events.h"

#include <utility>

namespace lantrel {
namespace {

std::function<void()>& Pump() {
  static std::function<void()> pump;
  return pump;
}

}  // namespace

void ProcessEvents() {
  // A copy, so that a pump that replaces itself while running stays alive.
  const std::function<void()> pump = Pump();
  if (pump) {
    pump();
  }
}

void SetEventPump(std::function<void()> pump) { Pump() = std::move(pump); }

}  // namespace lantrel
