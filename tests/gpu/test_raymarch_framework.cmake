# The probe passes read the shader library texts from the source tree.
target_compile_definitions(${test_target} PRIVATE VESK_SHADER_DIR="${PROJECT_SOURCE_DIR}/shaders")
# Its probe passes are drawn and read back with OpenGL calls of its own.
target_link_libraries(${test_target} PRIVATE GLEW::GLEW OpenGL::GL)
