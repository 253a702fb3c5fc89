// Bytes made safe for one line of a terminal: printable ASCII as it is, a backslash doubled,
// every other byte as \xNN. The report's lines and every name quoted in an error go through it.
#pragma once

#include <string>
#include <string_view>

inline void AppendEscaped(std::string& out, std::string_view text) {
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

inline std::string Escaped(std::string_view text) {
  std::string out;
  AppendEscaped(out, text);
  return out;
}

// One line of the report as text, without its line end: the label, `separator` (cpureport
// --fields' TAB, else nothing), then the value, both escaped. cpureport prints it; the window
// copies it and names the line with it for screen readers.
inline std::string ReportLineText(std::string_view label, std::string_view value,
                                  std::string_view separator = {}) {
  std::string out;
  AppendEscaped(out, label);
  out += separator;
  AppendEscaped(out, value);
  return out;
}
