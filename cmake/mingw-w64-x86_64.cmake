# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the POSIX threads
# flavour). Libraries built for the target are installed under MASKPAIR_TARGET_PREFIX.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
if(MASKPAIR_TARGET_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${MASKPAIR_TARGET_PREFIX})
endif()
# Programs run on the build machine; headers, libraries and packages are the target's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One .exe that needs no DLL beside it: the C and C++ runtimes, winpthreads,
# libpng and zlib all linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
