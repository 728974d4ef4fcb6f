# The probe passes read the shader library texts from the source tree.
target_compile_definitions(${test_target} PRIVATE VESK_SHADER_DIR="${PROJECT_SOURCE_DIR}/shaders")
