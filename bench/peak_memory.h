// The peak resident memory of a running process, in kB, as the kernel counts it (VmHWM); -1
// where it cannot be read. Both launch timers read it of the program they started.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <string>

inline long PeakKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}
