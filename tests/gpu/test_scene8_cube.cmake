# The cube's texture is drawn into a framebuffer of the test's own and read
# back with OpenGL calls.
target_link_libraries(${test_target} PRIVATE GLEW::GLEW OpenGL::GL)
