// The program's entry routine and its start-up hooks.
#pragma once

namespace lantrel {

// Starts the program and runs it until its window closes; always returns 0.
int ProgramEntry();

// Empty hooks of the start-up, in the order ProgramEntry runs them.
void PreStartHook();
int StartupHook();
void StartupHookBody();

}  // namespace lantrel
