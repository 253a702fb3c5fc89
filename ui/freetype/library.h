// The process's one FreeType library, started when the first face is opened and kept for the
// life of the process, as fontconfig keeps its configuration; and the lock held by whoever
// opens a face, since a face may be chosen on another thread (face.h) and FreeType's library
// opens one at a time.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>
#include <stdexcept>

namespace platform::freetype {

inline std::mutex& FreeTypeLock() {
  static std::mutex lock;
  return lock;
}

inline FT_Library FreeType() {
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) throw std::runtime_error("FreeType cannot start");
    return lib;
  }();
  return library;
}

}  // namespace platform::freetype
