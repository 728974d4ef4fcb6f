# Both programs' command lines: the demo and vesk-capture, run with bad
# arguments (neither opens a window or a context for them).
vesk_test_runs_demo(${test_target})
target_compile_definitions(${test_target} PRIVATE VESK_CAPTURE_BINARY="$<TARGET_FILE:vesk-capture>")
add_dependencies(${test_target} vesk-capture)

vesk_test_labels(sanitize)
