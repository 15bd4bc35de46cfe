# Cross-building for 64-bit Windows with Debian's mingw-w64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOOLCHAIN_PREFIX x86_64-w64-mingw32-)
# startlog's workers are std::threads, which only the posix thread model
# of mingw-w64 gives.
find_program(MINGW_POSIX_CXX ${TOOLCHAIN_PREFIX}g++-posix)
if(MINGW_POSIX_CXX)
  set(CMAKE_CXX_COMPILER ${MINGW_POSIX_CXX})
else()
  set(CMAKE_CXX_COMPILER ${TOOLCHAIN_PREFIX}g++)
endif()
set(CMAKE_RC_COMPILER ${TOOLCHAIN_PREFIX}windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
