/*
 * Maps one zeroed pixel array on construction and unmaps it on destruction; a count of zero makes
 * no mapping.
 */
#include "pixel_memory.h"

#include <sys/mman.h>

#include <new>

namespace platform {

TPixelMemory::TPixelMemory(size_t count) {
  if (count == 0) return;
  // Tested before multiplying, so the byte count cannot wrap to a smaller mapping.
  if (count > static_cast<size_t>(-1) / sizeof(TRgb)) throw std::bad_alloc();
  bytes_ = count * sizeof(TRgb);
  void* memory = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  pixels_ = static_cast<TRgb*>(memory);
}

TPixelMemory::~TPixelMemory() {
  if (pixels_ != nullptr) munmap(pixels_, bytes_);
}

}  // namespace platform
