vesk_test_runs_demo(${test_target})
# The speeds' test plays the music into a private PulseAudio server too;
# pactl tells that it plays there.
find_program(VESK_PULSEAUDIO_PROGRAM pulseaudio)
find_program(VESK_PACTL_PROGRAM pactl)
target_link_libraries(${test_target} PRIVATE vesk_live vesk_font)
target_compile_definitions(${test_target} PRIVATE
  VESK_CAPTURE_BINARY="$<TARGET_FILE:vesk-capture>"
  VESK_SHADER_SOURCE_DIR="${PROJECT_SOURCE_DIR}/shaders"
  VESK_PULSEAUDIO="${VESK_PULSEAUDIO_PROGRAM}"
  VESK_PACTL="${VESK_PACTL_PROGRAM}")
add_dependencies(${test_target} vesk-capture)

vesk_test_labels(sanitize)
