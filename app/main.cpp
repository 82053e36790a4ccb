#include "app/program.h"
#include "platform/gui_runtime.h"

// The platform's shut-down follows the entry routine: exit routines, then the process ends.
int main() { lantrel::ExitProgram(lantrel::ProgramEntry()); }
