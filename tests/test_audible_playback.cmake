find_package(X11 REQUIRED)
target_link_libraries(${test_target} PRIVATE X11::X11 X11::Xtst)
# The demo plays the soundtrack the build generates into a private PulseAudio
# server, whose sink's monitor parec records.
find_program(VESK_PULSEAUDIO_PROGRAM pulseaudio)
find_program(VESK_PAREC_PROGRAM parec)
target_compile_definitions(${test_target} PRIVATE
  VESK_BINARY="$<TARGET_FILE:vesk>"
  VESK_SOUNDTRACK="${CMAKE_BINARY_DIR}/Vesk.vhs"
  VESK_PULSEAUDIO="${VESK_PULSEAUDIO_PROGRAM}"
  VESK_PAREC="${VESK_PAREC_PROGRAM}")
add_dependencies(${test_target} vesk vesk-soundtrack)
