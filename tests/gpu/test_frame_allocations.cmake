# The live mode's work between frames is checked too.
target_link_libraries(${test_target} PRIVATE vesk_live)
target_compile_definitions(${test_target} PRIVATE VESK_SHADER_SOURCE_DIR="${PROJECT_SOURCE_DIR}/shaders")
