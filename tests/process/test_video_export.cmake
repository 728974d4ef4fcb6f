# The export tests run vesk-capture and read its videos with ffmpeg/ffprobe.
target_compile_definitions(${test_target} PRIVATE VESK_CAPTURE_BINARY="$<TARGET_FILE:vesk-capture>")
add_dependencies(${test_target} vesk-capture)
# Many short exports, resumed, shared, damaged and joined: 67 s in the sanitizer
# build on two cores (44 s in the normal build).
vesk_test_timeout(600)

vesk_test_labels(sanitize)
