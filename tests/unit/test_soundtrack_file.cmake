target_link_libraries(${test_target} PRIVATE vesk_soundtrack_file)
vesk_test_labels(sanitize)
