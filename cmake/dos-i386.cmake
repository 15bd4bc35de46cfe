# tarvel.com for DOS on a 386 or later, with Debian's own g++: 16-bit
# code with 32-bit registers, no C library but the DOS runtime's.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(TARVEL_DOS ON CACHE BOOL "Build tarvel.com for DOS" FORCE)
