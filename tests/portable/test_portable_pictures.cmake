target_compile_definitions(${test_target} PRIVATE
  VESK_CAPTURE_BINARY="$<TARGET_FILE:vesk-capture>"
  VESK_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/golden")
target_include_directories(${test_target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/gpu)
add_dependencies(${test_target} vesk-capture)
# The golden set on both drivers: 45 s on two cores (SwiftShader 30 s,
# lavapipe 15 s).
vesk_test_timeout(400)
