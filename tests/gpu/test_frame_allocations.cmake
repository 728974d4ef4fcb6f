# The allocations are counted by a replacement of the global allocator.
target_sources(${test_target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/allocation_count.cpp)
# It calls OpenGL itself (glFinish, glGetError).
target_link_libraries(${test_target} PRIVATE GLEW::GLEW OpenGL::GL)
# Every scene's frames: 28 s.
vesk_test_timeout(300)
