// cpureport: the processor report as text, for terminals, scripts, bug reports and tests.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "cpu_info.h"
#include "cpuid_dump.h"
#include "cpuid_replay.h"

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

// Printable ASCII as it is, everything else escaped, so each info line is one terminal line.
void AppendEscaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\') {
      out += "\\\\";
    } else if (c >= 0x20 && c <= 0x7E) {
      out += ch;
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
}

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
  const char* replay = nullptr;
};

int UsageError(const std::string& message) {
  std::fprintf(stderr, "cpureport: %s (try --help)\n", message.c_str());
  return 2;
}

// Returns 0 when the options are good, else the exit status after the error is printed.
int ParseOptions(int argc, char** argv, TOptions* opt) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--fields") {
      opt->fields = true;
    } else if (arg == "--dump") {
      opt->dump = true;
    } else if (arg == "--help" || arg == "-h") {
      opt->help = true;
    } else if (arg == "--replay") {
      if (i + 1 >= argc) return UsageError("--replay needs a FILE");
      opt->replay = argv[++i];
    } else if (arg.substr(0, 9) == "--replay=") {
      opt->replay = argv[i] + 9;
    } else {
      return UsageError("unknown argument '" + std::string(arg) + "'");
    }
  }
  if (opt->replay != nullptr && *opt->replay == '\0') return UsageError("--replay needs a FILE");
  if (opt->dump && (opt->fields || opt->replay != nullptr))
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

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // Standard output in text mode would write "\r\n": the report's bytes must be Linux's.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  TOptions opt;
  if (const int status = ParseOptions(argc, argv, &opt); status != 0) return status;
  if (opt.help) return Print(kUsage);
  if (opt.dump) return Print(LiveDump());

  TCpuidDump recorded;
  if (opt.replay != nullptr) {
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
