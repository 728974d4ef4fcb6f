# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix thread
# model), for the libraries and the project alike (scripts/build-windows.sh).
#
# VESK_WINDOWS_PREFIX lists the folders that hold the static mingw builds of
# GLFW, GLEW, Assimp and minizip and the header-only libraries (one folder
# each in the script's cache); they are searched together with the
# toolchain's own folder. Programs (glslangValidator, pkg-config) come from
# the build host.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VESK_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VESK_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VESK_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VESK_MINGW_TRIPLET}-windres)

# Passed on to try_compile projects, which read the toolchain file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VESK_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${VESK_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Statically linked console programs: the C++ runtime, winpthread and every
# library go into the .exe, so it loads only Windows' own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

if(VESK_WINDOWS_PREFIX)
  # Searched first. The header-only libraries (stb, cxxopts, nlohmann's JSON)
  # are found in their include folders like any other.
  list(PREPEND CMAKE_FIND_ROOT_PATH ${VESK_WINDOWS_PREFIX})
  # Assimp's exported link interface names minizip by its bare name.
  foreach(folder IN LISTS VESK_WINDOWS_PREFIX)
    string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -L${folder}/lib")
  endforeach()
endif()
