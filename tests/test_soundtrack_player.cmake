target_link_libraries(${test_target} PRIVATE vesk_host X11::X11)
