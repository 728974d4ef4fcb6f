# vesk_warnings: what every target of the project's own compiles with, the
# C++ standard and the warnings, linked PRIVATE by each of them (the top
# CMakeLists.txt, web/ and tests/wine/ include this file). Third-party code
# compiled into one of them (stb's implementations in png_file.cpp and
# png_read.cpp) turns off on its own source file the warnings it trips.
add_library(vesk_warnings INTERFACE)
target_compile_features(vesk_warnings INTERFACE cxx_std_20)
if(NOT MSVC)
  target_compile_options(vesk_warnings INTERFACE -Wall -Wextra)
endif()
