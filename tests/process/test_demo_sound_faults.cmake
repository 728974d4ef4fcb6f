vesk_test_runs_demo(${test_target})
# The demo plays the soundtrack the build generates into a private PulseAudio
# server, which the tests kill or freeze; pactl tells when the music plays.
find_program(VESK_PULSEAUDIO_PROGRAM pulseaudio)
find_program(VESK_PACTL_PROGRAM pactl)
target_compile_definitions(${test_target} PRIVATE
  VESK_SOUNDTRACK="${CMAKE_BINARY_DIR}/Vesk.vhs"
  VESK_PULSEAUDIO="${VESK_PULSEAUDIO_PROGRAM}"
  VESK_PACTL="${VESK_PACTL_PROGRAM}")
add_dependencies(${test_target} vesk-soundtrack)

vesk_test_labels(sanitize)
# 30 s; each run has the start-up's 240 s before it is taken for hung.
vesk_test_timeout(900)
