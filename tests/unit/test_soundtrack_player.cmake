# The test writes its fixture (a file with pictures and sound) with GStreamer
# itself.
target_link_libraries(${test_target} PRIVATE vesk_host X11::X11 PkgConfig::GSTREAMER)

vesk_test_labels(sanitize)
