// Decoding the window icon: the 32 x 32, 32-bit picture of an .ico file as _NET_WM_ICON's longs.
#include "x11_icon.h"

#include <cstddef>
#include <cstdint>

namespace platform::x11 {

std::vector<long> IconProperty(std::string_view ico) {
  auto u32 = [&](size_t at) {
    uint32_t x = 0;
    for (int i = 3; i >= 0; --i) x = (x << 8) | static_cast<unsigned char>(ico[at + i]);
    return x;
  };
  if (ico.size() < 22) return {};
  const size_t offset = u32(18), size = 32;
  if (offset + 40 + size * size * 4 > ico.size() || u32(offset + 4) != size ||
      u32(offset + 12) >> 16 != 32)
    return {};  // not the 32 x 32, 32-bit picture it should be
  std::vector<long> prop = {static_cast<long>(size), static_cast<long>(size)};
  for (size_t row = 0; row < size; ++row)  // the bitmap is stored bottom-up
    for (size_t col = 0; col < size; ++col)
      prop.push_back(static_cast<long>(u32(offset + 40 + ((size - 1 - row) * size + col) * 4)));
  return prop;
}

}  // namespace platform::x11
