vesk_test_runs_demo(${test_target})
# The demo runs under apitrace (the tracer records its OpenGL calls; its dump
# is read back) with the soundtrack the build generates.
find_program(VESK_APITRACE_PROGRAM apitrace)
target_compile_definitions(${test_target} PRIVATE
  VESK_APITRACE="${VESK_APITRACE_PROGRAM}"
  VESK_SOUNDTRACK="${CMAKE_BINARY_DIR}/Vesk.vhs")
add_dependencies(${test_target} vesk-soundtrack)
# The music's 198 s, start-up and reading the trace, with room for a slow machine.
set_tests_properties(${test_target} PROPERTIES TIMEOUT 1200)
# Every scene must be reached, and a frame that takes longer than a scene's
# 15 s on screen would skip it: on a loaded machine the heavy scenes come
# close. CTest gives the run both processors of a -j2 run, alone.
set_tests_properties(${test_target} PROPERTIES PROCESSORS 2)
