vesk_test_runs_demo(${test_target})
target_link_libraries(${test_target} PRIVATE vesk_live vesk_font)
target_compile_definitions(${test_target} PRIVATE
  VESK_CAPTURE_BINARY="$<TARGET_FILE:vesk-capture>"
  VESK_SHADER_SOURCE_DIR="${PROJECT_SOURCE_DIR}/shaders")
add_dependencies(${test_target} vesk-capture)

vesk_test_labels(sanitize)
