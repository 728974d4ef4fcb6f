find_package(X11 REQUIRED)
target_link_libraries(${test_target} PRIVATE X11::X11 X11::Xtst)
target_compile_definitions(${test_target} PRIVATE VESK_BINARY="$<TARGET_FILE:vesk>")
add_dependencies(${test_target} vesk)
