// The picture's pixel memory: one anonymous mapping whose pages the kernel zeroes and maps in one
// go as it is made (MAP_POPULATE), instead of one page fault at a time as drawing first touches
// them. Measured at the designed size: half the time of a zero-filled std::vector, and unlike a
// transparent huge page (slower still here) no memory beyond the picture's own.
#pragma once

#include <cstddef>

#include "../platform.h"

namespace platform {

class TPixelMemory {
 public:
  explicit TPixelMemory(size_t count);  // zeroed; throws std::bad_alloc
  ~TPixelMemory();
  TPixelMemory(const TPixelMemory&) = delete;
  TPixelMemory& operator=(const TPixelMemory&) = delete;

  TRgb* data() const { return pixels_; }
  TRgb& operator[](size_t i) const { return pixels_[i]; }

 private:
  TRgb* pixels_ = nullptr;
  size_t bytes_ = 0;
};

}  // namespace platform
