// Built into the window tests: leaks that LeakSanitizer must not count
// against us, of third-party libraries only (the same as tests/lsan.supp).
// fontconfig keeps its configuration and font caches for the life of the
// process; Qt loads it to find the window's fonts.
extern "C" const char* __lsan_default_suppressions();  // NOLINT(bugprone-reserved-identifier)

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
