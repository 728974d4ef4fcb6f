target_compile_definitions(${test_target} PRIVATE VESK_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/golden")
