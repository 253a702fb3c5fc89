// The process's one FreeType library, started when the first face is opened and kept for the
// life of the process, as fontconfig keeps its configuration; and the lock held by whoever
// opens a face (FreeType's library takes one at a time), and while a font is made, so that a
// font made aside (glyphs.h) is made once and waited for.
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
