# Cross build for 64-bit Windows with Debian's mingw-w64. The posix-thread compilers:
# the win32 thread model of GCC 12 has no std::thread or std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(WQX_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${WQX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${WQX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${WQX_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${WQX_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Header-only dependencies come from their Debian packages (no mingw build needed):
# only their own folders of the build machine's headers are seen (HostHeaders.cmake).
# GoogleTest is built for the target from Debian's source package.
set(WQX_HOST_INCLUDE_DIR /usr/include CACHE PATH "where the header-only packages keep their headers")
set(WQX_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources, built for the target")

# The C++ runtime goes into the executables and the DLL: they run without mingw's DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
