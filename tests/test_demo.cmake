find_package(X11 REQUIRED)
target_link_libraries(${test_target} PRIVATE X11::X11 X11::Xtst)
target_compile_definitions(${test_target} PRIVATE VESK_BINARY="$<TARGET_FILE:vesk>")
add_dependencies(${test_target} vesk)

# A test build of the demo in which VESK_FAULT provokes start-up failures
# (host/startup_faults.h); the same sources as the demo otherwise.
get_target_property(vesk_host_sources vesk_host SOURCES)
list(TRANSFORM vesk_host_sources PREPEND ${PROJECT_SOURCE_DIR}/host/)
get_target_property(vesk_host_links vesk_host LINK_LIBRARIES)
add_executable(vesk-faults ${PROJECT_SOURCE_DIR}/host/main.cpp ${vesk_host_sources})
target_include_directories(vesk-faults PRIVATE ${PROJECT_SOURCE_DIR}/host)
target_compile_definitions(vesk-faults PRIVATE VESK_STARTUP_FAULTS)
target_link_libraries(vesk-faults PRIVATE ${vesk_host_links})
target_compile_definitions(${test_target} PRIVATE VESK_FAULTS_BINARY="$<TARGET_FILE:vesk-faults>")
add_dependencies(${test_target} vesk-faults)
# main.cpp runs the live mode when asked to.
target_link_libraries(vesk-faults PRIVATE vesk_live)
