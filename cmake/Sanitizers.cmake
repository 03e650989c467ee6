# Sanitizer builds.
#
# TARNWICK_SANITIZE: every target of the normal build (client, core, ui, app, tests) with
# AddressSanitizer and UndefinedBehaviorSanitizer; Qt and the other system libraries are not
# instrumented.
#
# TARNWICK_FUZZ: the libFuzzer targets of fuzz/ over the client and core libraries (clang only).
# Everything is compiled with the fuzzer's coverage hooks plus ASan and UBSan; the widgets, the
# local endpoint, the test suites and the benchmarks are left out. scripts/fuzz drives it.
option(TARNWICK_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(TARNWICK_FUZZ "Build only the libFuzzer targets over client and core (needs clang)" OFF)

if(TARNWICK_SANITIZE AND TARNWICK_FUZZ)
  message(FATAL_ERROR "TARNWICK_SANITIZE and TARNWICK_FUZZ are separate builds; pick one")
endif()

if(TARNWICK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(TARNWICK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TARNWICK_FUZZ needs clang (libFuzzer); configure with CXX=clang++-14")
  endif()
  set(TARNWICK_CORE_ONLY ON CACHE BOOL "" FORCE)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
