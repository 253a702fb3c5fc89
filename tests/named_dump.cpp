/*
 * Looks up and reads the dump on the first call, then hands out one shared static copy.
 */
#include "named_dump.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool LoadNamedDump(const char* program, TCpuidDump* dump) {
  const char* path = std::getenv("PROJECT1_TEST_DUMP");
  if (path == nullptr || *path == '\0') return false;
  std::string error;
  if (ReadCpuidDump(path, dump, &error)) return true;
  std::fprintf(stderr, "%s: %s\n", program, error.c_str());
  std::exit(2);
}

}  // namespace

const TCpuidDump* NamedDump(const char* program) {
  static TCpuidDump dump;
  // Initialised once, so a variable set after the first call goes unnoticed.
  static const bool named = LoadNamedDump(program, &dump);
  return named ? &dump : nullptr;
}
