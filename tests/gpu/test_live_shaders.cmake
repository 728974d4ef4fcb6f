# The live mode's shaders, read from a copy of the source tree's folder.
target_link_libraries(${test_target} PRIVATE vesk_live)
target_compile_definitions(${test_target} PRIVATE VESK_SHADER_SOURCE_DIR="${PROJECT_SOURCE_DIR}/shaders")

vesk_test_labels(sanitize)
