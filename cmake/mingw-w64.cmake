# Cross-building the core and pngb64 for 64-bit Windows with Debian's
# MinGW-w64 (g++-mingw-w64-x86-64, libz-mingw-w64-dev); the tests run under
# Wine. Everything is linked statically, so the programs need no DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ZLIB_USE_STATIC_LIBS ON)
# Address-space layout randomisation with 64-bit entropy and no execution
# from data pages (DllCharacteristics DYNAMIC_BASE, HIGH_ENTROPY_VA,
# NX_COMPAT; tools/test-windows.sh checks the header). Imports stay ordinary,
# not delay-loaded: the loader resolves them at start-up, before anything
# could change where libraries are looked for.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--dynamicbase,--high-entropy-va,--nxcompat")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,--dynamicbase,--high-entropy-va,--nxcompat")
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
# pkg-config must not offer the build machine's libraries (libdeflate).
set(ENV{PKG_CONFIG_LIBDIR} "/usr/x86_64-w64-mingw32/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
# GCC for 64-bit Windows does not keep the stack 32-byte aligned for AVX
# values it spills (GCC bug 54412); unaligned moves are as fast and never fault.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
