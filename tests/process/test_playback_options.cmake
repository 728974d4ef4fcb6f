vesk_test_runs_demo(${test_target})

vesk_test_labels(sanitize)
