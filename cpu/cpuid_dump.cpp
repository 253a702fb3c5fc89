#include "cpuid_dump.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include "cpu_info.h"
#include "text_escape.h"

namespace {

// A dump of every processor of a large server is a few megabytes; anything this big is not one,
// and the cap keeps an endless stream from being read forever.
constexpr size_t kMaxDumpBytes = 64u << 20;
// The lines `cpuid` writes are under 100 bytes. A longer line is refused as soon as it is seen,
// so that memory stays the same whatever the input.
constexpr size_t kMaxLineBytes = 4096;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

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

// The name is escaped: a file name may hold any byte, and the error must stay one line.
bool Fail(std::string* error, std::string_view name, const std::string& what) {
  *error = Escaped(name) + ": " + what;
  return false;
}

bool IsReportLeaf(uint32_t leaf) {
  return std::find(std::begin(kReportLeaves), std::end(kReportLeaves), leaf) !=
         std::end(kReportLeaves);
}

// The leaves the report will ask for: the brand leaves only where extended leaves exist.
bool CheckReportLeaves(const TCpuidDump& dump, std::string_view name, std::string* error) {
  for (uint32_t leaf : kReportLeaves) {
    if (leaf > 0x80000000 && !HasExtendedLeaves(dump.Leaf(0x80000000).eax)) break;
    if (!dump.Has(leaf)) return Fail(error, name, "leaf " + Hex8(leaf) + " is missing");
  }
  return true;
}

// Takes a dump one line at a time and keeps only the leaves the report reads, so that neither
// a long input nor one with many leaves costs memory.
class TDumpParser {
 public:
  enum TState { kMore, kDone, kFailed };
  TDumpParser(std::string_view name, std::string* error) : name_(name), error_(error) {}

  TState Line(std::string_view line) {
    ++line_number_;
    if (line_number_ == 1 && line.substr(0, kByteOrderMark.size()) == kByteOrderMark)
      line.remove_prefix(kByteOrderMark.size());  // as a Windows editor saves UTF-8
    if (line.size() > kMaxLineBytes) return LineFails("longer than any line of a CPUID dump");
    if (line.find('\0') != std::string_view::npos) return LineFails("a NUL byte: not a text file");
    for (char c : line) blank_ = blank_ && IsSpace(c);
    if (IsHeading(line)) {
      if (in_block_ || any_register_line_) return kDone;  // the next processor's block: not ours
      in_block_ = true;
      return kMore;
    }
    if (!IsRegisterLine(line)) return kMore;
    uint32_t leaf = 0, subleaf = 0;
    TCpuidRegs regs;
    if (!ParseRegisterLine(line, &leaf, &subleaf, &regs))
      return LineFails("malformed register line");
    any_register_line_ = true;
    if (subleaf != 0 || !IsReportLeaf(leaf)) return kMore;
    if (parsed_.Has(leaf)) return LineFails("leaf " + Hex8(leaf) + " repeated");
    parsed_.Set(leaf, regs);
    return kMore;
  }

  bool Finish(TCpuidDump* dump) {
    if (blank_) return Fail(error_, name_, "empty file");
    if (!any_register_line_) return Fail(error_, name_, "no CPUID register lines");
    if (!CheckReportLeaves(parsed_, name_, error_)) return false;
    *dump = parsed_;
    return true;
  }

 private:
  TState LineFails(const std::string& what) {
    Fail(error_, name_, "line " + std::to_string(line_number_) + ": " + what);
    return kFailed;
  }

  std::string_view name_;
  std::string* error_;
  TCpuidDump parsed_;
  bool any_register_line_ = false, in_block_ = false, blank_ = true;
  size_t line_number_ = 0;
};

// Lines of a stream through one fixed buffer. A line longer than any the parser takes is handed
// on cut short just past that length, so that the parser refuses it without it being buffered.
class TLineReader {
 public:
  explicit TLineReader(FILE* in) : in_(in) {}

