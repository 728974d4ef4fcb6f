target_compile_definitions(${test_target} PRIVATE VESK_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/golden")
# Every scene in whole frames and regions: 12 s.
vesk_test_timeout(120)

# Writes the golden set anew (scripts/update-golden.sh); a program, not a
# test, so that no run of the suite can store pictures instead of checking
# them.
add_executable(store_golden_pictures ${CMAKE_CURRENT_LIST_DIR}/store_golden_pictures.cpp)
target_link_libraries(store_golden_pictures PRIVATE vesk_test_support vesk_test_warnings vesk_sanitize)
