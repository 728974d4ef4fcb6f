# The soundtrack tests render the music through the generator library, run
# the vesk-synth command and open the result with the demo's own player.
target_link_libraries(${test_target} PRIVATE vesk_synth vesk_host)
target_compile_definitions(${test_target} PRIVATE VESK_SYNTH_BINARY="$<TARGET_FILE:vesk-synth>")
add_dependencies(${test_target} vesk-synth)
