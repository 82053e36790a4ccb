#include "app/program.h"

int main() { return lantrel::ProgramEntry(); }
