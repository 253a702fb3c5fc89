// The glyph copy of the Linux picture, apart so that tests can hand it bitmaps of every layout.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <vector>

namespace platform {

// The coverage of a FreeType bitmap, 0 to 255 per pixel, top row first, `width` pixels a row:
// 1-bit mono, 2-, 4- and 8-bit grey, BGRA (its alpha); the pitch either way up. False, with
// nothing in `coverage`, for a mode it cannot read or a pitch too short for the rows' pixels.
bool GlyphCoverage(const FT_Bitmap& bitmap, std::vector<unsigned char>* coverage);

}  // namespace platform
