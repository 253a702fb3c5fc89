/* Put before every C++ source of the Windows build by mingw-w64-i686.cmake.
 *
 * GCC 13 and later build libstdc++ for the win32 thread model with Windows Vista's condition
 * variables, so its headers (<memory>, through the atomic waits of C++20) name __gthread_cond_t,
 * which the thread header declares only when it sees _WIN32_WINNT 0x0600 or later. That one
 * header sees Vista; everything after it, <windows.h> included, still sees XP's API. Declaring
 * Vista's types imports nothing: only a call to a condition variable would, and no source makes
 * one. tests/wine/pe_check.py proves that every import is on the XP list. */
#if defined(__cplusplus) && __GNUC__ >= 13
#pragma push_macro("_WIN32_WINNT")
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#include <bits/c++config.h>
#include <bits/gthr.h>
#pragma pop_macro("_WIN32_WINNT")
#endif
