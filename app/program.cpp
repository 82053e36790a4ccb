#include "app/program.h"

#include <cstdio>

namespace lantrel {

int ProgramEntry() {
  std::puts("lantrel: the window is not built yet; the text runtime and its tests are in place.");
  return 0;
}

}  // namespace lantrel
