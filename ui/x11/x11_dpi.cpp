// Parsing the Xft.dpi resource's value.
#include "x11_dpi.h"

#include <algorithm>
#include <charconv>

namespace platform::x11 {

int ParseDpi(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  // from_chars alone would also take "-5", "inf" or "nan", so this admits digits and points only.
  // "1.2.3" still passes here, but parsing stops at its second point, short of the text's end, and
  // the result is 96.
  const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == '.';
  });
  double dpi = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), dpi, std::chars_format::fixed);
  if (!plain || error != std::errc() || end != text.data() + text.size() || dpi < 24 || dpi > 960)
    return 96;
  return static_cast<int>(dpi + 0.5);
}

}  // namespace platform::x11
