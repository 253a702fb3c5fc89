// The program's modules (the Wayland backend, the screen reader bridge): each loaded only when it
// is used, found in its folder under the program's own (where it is installed) or beside the
// program (in a build tree), and checked before it is mapped.
#pragma once

#include <string>

namespace platform {

// The folder the running program is in.
std::string ProgramDir();

// dlopen of `file` from `subdir` under the program's folder, else from the program's folder;
// nullptr with *error saying why, to follow "cannot load <what>" directly: " 'PATH': why" where
// the file is not an x86-64 ELF shared object whose headers and loaded segments lie within it
// (mapping a truncated one would end the program with SIGBUS), else ": why" (not found, or
// dlopen's reason). Names are escaped as cpureport escapes bytes.
void* OpenModule(const char* file, const char* subdir, std::string* error);

}  // namespace platform
