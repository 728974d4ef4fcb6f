find_package(X11 REQUIRED)
target_link_libraries(${test_target} PRIVATE vesk_live X11::X11 X11::Xtst)
target_compile_definitions(${test_target} PRIVATE
  VESK_BINARY="$<TARGET_FILE:vesk>"
  VESK_CAPTURE_BINARY="$<TARGET_FILE:vesk-capture>"
  VESK_SHADER_SOURCE_DIR="${PROJECT_SOURCE_DIR}/shaders")
add_dependencies(${test_target} vesk vesk-capture)
