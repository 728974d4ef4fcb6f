# The player plays into a private PulseAudio server, which the tests kill or
# freeze.
find_program(VESK_PULSEAUDIO_PROGRAM pulseaudio)
target_compile_definitions(${test_target} PRIVATE VESK_PULSEAUDIO="${VESK_PULSEAUDIO_PROGRAM}")
target_link_libraries(${test_target} PRIVATE vesk_host)

vesk_test_labels(sanitize)
# 31 s: the music plays in real time.
vesk_test_timeout(300)
