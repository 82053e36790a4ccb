# Every third-party dependency is found here, with the Debian package that provides it.
find_package(PkgConfig REQUIRED)

macro(lantrel_require found package what)
  if(NOT ${found})
    message(FATAL_ERROR "${what} not found: install the Debian package ${package} (scripts/setup.sh does)")
  endif()
endmacro()

find_package(ICU COMPONENTS uc i18n)
lantrel_require(ICU_FOUND libicu-dev "ICU")

find_package(CURL)
lantrel_require(CURL_FOUND libcurl4-openssl-dev "libcurl")

pkg_check_modules(PCRE2_16 IMPORTED_TARGET libpcre2-16)
lantrel_require(PCRE2_16_FOUND libpcre2-dev "PCRE2 (16-bit library)")

find_package(Qt6 COMPONENTS Core Gui Widgets Test)
lantrel_require(Qt6_FOUND qt6-base-dev "Qt 6 Widgets")

find_package(Threads REQUIRED)

if(LANTREL_BUILD_TESTS)
  find_package(GTest)
  lantrel_require(GTest_FOUND "libgtest-dev libgmock-dev" "GoogleTest")
endif()

if(LANTREL_BUILD_BENCH)
  find_package(benchmark)
  lantrel_require(benchmark_FOUND libbenchmark-dev "Google Benchmark")
endif()
