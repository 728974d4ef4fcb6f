vesk_test_runs_demo(${test_target})
# Two runs of a few hundred frames each, in real time: 160 s.
vesk_test_timeout(900)

vesk_test_labels(long sanitize)
