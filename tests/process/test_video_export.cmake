# The export tests run vesk-capture and read its videos with ffmpeg/ffprobe.
target_compile_definitions(${test_target} PRIVATE VESK_CAPTURE_BINARY="$<TARGET_FILE:vesk-capture>")
add_dependencies(${test_target} vesk-capture)
# Many short exports, resumed and joined: 41 s in the sanitizer build.
vesk_test_timeout(600)

vesk_test_labels(sanitize)
