# vesk_sanitize: AddressSanitizer (with LeakSanitizer) and
# UndefinedBehaviorSanitizer for every target of the project's own, linked
# PRIVATE by each of them; empty unless VESK_SANITIZE is on. Kept in a build
# directory of its own:
#   cmake --preset sanitize      (build-sanitize/, CMakePresets.json)
# Any report ends the process with an error, so a test fails on the first one.
# Every program the tests run links it, so each carries the runtime itself.
option(VESK_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
add_library(vesk_sanitize INTERFACE)
if(VESK_SANITIZE)
  if(MSVC)
    message(FATAL_ERROR "VESK_SANITIZE is for GCC and Clang")
  endif()
  target_compile_options(vesk_sanitize INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all
                                                 -fno-omit-frame-pointer)
  target_link_options(vesk_sanitize INTERFACE -fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC's sanitizer instrumentation gives false "may be used uninitialized"
    # warnings (here inside libstdc++'s <regex>); the normal build still checks.
    target_compile_options(vesk_sanitize INTERFACE -Wno-maybe-uninitialized)
  endif()
endif()
