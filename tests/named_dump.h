// The recorded processor that PROJECT1_TEST_DUMP names, for the window's test builds
// (Project1_replayed, Project1_throwing), read once.
#pragma once

#include "cpuid_dump.h"

// nullptr when PROJECT1_TEST_DUMP is unset or empty. A file that cannot be read ends the program
// with one line naming PROGRAM, status 2, before anything is drawn.
const TCpuidDump* NamedDump(const char* program);
