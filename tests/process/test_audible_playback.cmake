vesk_test_runs_demo(${test_target})
# The demo plays the soundtrack the build generates into a private PulseAudio
# server, whose sink's monitor parec records.
find_program(VESK_PULSEAUDIO_PROGRAM pulseaudio)
find_program(VESK_PAREC_PROGRAM parec)
target_compile_definitions(${test_target} PRIVATE
  VESK_SOUNDTRACK="${CMAKE_BINARY_DIR}/Vesk.vhs"
  VESK_PULSEAUDIO="${VESK_PULSEAUDIO_PROGRAM}"
  VESK_PAREC="${VESK_PAREC_PROGRAM}")
add_dependencies(${test_target} vesk-soundtrack)
# The music plays in real time through a sound server that a busy machine
# can starve (once seen while a build ran beside it): the test runs alone.
# No lock can say that: what it needs is the machine's processors, which
# the other tests share without naming them.
set_tests_properties(${test_target} PROPERTIES RUN_SERIAL TRUE)
# 27 s; it gives the demo's run up to 300 s to end before it fails.
vesk_test_timeout(600)
