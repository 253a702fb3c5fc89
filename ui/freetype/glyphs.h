// One face at one character height and its glyphs, made by FreeType as they are first met and
// kept: the 256 characters of the 8-bit texts, in the cell and advances GDI measures.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "face.h"

namespace platform::freetype {

struct TGlyph {
  bool loaded = false;
  int advance = 0;
  int left = 0, top = 0;  // bitmap origin from the pen on the baseline
  int width = 0, rows = 0;
  std::vector<unsigned char> coverage;  // 0 to 255, width x rows, top row first
};

// How to load and render glyphs: as fontconfig's rules say for this face at this size
// (antialias, hinting and its style, embedded bitmaps, the autohinter), except that where the
// face's own table says not to smooth at this size, it is not smoothed, as GDI does. Advances
// are the hinted outline's, as GDI measures text, even where a strike is drawn.
struct TRendering {
  FT_Int32 measure_flags = FT_LOAD_NO_BITMAP;
  FT_Int32 draw_flags = FT_LOAD_DEFAULT;
  FT_Render_Mode mode = FT_RENDER_MODE_NORMAL;
  bool operator==(const TRendering&) const = default;
};

// One face at one character height, with the 256 glyphs of the code page made as they are met.
class TFont {
 public:
  // Throws std::runtime_error when FreeType cannot open the file. Asks fontconfig nothing until
  // the first glyph is wanted, so that a font can be made while its configuration is read.
  TFont(const TFaceFile& file, int em);
  ~TFont();
  TFont(const TFont&) = delete;
  TFont& operator=(const TFont&) = delete;
  int Ascent() const { return ascent_; }
  int Height() const { return height_; }
  // The glyph of the byte, as Windows code page 1252 maps it to a character.
  const TGlyph& Glyph(unsigned char byte);
  // Makes the glyphs of `bytes` ahead, in order, while `more` says there is time, in the
  // rendering that fontconfig's usual rules give, before fontconfig can say. They are kept
  // where its rules give that rendering, and made again where they do not.
  void Rehearse(std::string_view bytes, const std::function<bool()>& more);
  // Asks fontconfig now how to render the face, as the first glyph would; once only.
  void Settle();

 private:
  FT_Int NearestStrike(int em) const;
  void Make(TGlyph& glyph, unsigned char byte, const TRendering& rendering);

  TFaceFile file_;
  int em_;
  FT_Face face_ = nullptr;
  bool settled_ = false;
  TRendering rendering_;
  std::optional<TRendering> rehearsal_;  // what glyphs made ahead were made in
  int ascent_ = 0, height_ = 0;
  std::array<TGlyph, 256> glyphs_;
};

// The font of the face file at `em` pixels, opened once and kept for the life of the process.
TFont& FontFor(const TFaceFile& file, int em);

// FontFor(FaceFor(family), em). While the face is still being chosen aside, the likely face's
// glyphs are made meanwhile, ready where it is the one chosen.
TFont& FontOf(const std::string& family, int em);

// The coverage of a FreeType bitmap, 0 to 255 per pixel, top row first, `width` pixels a row:
// 1-bit mono, 2-, 4- and 8-bit grey, BGRA (its alpha); the pitch either way up. False, with
// nothing in `coverage`, for a mode it cannot read or a pitch too short for the rows' pixels.
bool GlyphCoverage(const FT_Bitmap& bitmap, std::vector<unsigned char>* coverage);

}  // namespace platform::freetype
