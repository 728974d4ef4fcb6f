# The host's sources that every edition compiles: the desktop's host library
# (host/CMakeLists.txt, with platform/desktop's window and soundtrack
# player) and the browser edition (web/CMakeLists.txt, with platform/web's),
# each adding its platform's entry too. The command line's checks come from
# common/ (common/command_line.cpp).
set(VESK_HOST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/demo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/demo_options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_loop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_stats.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gpu_resources.cpp
  ${CMAKE_CURRENT_LIST_DIR}/letterbox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mesh.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pass_chain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_target.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shader_program.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timeline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/warm_up.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window.cpp)
