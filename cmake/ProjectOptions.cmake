# What every target of this project is compiled with: one INTERFACE target, linked PRIVATE by
# each of our own targets (third-party headers come in as SYSTEM includes and stay quiet).
option(TARNWICK_WERROR "Treat compiler warnings as errors (CI builds with it)" OFF)

add_library(tarnwick_options INTERFACE)
target_compile_options(tarnwick_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Wunused
  -Woverloaded-virtual -Wformat=2)
if(TARNWICK_WERROR)
  target_compile_options(tarnwick_options INTERFACE -Werror)
endif()
# Strings: no implicit conversions between QString and bytes, and "+" builds a QString in one
# allocation. No Qt keywords (signals/slots/emit) next to C++20 coroutines.
# Tests and benchmarks (tarnwick_test_options) may still write a string literal where a QString
# is expected: QT_RESTRICTED_CAST_FROM_ASCII accepts literals and nothing else.
set(_product $<NOT:$<BOOL:$<TARGET_PROPERTY:TARNWICK_TEST_CODE>>>)
target_compile_definitions(tarnwick_options INTERFACE
  QT_NO_CAST_TO_ASCII QT_USE_QSTRINGBUILDER QT_NO_KEYWORDS
  $<IF:${_product},QT_NO_CAST_FROM_ASCII,QT_RESTRICTED_CAST_FROM_ASCII>)
# Qt 6.7 and later can refuse connect() without a context object; Debian's Qt 6.4 has no switch.
if(Qt6Core_VERSION VERSION_GREATER_EQUAL 6.7)
  target_compile_definitions(tarnwick_options INTERFACE QT_NO_CONTEXTLESS_CONNECT)
endif()

# Marks every target defined under a folder (tests/, bench/) as test code (see above).
function(tarnwick_mark_test_code dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT type STREQUAL "UTILITY")
      set_target_properties(${target} PROPERTIES TARNWICK_TEST_CODE ON)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    tarnwick_mark_test_code(${subdir})
  endforeach()
endfunction()
