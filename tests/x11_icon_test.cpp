// The window icon as the X11 backend hands it to _NET_WM_ICON: the program's own MAINICON, and
// .ico files that are not the 32 x 32, 32-bit picture it expects, which give no icon.
#include "x11/x11_icon.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using platform::x11::IconProperty;

void PutU32(std::string& s, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(x >> (8 * i));
}

// An .ico of one picture of `size` x `size` pixels at `bits` per pixel, each pixel's value its
// index in the stored (bottom-up) order.
std::string Ico(uint32_t size, uint32_t bits) {
  std::string ico(22 + 40 + size * size * 4, '\0');
  ico[2] = 1, ico[4] = 1;  // an icon file of one picture
  PutU32(ico, 18, 22);     // where the picture starts
  PutU32(ico, 22, 40);
  PutU32(ico, 22 + 4, size);
  PutU32(ico, 22 + 8, size * 2);
  PutU32(ico, 22 + 12, 1 | bits << 16);
  for (uint32_t i = 0; i < size * size; ++i) PutU32(ico, 62 + i * 4, i);
  return ico;
}

TEST(WindowIcon, TopRowFirst) {
  const std::vector<long> icon = IconProperty(Ico(32, 32));
  ASSERT_EQ(icon.size(), 2u + 32 * 32);
  EXPECT_EQ(icon[0], 32);
  EXPECT_EQ(icon[1], 32);
  // The stored rows run bottom up: the first row shown is the last one stored.
  EXPECT_EQ(icon[2], 31 * 32);
  EXPECT_EQ(icon[2 + 31], 31 * 32 + 31);
  EXPECT_EQ(icon[2 + 31 * 32], 0);
  EXPECT_EQ(icon.back(), 31);
}

TEST(WindowIcon, NoneFromAnotherPicture) {
  std::string cut = Ico(32, 32);
  cut.pop_back();
  std::string far = Ico(32, 32);
  PutU32(far, 18, 23);
  for (const std::string& ico : {std::string(), std::string(21, '\0'), Ico(16, 32), Ico(48, 32),
                                 Ico(32, 24), Ico(32, 8), cut, far})
    EXPECT_TRUE(IconProperty(ico).empty()) << ico.size() << " bytes";
}

TEST(WindowIcon, TheProgramsOwn) {
  std::ifstream file(MAINICON, std::ios::binary);
  const std::string ico((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::vector<long> icon = IconProperty(ico);
  ASSERT_EQ(icon.size(), 2u + 32 * 32);
  long opaque = 0;
  for (size_t i = 2; i < icon.size(); ++i) opaque += (icon[i] >> 24 & 0xFF) == 0xFF;
  EXPECT_GT(opaque, 0) << "an icon with no opaque pixel shows nothing";
}

}  // namespace
