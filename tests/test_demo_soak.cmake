vesk_test_runs_demo(${test_target})
