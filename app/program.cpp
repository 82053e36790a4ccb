/*
 * Starts the runtime from the form data, runs the empty hooks, registers KeptResponse's release as
 * an exit routine, then shows StartWindow and pumps messages.
 */
#include "app/program.h"

#include "app/kept_response.h"
#include "app/start_window.h"
#include "platform/gui_runtime.h"

namespace lantrel {

void PreStartHook() {}

int StartupHook() {
  StartupHookBody();
  return 0;
}

void StartupHookBody() {}

int ProgramEntry() {
  InitializeRuntime(ProgramFormData());
  PreStartHook();
  RegisterExitCallback(&ReleaseKeptResponse);
  StartupHook();
  LoadStartWindow(StartWindow);
  RunMessageLoop();
  return 0;
}

}  // namespace lantrel
