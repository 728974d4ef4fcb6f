vesk_test_runs_demo(${test_target})
# The live mode's end on a signal reads the source tree's shaders.
target_compile_definitions(${test_target} PRIVATE VESK_SHADER_SOURCE_DIR="${PROJECT_SOURCE_DIR}/shaders")

# A test build of the demo in which VESK_FAULT provokes start-up failures
# (host/startup_faults.h); the same sources and libraries as the demo
# otherwise (host/CMakeLists.txt).
vesk_add_host_library(vesk_host_faults)
target_compile_definitions(vesk_host_faults PUBLIC VESK_STARTUP_FAULTS)
vesk_add_live_library(vesk_live_faults vesk_host_faults)
add_executable(vesk-faults ${PROJECT_SOURCE_DIR}/host/platform/desktop/main.cpp)
target_link_libraries(vesk-faults PRIVATE vesk_host_faults vesk_live_faults vesk_soundtrack_file vesk_version vesk_warnings
                      vesk_sanitize)
target_compile_definitions(${test_target} PRIVATE VESK_FAULTS_BINARY="$<TARGET_FILE:vesk-faults>")
add_dependencies(${test_target} vesk-faults)

vesk_test_labels(sanitize)
