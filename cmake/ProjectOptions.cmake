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
# Tests and benchmarks may still write a string literal where a QString is expected:
# QT_RESTRICTED_CAST_FROM_ASCII accepts literals and nothing else. Their targets carry the
# TARNWICK_TEST_CODE property, which every target takes from the variable of the same name
# (set in tests/ and bench/).
define_property(TARGET PROPERTY TARNWICK_TEST_CODE INITIALIZE_FROM_VARIABLE TARNWICK_TEST_CODE)
set(_product $<NOT:$<BOOL:$<TARGET_PROPERTY:TARNWICK_TEST_CODE>>>)
target_compile_definitions(tarnwick_options INTERFACE
  QT_NO_CAST_TO_ASCII QT_USE_QSTRINGBUILDER QT_NO_KEYWORDS
  $<IF:${_product},QT_NO_CAST_FROM_ASCII,QT_RESTRICTED_CAST_FROM_ASCII>)
# Qt 6.7 and later can refuse connect() without a context object; Debian's Qt 6.4 has no switch.
if(Qt6Core_VERSION VERSION_GREATER_EQUAL 6.7)
  target_compile_definitions(tarnwick_options INTERFACE QT_NO_CONTEXTLESS_CONNECT)
endif()
