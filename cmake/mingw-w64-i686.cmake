# Cross-building the 32-bit Windows programs on Linux with Debian's MinGW-w64
# (g++-mingw-w64-i686-posix). Test programs and the build's tools run under
# Wine in a 32-bit Wine folder (Debian's wine32, of the i386 architecture,
# runs them).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CME_MINGW_TRIPLE i686-w64-mingw32)
set(CME_WINEARCH win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
