target_link_libraries(${test_target} PRIVATE vesk_command_line)

vesk_test_labels(sanitize)
