// Processing of pending window events, as the web routines and handlers ask for it.
#pragma once

#include <functional>

namespace lantrel {

// Dispatches the window events that are pending, then returns; it does not
// wait for new ones. Without a window runtime it does nothing.
void ProcessEvents();

// Installs what ProcessEvents runs: the GUI runtime installs its event
// dispatch; tests install counters. An empty function restores the no-op.
void SetEventPump(std::function<void()> pump);

}  // namespace lantrel
