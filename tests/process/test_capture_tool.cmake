# The output of --bench --json is parsed as JSON.
target_link_libraries(${test_target} PRIVATE vesk::nlohmann_json)
target_compile_definitions(${test_target} PRIVATE VESK_CAPTURE_BINARY="$<TARGET_FILE:vesk-capture>")
add_dependencies(${test_target} vesk-capture)

vesk_test_labels(sanitize)
