// The program's entry routine.
#pragma once

namespace lantrel {

// Starts the program and runs it until its window closes; returns the exit code.
int ProgramEntry();

}  // namespace lantrel
