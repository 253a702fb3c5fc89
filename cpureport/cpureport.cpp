// cpureport: the processor report as text, for terminals, scripts, bug reports and tests.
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
#include "options.h"
#include "text_codec.h"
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
    out_ += ReportLineText(label, value, fields_ ? "\t" : "");
    out_ += '\n';
  }
  const std::string& Text() const { return out_; }

 private:
  bool fields_;
  std::string out_;
};

// Output is built whole first, so that an error leaves standard output empty.
int Print(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "cpureport: cannot write the report: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

int Run(std::vector<std::string> args) {
  TOptions opt;
  if (std::string error; !ParseOptions(std::move(args), &opt, &error)) {
    std::fprintf(stderr, "cpureport: %s (try --help)\n", error.c_str());
    return 2;
  }
  if (opt.help) return Print(kUsage);
  if (opt.version) return Print(kVersion);
  if (opt.dump) return Print(FormatCpuidDump(RecordCpuidDump()));

  TCpuidDump recorded;
  if (std::string error; opt.replay_given && !ReadCpuidDump(opt.replay, &recorded, &error)) {
    std::fprintf(stderr, "cpureport: %s\n", error.c_str());
    return 2;
  }
  const TReplayScope replay(opt.replay_given ? &recorded : nullptr);
  TTextSink sink(opt.fields);
  ShowCpuInfo(sink);
  return Print(sink.Text());
}

int OutOfMemory() {
  std::fputs("cpureport: out of memory\n", stderr);
  return 2;
}

}  // namespace

// Memory running out anywhere is one line and status 2, like any other input it cannot take.
#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  // Standard output in text mode would write "\r\n": the report's bytes must be Linux's. Standard
  // input in text mode would end at a 0x1A byte and drop CRs: a dump is read as the file is.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
  try {
    std::vector<std::string> args;
    // The arguments come as UTF-16, so that a file name outside the ANSI code page arrives
    // whole; they are carried on as UTF-8, a lone surrogate as U+FFFD, as Windows converts it.
    for (int i = 0; i < argc; ++i) args.push_back(Utf16ToUtf8(argv[i], TLoneSurrogate::kReplaced));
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
