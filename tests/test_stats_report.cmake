vesk_test_runs_demo(${test_target})
# The demo runs under apitrace with the soundtrack the build generates.
find_program(VESK_APITRACE_PROGRAM apitrace)
target_compile_definitions(${test_target} PRIVATE
  VESK_APITRACE="${VESK_APITRACE_PROGRAM}"
  VESK_SOUNDTRACK="${CMAKE_BINARY_DIR}/Vesk.vhs")
add_dependencies(${test_target} vesk-soundtrack)
