// The one way the window layer and its backends end the program on an error it cannot go on
// from: one line on standard error, "Project1: what", and status 1. Needs nothing, so every
// backend may include it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace platform {

// Ends at once, running no destructor of a static: where the window system has gone away they
// would ask it for things again (Xlib's I/O error handler may not return).
[[noreturn]] inline void Fatal(std::string_view program_name, std::string_view what) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(program_name.size()), program_name.data(),
               static_cast<int>(what.size()), what.data());
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace platform
