# The synth tests render the music through the generator library, run
# the vesk-synth command and open the result with the demo's own player.
target_link_libraries(${test_target} PRIVATE vesk_synth vesk_host)
vesk_test_labels(sanitize)
# It renders stretches of the music: 25 s in the sanitizer build.
vesk_test_timeout(300)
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
  PASS_REGULAR_EXPRESSION "^afa12e7476dcbcea57dbc809fdcf6fe7b0730a7fea795f7fb008e2caa2be0dd3  ")
