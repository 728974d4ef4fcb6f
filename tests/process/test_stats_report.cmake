vesk_test_traces_demo(${test_target})
