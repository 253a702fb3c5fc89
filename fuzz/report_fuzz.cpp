// Arbitrary register sets and arbitrary dump text: the report keeps its shape, the reader either
// succeeds or says why in one line, even under a file name of arbitrary bytes, arbitrary
// arguments are taken or refused in one line, and nothing crashes; and the report's texts,
// arbitrary bytes among them, are set in the picture's face.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cpu_info.h"
#include "cpuid_dump.h"
#include "cpuid_replay.h"
#include "options.h"
#include "platform.h"
#include "text_escape.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

class TCheckingSink : public IInfoSink {
 public:
  void WriteInfo(std::string_view label, std::string_view value) override {
    static const std::set<std::string_view> kLabels = {"CPU",
                                                       "   - Vendor ID: ",
                                                       "   - Stepping ID: ",
                                                       "   - Model Number: ",
                                                       "   - Family Code: ",
                                                       "   - Processor Type: ",
                                                       "   - Extended Model: ",
                                                       "   - Extended Family: ",
                                                       "   - Brand ID: ",
                                                       "   - Chunks: ",
                                                       "   - Count: ",
                                                       "   - APIC ID: ",
                                                       "   - Serial Number ",
                                                       "   - Serial Number: ",
                                                       "",
                                                       "MMX ",
                                                       "FXSAVE & FXRSTOR Instructions ",
                                                       "FXSAVE & FXRSTOR Instructions Not ",
                                                       "SSE ",
                                                       "SSE2 ",
                                                       "   - Extended CPUID ",
                                                       "Extended CPUID: ",
                                                       "   - Largest Function Supported: ",
                                                       "Brand String: "};
    Check(kLabels.count(label) == 1, "label outside the fixed set");
    lines.emplace_back(std::string(label), std::string(value));
  }
  std::vector<std::pair<std::string, std::string>> lines;
};

// The picture's sizes of every kind in Tahoma (8 points at these resolutions): 1-bit strikes at
// 11 and 16 pixels, an unsmoothed outline at 14, a smoothed one at 21. Set by the input.
int draw_ppi = 96;

// Each line drawn as the window draws it, on a small picture that the texts run off.
void DrawLines(const std::vector<std::pair<std::string, std::string>>& lines) {
  platform::TSurface surface(64, 20, draw_ppi);
  int y = -9;
  try {
    for (const auto& [label, value] : lines) {
      surface.TextOut(-2, y, label, 0xFFFF00, 0x0000FF);
      surface.TextOut(-2 + surface.TextWidth(label), y, value, 0xFFFFFF, 0x0000FF);
      y = y > 12 ? -9 : y + 7;
    }
  } catch (const std::runtime_error&) {
    // no font on this machine: nothing to draw with
  }
}

void CheckReport(const TCpuidDump& dump) {
  std::vector<uint32_t> asked;
  TCheckingSink sink;
  {
    const TReplayScope replay(&dump, &asked);
    ShowCpuInfo(sink);
  }
  const auto& l = sink.lines;
  Check(l.size() == 21 || l.size() == 24, "21 or 24 lines");
  const std::vector<uint32_t> report_leaves(std::begin(kReportLeaves),
                                            std::begin(kReportLeaves) + (l.size() == 24 ? 7 : 4));
  Check(asked == report_leaves, "the report's leaves, each once, in order");
  Check(l[1].second.size() == 12, "12-byte vendor");
  Check(l[13].second.size() == 29, "29-byte serial number");
  if (l.size() == 24) {
    const size_t brand = l[23].second.size();
    Check(brand == 52 || brand == 53, "brand line of 52 or 53 bytes");
    Check((brand == 52) == (dump.Leaf(0x80000004).edx >> 24 == 0), "only a last NUL is dropped");
  } else {
    Check(l[20].second == "Not Supported.", "short report ends with the verdict");
  }
  DrawLines(l);
}

// cpureport's arguments, the bytes between NULs: taken, or refused in one printable line.
void CheckArguments(std::string_view bytes) {
  std::vector<std::string> args = {"cpureport"};
  for (size_t start = 0; start <= bytes.size();) {
    const size_t end = std::min(bytes.find('\0', start), bytes.size());
    args.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  TOptions opt;
  std::string error;
  if (ParseOptions(args, &opt, &error)) {
    Check(!opt.dump || (!opt.fields && !opt.replay_given), "--dump alone");
    Check(!opt.replay_given || !opt.replay.empty(), "a FILE to replay");
  } else {
    Check(!error.empty(), "an error says why");
    for (char c : error) Check(c >= 0x20 && c <= 0x7E, "an argument error is one printable line");
  }
}

uint32_t Word(const uint8_t* data, size_t size, size_t at) {
  uint32_t x = 0;
  for (size_t i = 0; i < 4; ++i)
    x |= uint32_t{at + i < size ? data[at + i] : uint8_t{0}} << (8 * i);
  return x;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  draw_ppi = std::array{96, 126, 144, 192}[data[0] >> 1 & 3];
  if (data[0] & 16) {
    CheckArguments(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    return 0;
  }
  if (data[0] & 1) {
    TCpuidDump dump;
    size_t at = 1;
    for (uint32_t leaf : kReportLeaves) {
      dump.Set(leaf, {Word(data, size, at), Word(data, size, at + 4), Word(data, size, at + 8),
                      Word(data, size, at + 12)});
      at += 16;
    }
    CheckReport(dump);
    return 0;
  }
  // Dump text under a file name of arbitrary bytes (bit 3), or the plain "fuzz.txt"; text that
  // starts with a UTF-16 byte-order mark takes the UTF-16 decoder (the corpus has one of each).
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string_view name = "fuzz.txt";
  if ((data[0] & 8) != 0 && !rest.empty()) {
    const size_t length =
        std::min<size_t>(static_cast<unsigned char>(rest[0]) % 32, rest.size() - 1);
    name = rest.substr(1, length);
    rest.remove_prefix(1 + length);
  }
  TCpuidDump dump;
  std::string error;
  if (ParseCpuidDump(rest, name, &dump, &error)) {
    CheckReport(dump);
  } else {
    const std::string prefix = Escaped(name) + ": ";
    Check(error.rfind(prefix, 0) == 0 && error.size() > prefix.size(), "error names the file");
    for (char c : error) Check(c >= 0x20 && c <= 0x7E, "error is one line of printable ASCII");
  }
  return 0;
}
