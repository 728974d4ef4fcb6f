# The allocations are counted by a replacement of the global allocator.
target_sources(${test_target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/allocation_count.cpp)
