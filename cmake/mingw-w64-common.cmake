# What both MinGW-w64 toolchain files share; each sets CMAKE_SYSTEM_PROCESSOR
# and CME_MINGW_TRIPLE, then includes this file. The compilers are the
# posix thread model's (which std::thread needs). The C and C++ runtimes and
# winpthread are linked statically, so the executables need no DLL beside
# the system's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${CME_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CME_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${CME_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${CME_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${CME_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers come from the cross environment only; programs
# (code generators, the test emulator) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${CME_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test programs and the build's own tools (textures, demo map) run under
# Wine unless another emulator is named, with a Wine folder of the build's
# own (of the kind CME_WINEARCH names, when a toolchain file sets it) and
# without Wine's diagnostics.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(CME_WINE NAMES wine)
  if(CME_WINE)
    set(CME_WINE_ENV WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEDEBUG=-all)
    if(CME_WINEARCH)
      list(APPEND CME_WINE_ENV WINEARCH=${CME_WINEARCH})
    endif()
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${CME_WINE_ENV} ${CME_WINE})
  endif()
endif()
