# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread model).
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DDRAVEL_WINDOWS_DEPS_PREFIX=<prefix made by scripts/cross-deps.sh>
#
# scripts/build-windows.sh does all of this in one go.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DRAVEL_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${DRAVEL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DRAVEL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${DRAVEL_MINGW_TRIPLE}-windres)

# Libraries and headers come from the mingw sysroot and from the prefix holding the
# cross-built libpng and libjpeg; programs run at build time are the host's.
set(CMAKE_FIND_ROOT_PATH /usr/${DRAVEL_MINGW_TRIPLE})
if(DRAVEL_WINDOWS_DEPS_PREFIX)
    list(APPEND CMAKE_FIND_ROOT_PATH "${DRAVEL_WINDOWS_DEPS_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# JUCE's CMake package is the host's: it brings module sources and the juceaide tool,
# both of which serve any target.
if(NOT JUCE_DIR)
    file(GLOB dravel_juce_dirs /usr/lib/*/cmake/JUCE-* /usr/lib/cmake/JUCE-*)
    if(dravel_juce_dirs)
        list(GET dravel_juce_dirs 0 dravel_juce_dir)
        set(JUCE_DIR "${dravel_juce_dir}" CACHE PATH "Folder holding JUCEConfig.cmake")
    endif()
endif()

# try_compile projects re-read this file; hand them the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DRAVEL_WINDOWS_DEPS_PREFIX)
