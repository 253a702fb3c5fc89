// cpureport's command line, as GNU programs read theirs (getopt_long): abbreviated long options,
// --replay=FILE, -- to end the options.
#pragma once

#include <string>
#include <vector>

struct TOptions {
  bool fields = false;
  bool dump = false;
  bool help = false;
  bool version = false;
  bool replay_given = false;
  std::string replay;
};

// ARGS are the program's arguments, their first its name. False with a one-line message, every
// byte of an argument in it escaped, for options the program cannot take.
bool ParseOptions(std::vector<std::string> args, TOptions* opt, std::string* error);
