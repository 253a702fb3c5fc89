#include "options.h"

#include <getopt.h>

#include <string_view>

#include "text_escape.h"

namespace {

// Values past any byte, so that an unknown short option never passes for a long one.
enum : int { kOptFields = 256, kOptReplay, kOptDump, kOptVersion };
constexpr option kLongOptions[] = {
    {"fields", no_argument, nullptr, kOptFields},
    {"replay", required_argument, nullptr, kOptReplay},
    {"dump", no_argument, nullptr, kOptDump},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kOptVersion},
    {nullptr, 0, nullptr, 0},
};

std::string Quoted(std::string_view arg) {
  std::string out = "'";
  AppendEscaped(out, arg);
  return out += '\'';
}

// getopt_long answers an unknown and an ambiguous long option alike; the options whose names
// start with the one given tell them apart.
std::string LongOptionError(std::string_view arg) {
  if (arg.substr(0, 2) != "--") return "unknown argument " + Quoted(arg);
  const std::string_view name = arg.substr(2, arg.find('=') - 2);
  std::string matches;
  int count = 0;
  for (const option* o = kLongOptions; o->name; ++o) {
    if (!std::string_view(o->name).starts_with(name)) continue;
    matches += count++ ? ", --" : "--";
    matches += o->name;
  }
  if (count > 1) return "ambiguous option " + Quoted(arg) + ": could be " + matches;
  return "unknown argument " + Quoted(arg);
}

// What getopt_long refused: OPTOPT names the option it found, or is 0 for a long option it
// could not name; ARG is the argument it was reading.
std::string OptionError(int optopt_value, std::string_view arg) {
  if (optopt_value == 0) return LongOptionError(arg);
  for (const option* o = kLongOptions; o->name; ++o) {
    if (o->val != optopt_value) continue;
    // Only --replay takes an argument; the others were given one with '='.
    if (o->has_arg == required_argument) return "--" + std::string(o->name) + " needs a FILE";
    return "--" + std::string(o->name) + " takes no argument";
  }
  return "unknown argument " + Quoted(std::string{'-', static_cast<char>(optopt_value)});
}

// Records option C as getopt_long returned it; false when it is getopt's error ('?' or ':').
bool SetOption(int c, TOptions* opt) {
  switch (c) {
    case kOptFields:
      opt->fields = true;
      return true;
    case kOptDump:
      opt->dump = true;
      return true;
    case 'h':
      opt->help = true;
      return true;
    case kOptVersion:
      opt->version = true;
      return true;
    case kOptReplay:
      opt->replay_given = true;
      opt->replay = optarg;
      return true;
    default:
      return false;
  }
}

bool Fail(std::string* error, const std::string& message) {
  *error = message;
  return false;
}

}  // namespace

bool ParseOptions(std::vector<std::string> args, TOptions* opt, std::string* error) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(args.size());
  opterr = 0;  // getopt's own messages would quote the arguments unescaped
  optind = 0;  // a parse from the start, whatever came before
  for (int c; (c = getopt_long(argc, argv.data(), ":h", kLongOptions, nullptr)) != -1;) {
    if (!SetOption(c, opt)) return Fail(error, OptionError(optopt, argv[optind - 1]));
  }
  if (optind < argc) return Fail(error, "unknown argument " + Quoted(argv[optind]));
  if (opt->replay_given && opt->replay.empty()) return Fail(error, "--replay needs a FILE");
  if (opt->dump && (opt->fields || opt->replay_given))
    return Fail(error, "--dump takes no other option");
  return true;
}
