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
#include "text_codec.h"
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

  // A line the reader could not decode: the failure of the line that would have come next.
  bool Fails(const std::string& what) {
    ++line_number_;
    LineFails(what);
    return false;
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

// Lines of a stream, or of text in memory, through one fixed buffer. A line longer than any the
// parser takes is handed on cut short just past that length, so that the parser refuses it
// without it being buffered. Input that starts with a UTF-16 byte-order mark (LE or BE, as
// Notepad's "Unicode" and Windows PowerShell's `>` save it) is handed on as UTF-8, so that the
// bounds hold for its text whatever its encoding.
class TLineReader {
 public:
  explicit TLineReader(FILE* in) : in_(in) {}
  explicit TLineReader(std::string_view text) : text_(text) {}

  // False at the end of the input, on a read error, past the size limit, or on malformed UTF-16
  // (Malformed() says how).
  bool Next(std::string_view* line) {
    if (total_ == 0 && Fill()) TakeByteOrderMark();
    line_.clear();
    const bool more = utf16_ ? NextUtf16() : NextBytes();
    *line = line_;
    return more && malformed_ == nullptr;
  }

  bool Failed() const { return in_ != nullptr && std::ferror(in_) != 0; }
  bool TooLarge() const { return total_ > kMaxDumpBytes; }
  const char* Malformed() const { return malformed_; }

 private:
  enum TOrder { kLittleEndian, kBigEndian };

  bool Fill() {
    if (TooLarge()) return false;
    pos_ = 0;
    if (in_ != nullptr) {
      end_ = std::fread(buf_, 1, sizeof buf_, in_);
    } else {
      end_ = std::min(text_.size(), sizeof buf_);
      std::memcpy(buf_, text_.data(), end_);
      text_.remove_prefix(end_);
    }
    total_ += end_;
    return end_ > 0 && !TooLarge();
  }

  void TakeByteOrderMark() {
    if (end_ < 2) return;
    const auto b0 = static_cast<unsigned char>(buf_[0]), b1 = static_cast<unsigned char>(buf_[1]);
    if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF)) {
      utf16_ = true;
      order_ = b0 == 0xFF ? kLittleEndian : kBigEndian;
      pos_ = 2;
    }
  }

  bool NextBytes() {
    for (;;) {
      if (pos_ == end_ && !Fill()) return !line_.empty();
      const char* start = buf_ + pos_;
      const char* nl = static_cast<const char*>(std::memchr(start, '\n', end_ - pos_));
      const size_t n = nl != nullptr ? static_cast<size_t>(nl - start) : end_ - pos_;
      line_.append(start, std::min(n, kMaxLineBytes + 1 - line_.size()));
      pos_ += nl != nullptr ? n + 1 : n;
      if (nl != nullptr || line_.size() > kMaxLineBytes) return true;
    }
  }

  // One byte of the input; false at its end.
  bool Byte(unsigned* byte) {
    if (pos_ == end_ && !Fill()) return false;
    *byte = static_cast<unsigned char>(buf_[pos_++]);
    return true;
  }

  // One 16-bit unit; false at the end of the input, or with malformed_ set for half a unit.
  bool Unit(unsigned* unit) {
    unsigned first = 0, second = 0;
    if (!Byte(&first)) return false;
    if (!Byte(&second)) return Malform("malformed UTF-16: an odd number of bytes");
    *unit = order_ == kLittleEndian ? first | second << 8 : first << 8 | second;
    return true;
  }

  bool Malform(const char* what) {
    malformed_ = what;
    return false;
  }

  bool NextUtf16() {
    unsigned unit = 0;
    while (line_.size() <= kMaxLineBytes) {
      if (!Unit(&unit)) return !line_.empty() && malformed_ == nullptr;
      if (unit == '\n') return true;
      char32_t code = unit;
      if (IsLowSurrogate(unit)) return Malform("malformed UTF-16: a lone surrogate");
      if (IsHighSurrogate(unit)) {
        unsigned low = 0;
        if (!Unit(&low) || !IsLowSurrogate(low))
          return Malform(malformed_ != nullptr ? malformed_ : "malformed UTF-16: a lone surrogate");
        code = FromSurrogates(unit, low);
      }
      AppendUtf8(line_, code);
    }
    return true;
  }

  FILE* in_ = nullptr;
  std::string_view text_;
  char buf_[65536];
  size_t pos_ = 0, end_ = 0, total_ = 0;
  bool utf16_ = false;
  TOrder order_ = kLittleEndian;
  const char* malformed_ = nullptr;
  std::string line_;
};

// The lines of `reader` through the parser, to the first failure or the end of our block.
bool ParseLines(TLineReader& reader, std::string_view name, TCpuidDump* dump, std::string* error) {
  TDumpParser parser(name, error);
  std::string_view line;
  while (reader.Next(&line)) {
    const TDumpParser::TState state = parser.Line(line);
    if (state == TDumpParser::kFailed) return false;
    if (state == TDumpParser::kDone) return parser.Finish(dump);
  }
  if (reader.Malformed() != nullptr) return parser.Fails(reader.Malformed());
  if (reader.Failed())
    return Fail(error, name, std::string("cannot read: ") + std::strerror(errno));
  if (reader.TooLarge()) return Fail(error, name, "too large for a CPUID dump");
  return parser.Finish(dump);
}

// A directory is refused alike everywhere: Linux opens it and fails the read, Windows refuses
// the open as access denied.
#ifdef _WIN32
// Names arrive as UTF-8; Windows opens any name only through its UTF-16 form. A name that is
// not UTF-8 names no file: it is refused as an invalid argument rather than opened as another.
FILE* OpenFile(const std::string& path) {
  bool valid = false;
  const std::wstring wide = Utf8ToUtf16<wchar_t>(path, &valid);
  if (!valid) {
    errno = EINVAL;
    return nullptr;
  }
  FILE* f = _wfopen(wide.c_str(), L"rb");
  struct _stati64 st;
  if (f == nullptr && errno == EACCES && _wstati64(wide.c_str(), &st) == 0 &&
      (st.st_mode & _S_IFMT) == _S_IFDIR)
    errno = EISDIR;
  return f;
}
bool RegularFileSize(FILE* f, unsigned long long* size) {
  struct _stati64 st;
  if (_fstati64(_fileno(f), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) return false;
  *size = static_cast<unsigned long long>(st.st_size);
  return true;
}
#else
FILE* OpenFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  struct stat st;
  if (f != nullptr && fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(f);
    errno = EISDIR;
    return nullptr;
  }
  return f;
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
  TLineReader reader(text);
  return ParseLines(reader, name, dump, error);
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
  TLineReader reader(in);
  return ParseLines(reader, name, dump, error);
}

TCpuidDump RecordCpuidDump() {
  TCpuidDump dump;
  for (uint32_t leaf : kReportLeaves) dump.Set(leaf, CpuidQuery(leaf));
  return dump;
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
