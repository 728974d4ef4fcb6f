# The resolver itself, and the source tree's shader folder to resolve, its
# results set against the texts the build embedded.
target_link_libraries(${test_target} PRIVATE vesk_shader_source vesk_shader_texts)
target_compile_definitions(${test_target} PRIVATE VESK_SHADER_SOURCE_DIR="${PROJECT_SOURCE_DIR}/shaders")

vesk_test_labels(sanitize)
