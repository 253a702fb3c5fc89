// The process's one FreeType library, started when the first face is opened and kept for the
// life of the process, as fontconfig keeps its configuration; and the lock held by whoever
// chooses a face or opens one (FreeType's faces are opened one at a time), so that what is made
// aside (glyphs.h) is made once and waited for.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>
#include <stdexcept>

namespace platform::freetype {

inline std::recursive_mutex& FreeTypeLock() {
  static std::recursive_mutex lock;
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
