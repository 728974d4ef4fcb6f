# The host's GL pieces are checked with OpenGL calls of the test's own.
target_link_libraries(${test_target} PRIVATE GLEW::GLEW OpenGL::GL)

vesk_test_labels(sanitize)
