# scripts/play.sh, run from a copy in a folder of the test's own, with
# stand-ins for what it installs, builds and plays.
target_compile_definitions(${test_target} PRIVATE VESK_PLAY_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/play.sh")
