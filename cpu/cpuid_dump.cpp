#include "cpuid_dump.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cpu_info.h"

namespace {

// A dump of every processor of a large server is a few megabytes; anything this big is not one,
// and the cap keeps a device such as /dev/zero from being read forever.
constexpr size_t kMaxDumpBytes = 64u << 20;

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

void SkipSpaces(std::string_view& s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
}

bool Eat(std::string_view& s, std::string_view word) {
  if (s.substr(0, word.size()) != word) return false;
  s.remove_prefix(word.size());
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "0x" and one to eight hexadecimal digits.
bool EatHex(std::string_view& s, uint32_t* value) {
  if (!Eat(s, "0x")) return false;
  int digits = 0;
  uint32_t x = 0;
  while (!s.empty() && HexValue(s.front()) >= 0) {
    if (++digits > 8) return false;
    x = (x << 4) | static_cast<uint32_t>(HexValue(s.front()));
    s.remove_prefix(1);
  }
  *value = x;
  return digits > 0;
}

bool EatRegister(std::string_view& s, std::string_view name, uint32_t* value) {
  const size_t before = s.size();
  SkipSpaces(s);
  return s.size() < before && Eat(s, name) && Eat(s, "=") && EatHex(s, value);
}

bool ParseRegisterLine(std::string_view s, uint32_t* leaf, uint32_t* subleaf, TCpuidRegs* regs) {
  SkipSpaces(s);
  if (!EatHex(s, leaf)) return false;
  const size_t before = s.size();
  SkipSpaces(s);
  if (s.size() == before || !EatHex(s, subleaf) || !Eat(s, ":")) return false;
  if (!EatRegister(s, "eax", &regs->eax) || !EatRegister(s, "ebx", &regs->ebx) ||
      !EatRegister(s, "ecx", &regs->ecx) || !EatRegister(s, "edx", &regs->edx))
    return false;
  SkipSpaces(s);
  return s.empty();
}

bool IsRegisterLine(std::string_view s) {
  SkipSpaces(s);
  return s.substr(0, 2) == "0x";
}

// "CPU:" or "CPU N:".
bool IsHeading(std::string_view s) {
  SkipSpaces(s);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  if (!Eat(s, "CPU")) return false;
  SkipSpaces(s);
  while (!s.empty() && s.front() >= '0' && s.front() <= '9') s.remove_prefix(1);
  return s == ":";
}

std::string Hex8(uint32_t x) {
  char buf[11];
  std::snprintf(buf, sizeof buf, "0x%08x", static_cast<unsigned>(x));
  return buf;
}

bool Fail(std::string* error, std::string_view name, const std::string& what) {
  *error = std::string(name) + ": " + what;
  return false;
}

// The leaves the report will ask for: the brand leaves only where extended leaves exist.
bool CheckReportLeaves(const TCpuidDump& dump, std::string_view name, std::string* error) {
  for (uint32_t leaf : kReportLeaves) {
    if (leaf > 0x80000000 && dump.Leaf(0x80000000).eax <= 0x80000000) break;
    if (!dump.Has(leaf)) return Fail(error, name, "leaf " + Hex8(leaf) + " is missing");
  }
  return true;
}

}  // namespace

TCpuidRegs TCpuidDump::Leaf(uint32_t leaf) const {
  const auto it = leaves_.find(leaf);
  return it == leaves_.end() ? TCpuidRegs{} : it->second;
}

bool ParseCpuidDump(std::string_view text, std::string_view name, TCpuidDump* dump,
                    std::string* error) {
  TCpuidDump parsed;
  bool any_register_line = false, in_block = false;
  size_t line_number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++line_number;
    if (IsHeading(line)) {
      if (in_block || any_register_line) break;  // the next processor's block: not ours
      in_block = true;
      continue;
    }
    if (!IsRegisterLine(line)) continue;
    uint32_t leaf = 0, subleaf = 0;
    TCpuidRegs regs;
    if (!ParseRegisterLine(line, &leaf, &subleaf, &regs))
      return Fail(error, name, "line " + std::to_string(line_number) + ": malformed register line");
    any_register_line = true;
    if (subleaf != 0) continue;
    if (parsed.Has(leaf))
      return Fail(error, name,
                  "line " + std::to_string(line_number) + ": leaf " + Hex8(leaf) + " repeated");
    parsed.Set(leaf, regs);
  }
  if (!any_register_line) return Fail(error, name, "no CPUID register lines");
  if (!CheckReportLeaves(parsed, name, error)) return false;
  *dump = parsed;
  return true;
}

bool ReadCpuidDump(const std::string& path, TCpuidDump* dump, std::string* error) {
  const bool from_stdin = path == "-";
  const std::string name = from_stdin ? "standard input" : path;
  std::unique_ptr<FILE, int (*)(FILE*)> owned(from_stdin ? nullptr : std::fopen(path.c_str(), "rb"),
                                              &std::fclose);
  FILE* in = from_stdin ? stdin : owned.get();
  if (in == nullptr) return Fail(error, name, std::string("cannot open: ") + std::strerror(errno));
  std::string text;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) {
    text.append(buf, n);
    if (text.size() > kMaxDumpBytes) return Fail(error, name, "too large for a CPUID dump");
  }
  if (std::ferror(in))
    return Fail(error, name, std::string("cannot read: ") + std::strerror(errno));
  bool blank = true;
  for (char c : text) blank = blank && (IsSpace(c) || c == '\n');
  if (blank) return Fail(error, name, "empty file");
  return ParseCpuidDump(text, name, dump, error);
}

std::string FormatCpuidDump(const TCpuidDump& dump) {
  std::string out = "CPU:\n";
  for (uint32_t leaf : kReportLeaves) {
    const TCpuidRegs r = dump.Leaf(leaf);
    out += "   " + Hex8(leaf) + " 0x00: eax=" + Hex8(r.eax) + " ebx=" + Hex8(r.ebx) +
           " ecx=" + Hex8(r.ecx) + " edx=" + Hex8(r.edx) + "\n";
  }
  return out;
}
