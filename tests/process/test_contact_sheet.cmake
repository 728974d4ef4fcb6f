# The contact sheet test runs vesk-capture once and reads the labels in the
# demo's font. Rendering 27 whole frames twice (the sheet and the captures
# to compare with) takes minutes on a CPU.
target_compile_definitions(${test_target} PRIVATE VESK_CAPTURE_BINARY="$<TARGET_FILE:vesk-capture>"
                                                  VESK_GLYPHS_FILE="${PROJECT_SOURCE_DIR}/common/font/glyphs.txt")
add_dependencies(${test_target} vesk-capture)

# 53 s.
vesk_test_timeout(600)

vesk_test_labels(long)
