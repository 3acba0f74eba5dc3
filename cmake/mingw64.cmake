# Cross build for 64-bit Windows with Debian's MinGW-w64 (POSIX threads: the win32 variant has no
# std::mutex), everything linked static so that kavu.exe imports only Windows' own DLLs.
# The libraries come from the prefix scripts/deps-windows builds: -DKAVU_WINDOWS_DEPS=<prefix>.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KAVU_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KAVU_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KAVU_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KAVU_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${KAVU_MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${KAVU_MINGW_TRIPLET}-ranlib CACHE FILEPATH "")

# Passed on to try_compile projects, which read the toolchain file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KAVU_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${KAVU_MINGW_TRIPLET})
if(KAVU_WINDOWS_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${KAVU_WINDOWS_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

# Programs built here run under Wine, tests through ctest and gtest discovery alike.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
