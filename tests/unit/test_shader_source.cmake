# The resolver itself, and the source tree's shader folder to resolve.
target_link_libraries(${test_target} PRIVATE vesk_shader_source)
target_compile_definitions(${test_target} PRIVATE VESK_SHADER_SOURCE_DIR="${PROJECT_SOURCE_DIR}/shaders")

vesk_test_labels(sanitize)
