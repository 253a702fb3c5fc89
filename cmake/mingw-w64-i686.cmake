# Cross build for 32-bit Windows with Debian's mingw-w64 (g++-mingw-w64-i686).
#   cmake --preset windows
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_SYSTEM_VERSION 5.1)

set(mingw_prefix i686-w64-mingw32)
# The thread model whose runtime loads on XP. Up to GCC 12 it is win32. From GCC 13 on, the win32
# model's libstdc++ and libgcc call Vista's condition variables (for every static local) and
# GetThreadId, while the posix model's winpthreads of mingw-w64 11 and later asks only XP's
# kernel (that of mingw-w64 10, beside GCC 12, imports Vista's GetTickCount64).
execute_process(COMMAND ${mingw_prefix}-gcc-win32 -dumpversion OUTPUT_VARIABLE mingw_gcc_version
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
string(REGEX MATCH "^[0-9]+" mingw_gcc_major "${mingw_gcc_version}")  # Debian's says "12-win32"
if(mingw_gcc_major GREATER_EQUAL 13)
  set(mingw_threads posix)
else()
  set(mingw_threads win32)
endif()
set(CMAKE_C_COMPILER ${mingw_prefix}-gcc-${mingw_threads})
set(CMAKE_CXX_COMPILER ${mingw_prefix}-g++-${mingw_threads})
set(CMAKE_RC_COMPILER ${mingw_prefix}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Any Pentium-class (i586) processor: no CMOV, FCOMI, MMX or SSE assumed, x87 floating point
# (the runtime's members likewise, see I586Runtime.cmake); the API of Windows XP.
set(CMAKE_C_FLAGS_INIT "-march=i586 -mtune=generic -mfpmath=387 -D_WIN32_WINNT=0x0501 -DWINVER=0x0501")
set(CMAKE_CXX_FLAGS_INIT "-march=i586 -mtune=generic -mfpmath=387 -D_WIN32_WINNT=0x0501 -DWINVER=0x0501")
# Windows XP and later: the XP loader refuses a subsystem version above 5.1. One file each,
# needing only system DLLs; ASLR and DEP asked for. (Stripped after the link, see
# mbt_strip_keeping_symbols.)
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-static -static-libgcc -static-libstdc++ -Wl,--major-subsystem-version,5,--minor-subsystem-version,1 -Wl,--major-os-version,5,--minor-os-version,1 -Wl,--dynamicbase,--nxcompat")
