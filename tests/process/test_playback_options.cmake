vesk_test_runs_demo(${test_target})
# It starts the demo: 16 s in the sanitizer build.
vesk_test_timeout(300)

vesk_test_labels(sanitize)
