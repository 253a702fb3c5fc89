// cpureport: the processor report as text, for terminals, scripts, bug reports and tests.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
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
    "Prints the processor report, one line per info line: the label, then the value.\n"
    "  --fields       separate label and value with a TAB\n"
    "  --replay FILE  report the processor recorded in FILE (raw `cpuid -r` format; - reads\n"
    "                 standard input) instead of this one\n"
    "  --dump         print the CPUID leaves the report reads, in the same raw format\n"
    "  --help         print this help\n"
    "Bytes outside 0x20-0x7E are printed as \\xHH, and a backslash as \\\\.\n";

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
  bool replay_given = false;
  std::string replay;
};

int UsageError(const std::string& message) {
  std::fprintf(stderr, "cpureport: %s (try --help)\n", message.c_str());
  return 2;
}

// Returns 0 when the options are good, else the exit status after the error is printed.
int ParseOptions(const std::vector<std::string>& args, TOptions* opt) {
  const int argc = static_cast<int>(args.size());
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = args[i];
    if (arg == "--fields") {
      opt->fields = true;
    } else if (arg == "--dump") {
      opt->dump = true;
    } else if (arg == "--help" || arg == "-h") {
      opt->help = true;
    } else if (arg == "--replay") {
      if (i + 1 >= argc) return UsageError("--replay needs a FILE");
      opt->replay_given = true;
      opt->replay = args[++i];
    } else if (arg.substr(0, 9) == "--replay=") {
      opt->replay_given = true;
      opt->replay = args[i].substr(9);
    } else {
      return UsageError("unknown argument '" + Escaped(arg) + "'");
    }
  }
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

int Run(const std::vector<std::string>& args) {
  TOptions opt;
  if (const int status = ParseOptions(args, &opt); status != 0) return status;
  if (opt.help) return Print(kUsage);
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
    return Run(args);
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
