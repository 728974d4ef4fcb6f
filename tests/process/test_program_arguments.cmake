# The three programs, each run with arguments that end it before it opens a
# window or renders anything.
target_compile_definitions(${test_target} PRIVATE
  VESK_BINARY="$<TARGET_FILE:vesk>"
  VESK_CAPTURE_BINARY="$<TARGET_FILE:vesk-capture>"
  VESK_SYNTH_BINARY="$<TARGET_FILE:vesk-synth>"
  VESK_VERSION="${PROJECT_VERSION}")
add_dependencies(${test_target} vesk vesk-capture vesk-synth)
vesk_test_labels(sanitize)
# Each run ends at once: 2 s in all in the sanitizer build.
vesk_test_timeout(120)
