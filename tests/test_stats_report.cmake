find_package(X11 REQUIRED)
target_link_libraries(${test_target} PRIVATE X11::X11 X11::Xtst)
# The demo runs under apitrace with the soundtrack the build generates.
find_program(VESK_APITRACE_PROGRAM apitrace)
target_compile_definitions(${test_target} PRIVATE
  VESK_APITRACE="${VESK_APITRACE_PROGRAM}"
  VESK_BINARY="$<TARGET_FILE:vesk>"
  VESK_SOUNDTRACK="${CMAKE_BINARY_DIR}/Vesk.vhs")
add_dependencies(${test_target} vesk vesk-soundtrack)
