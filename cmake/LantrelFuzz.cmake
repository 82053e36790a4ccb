# libFuzzer build (LANTREL_FUZZ=ON): clang only. Every library is compiled with
# coverage instrumentation and ASan + UBSan, so that the fuzzers see and check
# the code they drive; each fuzz target links libFuzzer's main.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "LANTREL_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++ "
                      "(Debian packages clang and libclang-rt-14-dev; scripts/fuzz.sh does this)")
endif()

# A fuzz build holds the libraries and the fuzz targets only: tests, benchmarks
# and the window are built by the ordinary builds.
set(LANTREL_BUILD_TESTS OFF)
set(LANTREL_BUILD_BENCH OFF)

add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)

# lantrel_add_fuzzer(name SOURCES a.cpp ... LIBS lib ... [ARGS -flag=value ...])
# Adds one libFuzzer executable, build-dir/fuzz/<name>, with the shared fuzz
# support. Its seeds live in fuzz/corpus/<name>/; ARGS are passed to every run
# of it by scripts/fuzz.sh (such as -max_len for a target whose reference
# check is slow on long inputs).
function(lantrel_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ARGS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/fuzz_support.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  lantrel_set_warnings(${name})
  string(JOIN " " args ${ARG_ARGS})
  set_property(GLOBAL APPEND PROPERTY LANTREL_FUZZERS "${name}\t${args}")
endfunction()

# Writes build-dir/fuzz/fuzzers.txt, one line per fuzz target: its name, a
# tab, its extra arguments. scripts/fuzz.sh runs what it lists.
function(lantrel_write_fuzzer_list)
  get_property(fuzzers GLOBAL PROPERTY LANTREL_FUZZERS)
  list(JOIN fuzzers "\n" content)
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz/fuzzers.txt "${content}\n")
endfunction()