  // False at the end of the input, on a read error, or past the size limit.
  bool Next(std::string_view* line) {
    line_.clear();
    for (;;) {
      if (pos_ == end_ && !Fill()) {
        *line = line_;
        return !line_.empty();
      }
      const char* start = buf_ + pos_;
      const char* nl = static_cast<const char*>(std::memchr(start, '\n', end_ - pos_));
      const size_t n = nl != nullptr ? static_cast<size_t>(nl - start) : end_ - pos_;
      line_.append(start, std::min(n, kMaxLineBytes + 1 - line_.size()));
      pos_ += nl != nullptr ? n + 1 : n;
      if (nl != nullptr || line_.size() > kMaxLineBytes) {
        *line = line_;
        return true;
      }
    }
  }

  bool Failed() const { return std::ferror(in_) != 0; }
  bool TooLarge() const { return total_ > kMaxDumpBytes; }

 private:
  bool Fill() {
    if (TooLarge()) return false;
    pos_ = 0;
    end_ = std::fread(buf_, 1, sizeof buf_, in_);
    total_ += end_;
    return end_ > 0 && !TooLarge();
  }

  FILE* in_;
  char buf_[65536];
  size_t pos_ = 0, end_ = 0, total_ = 0;
  std::string line_;
};

#ifdef _WIN32
// Names arrive as UTF-8; Windows opens any name only through its UTF-16 form.
FILE* OpenFile(const std::string& path) {
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                    static_cast<int>(path.size()), nullptr, 0);
  if (n <= 0 && !path.empty()) {
    errno = EINVAL;
    return nullptr;
  }
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), wide.data(), n);
  return _wfopen(wide.c_str(), L"rb");
}
bool RegularFileSize(FILE* f, unsigned long long* size) {
  struct _stati64 st;
  if (_fstati64(_fileno(f), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) return false;
  *size = static_cast<unsigned long long>(st.st_size);
  return true;
}
#else
FILE* OpenFile(const std::string& path) {
  return std::fopen(path.c_str(), "rb");
}
bool RegularFileSize(FILE* f, unsigned long long* size) {
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *size = static_cast<unsigned long long>(st.st_size);
  return true;
}
#endif

}  // namespace

TCpuidRegs TCpuidDump::Leaf(uint32_t leaf) const {
  const auto it = leaves_.find(leaf);
  return it == leaves_.end() ? TCpuidRegs{} : it->second;
}

bool ParseCpuidDump(std::string_view text, std::string_view name, TCpuidDump* dump,
                    std::string* error) {
  TDumpParser parser(name, error);
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const TDumpParser::TState state = parser.Line(text.substr(0, end));
    if (state == TDumpParser::kFailed) return false;
    if (state == TDumpParser::kDone) break;
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return parser.Finish(dump);
}

bool ReadCpuidDump(const std::string& path, TCpuidDump* dump, std::string* error) {
  const bool from_stdin = path == "-";
  const std::string name = from_stdin ? "standard input" : path;
  std::unique_ptr<FILE, int (*)(FILE*)> owned(from_stdin ? nullptr : OpenFile(path), &std::fclose);
  FILE* in = from_stdin ? stdin : owned.get();
  if (in == nullptr) return Fail(error, name, std::string("cannot open: ") + std::strerror(errno));
  unsigned long long size = 0;
  if (RegularFileSize(in, &size) && size > kMaxDumpBytes)
    return Fail(error, name, "too large for a CPUID dump");
  TDumpParser parser(name, error);
  TLineReader reader(in);
  std::string_view line;
  while (reader.Next(&line)) {
    const TDumpParser::TState state = parser.Line(line);
    if (state == TDumpParser::kFailed) return false;
    if (state == TDumpParser::kDone) return parser.Finish(dump);
  }
  if (reader.Failed())
    return Fail(error, name, std::string("cannot read: ") + std::strerror(errno));
  if (reader.TooLarge()) return Fail(error, name, "too large for a CPUID dump");
  return parser.Finish(dump);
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
