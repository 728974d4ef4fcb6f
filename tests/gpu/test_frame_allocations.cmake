# The live mode's work between frames is checked too.
target_link_libraries(${test_target} PRIVATE vesk_live)
# It calls OpenGL itself (glFinish, glGetError).
target_link_libraries(${test_target} PRIVATE GLEW::GLEW OpenGL::GL)
target_compile_definitions(${test_target} PRIVATE VESK_SHADER_SOURCE_DIR="${PROJECT_SOURCE_DIR}/shaders")
# Every scene's frames, and the live mode's rebuilds: 28 s.
vesk_test_timeout(300)
