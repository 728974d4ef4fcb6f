# The live mode's frame loop, with the shaders read from a copy of the source
# tree's folder; the allocations are counted by a replacement of the global
# allocator. The test presses keys through GLFW and reads the window back
# with OpenGL calls of its own.
target_link_libraries(${test_target} PRIVATE vesk_live glfw GLEW::GLEW OpenGL::GL)
target_compile_definitions(${test_target} PRIVATE VESK_SHADER_SOURCE_DIR="${PROJECT_SOURCE_DIR}/shaders")
target_sources(${test_target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/allocation_count.cpp)
