# Only the checked build (-DVESK_SHADER_CHECKS=ON, a build folder of its own)
# runs it: `ctest -L checks`. 60 whole frames of every pass: about 60 s on
# two cores.
vesk_test_labels(checks)
vesk_test_timeout(600)
if(NOT VESK_SHADER_CHECKS)
  set_tests_properties(${test_target} PROPERTIES DISABLED TRUE)
endif()
