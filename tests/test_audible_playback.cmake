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
