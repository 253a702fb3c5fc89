// cpureport: the processor report as text, for terminals, scripts, bug reports and tests.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include "cpu_info.h"
#include "cpuid_dump.h"
#include "cpuid_replay.h"
#include "text_escape.h"

namespace {

constexpr char kUsage[] =
    "usage: cpureport [--fields] [--replay FILE]\n"
    "       cpureport --dump\n"
    "       cpureport --help | --version\n"
    "Prints the processor report, one line per info line: the label, then the value.\n"
    "  --fields          separate label and value with a TAB\n"
    "  --replay FILE     report the processor recorded in FILE (raw `cpuid -r` format; - reads\n"
    "  --replay=FILE     standard input) instead of this one\n"
    "  --dump            print the CPUID leaves the report reads, in the same raw format\n"
    "  -h, --help        print this help\n"
    "  --version         print the version: cpureport " CPUREPORT_VERSION
    "\n"
    "A long option may be cut to any start that names only it (--rep, --fi); -- ends them.\n"
    "Bytes outside 0x20-0x7E are printed as \\xHH, and a backslash as \\\\.\n";

constexpr char kVersion[] = "cpureport " CPUREPORT_VERSION "\n";

class TTextSink : public IInfoSink {
 public:
  explicit TTextSink(bool fields) : fields_(fields) {}
  void WriteInfo(std::string_view label, std::string_view value) override {
    AppendEscaped(out_, label);
    if (fields_) out_ += '\t';
    AppendEscaped(out_, value);
    out_ += '\n';
  }
  const std::string& Text() const { return out_; }

 private:
  bool fields_;
  std::string out_;
};

struct TOptions {
  bool fields = false;
  bool dump = false;
  bool help = false;
  bool version = false;
  bool replay_given = false;
  std::string replay;
};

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

int UsageError(const std::string& message) {
  std::fprintf(stderr, "cpureport: %s (try --help)\n", message.c_str());
  return 2;
}

std::string Quoted(std::string_view arg) {
  return "'" + Escaped(arg) + "'";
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

// Returns 0 when the options are good, else the exit status after the error is printed. ARGS
// are the program's arguments, their first its name; getopt_long reorders pointers to them.
int ParseOptions(std::vector<std::string>& args, TOptions* opt) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(args.size());
  opterr = 0;  // getopt's own messages would quote the arguments unescaped
  for (int c; (c = getopt_long(argc, argv.data(), ":h", kLongOptions, nullptr)) != -1;) {
    if (!SetOption(c, opt)) return UsageError(OptionError(optopt, argv[optind - 1]));
  }
  if (optind < argc) return UsageError("unknown argument " + Quoted(argv[optind]));
  if (opt->replay_given && opt->replay.empty()) return UsageError("--replay needs a FILE");
  if (opt->dump && (opt->fields || opt->replay_given))
    return UsageError("--dump takes no other option");
  return 0;
}

// Output is built whole first, so that an error leaves standard output empty.
int Print(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "cpureport: cannot write the report: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

std::string LiveDump() {
  TCpuidDump dump;
  for (uint32_t leaf : kReportLeaves) dump.Set(leaf, CpuidInstruction(leaf));
  return FormatCpuidDump(dump);
}

int Run(std::vector<std::string> args) {
  TOptions opt;
  if (const int status = ParseOptions(args, &opt); status != 0) return status;
  if (opt.help) return Print(kUsage);
  if (opt.version) return Print(kVersion);
  if (opt.dump) return Print(LiveDump());

  TCpuidDump recorded;
  if (opt.replay_given) {
    std::string error;
    if (!ReadCpuidDump(opt.replay, &recorded, &error)) {
      std::fprintf(stderr, "cpureport: %s\n", error.c_str());
      return 2;
    }
    ReplayCpuid(&recorded);
  }
  TTextSink sink(opt.fields);
  ShowCpuInfo(sink);
  return Print(sink.Text());
}

int OutOfMemory() {
  std::fputs("cpureport: out of memory\n", stderr);
  return 2;
}

#ifdef _WIN32
// The arguments come as UTF-16, so that a file name outside the ANSI code page arrives whole;
// they are carried on as UTF-8.
std::string Utf8(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? static_cast<size_t>(n) : 1, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.resize(out.size() - 1);
  return out;
}
#endif

}  // namespace

// Memory running out anywhere is one line and status 2, like any other input it cannot take.
#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  // Standard output in text mode would write "\r\n": the report's bytes must be Linux's.
  _setmode(_fileno(stdout), _O_BINARY);
  try {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(Utf8(argv[i]));
    return Run(std::move(args));
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}
#else
int main(int argc, char** argv) {
  try {
    return Run(std::vector<std::string>(argv, argv + argc));
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}
#endif
