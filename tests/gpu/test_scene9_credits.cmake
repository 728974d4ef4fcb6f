# The scene-9 tests compare pictures with the font as drawn in its source.
target_compile_definitions(${test_target} PRIVATE
  VESK_FONT_SOURCE="${CMAKE_SOURCE_DIR}/common/font/glyphs.txt")
