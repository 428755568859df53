# Cross-builds the Windows x86-64 program on Debian with mingw-w64 (POSIX
# threads flavour, package g++-mingw-w64-x86-64-posix).
#
#   cmake -S . -B build-win -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#     -DTIVALONA_WIN_DEPS="$(scripts/build-win-deps)"
#
# TIVALONA_WIN_DEPS (cache variable, or the environment variable of the same
# name) is the prefix that scripts/build-win-deps fills with the cross-built
# libraries. Only that prefix and the mingw sysroot are searched for headers,
# libraries, packages and pkg-config files: the Linux host's /usr/include and
# /usr/lib never leak into a Windows build. Include
# "${TIVALONA_WIN_DEPS}/tivalona-win-deps.cmake" for the imported targets.
#
# Test executables run under Wine through CMAKE_CROSSCOMPILING_EMULATOR, so
# ctest works unchanged; scripts/win/wine-run keeps Wine headless and quiet.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TIVALONA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TIVALONA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TIVALONA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TIVALONA_MINGW_TRIPLE}-windres)

# A project that names no standard of its own still gets the one the client
# is written in.
if(NOT DEFINED CMAKE_CXX_STANDARD)
  set(CMAKE_CXX_STANDARD 20)
  set(CMAKE_CXX_STANDARD_REQUIRED ON)
endif()

# The toolchain file is read again for every try_compile; these carry the
# prefix there.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TIVALONA_WIN_DEPS)
if(NOT TIVALONA_WIN_DEPS AND DEFINED ENV{TIVALONA_WIN_DEPS})
  set(TIVALONA_WIN_DEPS "$ENV{TIVALONA_WIN_DEPS}")
endif()
set(TIVALONA_WIN_DEPS "${TIVALONA_WIN_DEPS}" CACHE PATH
    "Prefix of the cross-built Windows libraries (scripts/build-win-deps prints it)")

set(CMAKE_FIND_ROOT_PATH /usr/${TIVALONA_MINGW_TRIPLE})
if(TIVALONA_WIN_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH "${TIVALONA_WIN_DEPS}")
endif()
# Programs (code generators, python, wine) come from the host; everything
# that ends up in the executable comes from the roots above.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config would otherwise read the host's .pc files.
if(TIVALONA_WIN_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} "${TIVALONA_WIN_DEPS}/lib/pkgconfig:${TIVALONA_WIN_DEPS}/share/pkgconfig")
else()
  set(ENV{PKG_CONFIG_LIBDIR} "/usr/${TIVALONA_MINGW_TRIPLE}/lib/pkgconfig")
endif()
set(ENV{PKG_CONFIG_PATH} "")

# The GCC, libstdc++ and winpthread runtimes go into the executable, so it
# needs no mingw DLL beside it. -static makes -l prefer archives, which is
# what takes winpthread in statically; Windows' own import libraries are
# archives as well and keep working.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest and add_custom_command run Windows executables through Wine.
get_filename_component(_tivalona_wine_run "${CMAKE_CURRENT_LIST_DIR}/../scripts/win/wine-run" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_tivalona_wine_run}")
unset(_tivalona_wine_run)
