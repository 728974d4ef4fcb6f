# The synth tests render the music through the generator library, run
# the vesk-synth command and open the result with the demo's own player.
# They measure its loudness and true peak with libebur128 (ITU-R BS.1770),
# and encode it to AAC and decode it again with ffmpeg, as a video export
# does.
pkg_check_modules(EBUR128 IMPORTED_TARGET libebur128)
if(NOT EBUR128_FOUND)
  message(FATAL_ERROR "libebur128 not found (Debian package libebur128-dev)")
endif()
find_program(VESK_FFMPEG_PROGRAM ffmpeg)
if(NOT VESK_FFMPEG_PROGRAM)
  message(FATAL_ERROR "ffmpeg not found (Debian package ffmpeg)")
endif()
target_link_libraries(${test_target} PRIVATE vesk_synth vesk_host PkgConfig::EBUR128)
target_compile_definitions(${test_target} PRIVATE VESK_FFMPEG="${VESK_FFMPEG_PROGRAM}")
vesk_test_labels(sanitize)
# It renders the whole piece eight times (twice itself, six times through
# vesk-synth) and has ffmpeg encode it to AAC and decode it four times: 55 s
# in the sanitizer build on two loaded cores, 11 s of which are ffmpeg's.
vesk_test_timeout(600)
target_compile_definitions(${test_target} PRIVATE VESK_SYNTH_BINARY="$<TARGET_FILE:vesk-synth>")
add_dependencies(${test_target} vesk-synth)

# The bytes of the soundtrack file the build generates, pinned by their
# SHA-256. The music is fully determined by the generator's code, so this
# hash changes only when the music is meant to change: a change to the song,
# an instrument, an effect or the mastering that alters the sound. Any other
# change to the generator (reorganising it, making it faster) must leave it
# as it is. When the music is changed on purpose, listen to the new file and
# put its hash here.
add_test(NAME test_soundtrack_file_hash
         COMMAND ${CMAKE_COMMAND} -E sha256sum ${CMAKE_BINARY_DIR}/Vesk.vhs)
set_tests_properties(test_soundtrack_file_hash PROPERTIES LABELS "unit;sanitize" TIMEOUT 60
  PASS_REGULAR_EXPRESSION "^ded663d7a58b56a948817e4e1517844fe975de61b7a7a514fbf8af5206123e46  ")
