vesk_test_traces_demo(${test_target})
# The music's 198 s, start-up and reading the trace (200 s in all), with
# room for a slow machine: the test itself gives the run 600 s more than the
# music before it fails.
vesk_test_timeout(1200)
# Every scene must be reached, and a frame that takes longer than a scene's
# 15 s on screen would skip it: on a loaded machine the heavy scenes come
# close. CTest gives the run both processors of a -j2 run, alone.
set_tests_properties(${test_target} PROPERTIES PROCESSORS 2)

vesk_test_labels(long)
