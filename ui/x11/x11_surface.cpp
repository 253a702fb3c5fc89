// The picture on Linux: a pixel buffer in memory, with text set by FreeType in the face that
// fontconfig picks. Nothing here needs an X server, so the picture can be drawn and read anywhere.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "../platform.h"
#include "x11_pixel_memory.h"

namespace platform {
namespace {

// Texts are 8-bit; each byte maps to a character through Windows code page 1252, the system code
// page of Western Windows. Its five unassigned bytes and 0x00-0x7F, 0xA0-0xFF map to the same
// code point, as Windows' own conversion does.
char32_t CodePage1252(unsigned char byte) {
  static constexpr char16_t k80[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  return byte >= 0x80 && byte < 0xA0 ? k80[byte - 0x80] : byte;
}

struct TFaceFile {
  std::string path;
  int index = 0;
  bool operator<(const TFaceFile& o) const {
    return std::tie(path, index) < std::tie(o.path, o.index);
  }
  bool operator==(const TFaceFile& o) const { return path == o.path && index == o.index; }
};

TFaceFile MatchFamily(const std::string& family) {
  static bool initialized = FcInit();
  if (!initialized) throw std::runtime_error("fontconfig cannot start");
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  TFaceFile face;
  FcChar8* file = nullptr;
  if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    face.path = reinterpret_cast<const char*>(file);
    FcPatternGetInteger(match, FC_INDEX, 0, &face.index);
  }
  if (match != nullptr) FcPatternDestroy(match);
  if (face.path.empty()) throw std::runtime_error("fontconfig finds no font for " + family);
  return face;
}

// The face substituted for "MS Shell Dlg 2", else for "MS Sans Serif", else the default
// sans-serif. Fontconfig matches every name with something; a name counts as substituted only
// where the configuration sends it somewhere other than the default.
TFaceFile CanvasFaceFile() {
  static const TFaceFile face = [] {
    const TFaceFile fallback = MatchFamily("sans-serif");
    for (const char* family : {"MS Shell Dlg 2", "MS Sans Serif"}) {
      TFaceFile candidate = MatchFamily(family);
      if (!(candidate == fallback)) return candidate;
    }
    return fallback;
  }();
  return face;
}

FT_Library FreeType() {
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) throw std::runtime_error("FreeType cannot start");
    return lib;
  }();
  return library;
}

struct TGlyph {
  bool loaded = false;
  int advance = 0;
  int left = 0, top = 0;  // bitmap origin from the pen on the baseline
  int width = 0, rows = 0;
  std::vector<unsigned char> coverage;
};

// One face at one character height, with the 256 glyphs of the code page made as they are met.
class TFont {
 public:
  TFont(const TFaceFile& file, int em) {
    if (FT_New_Face(FreeType(), file.path.c_str(), file.index, &face_) != 0)
      throw std::runtime_error("FreeType cannot open " + file.path);
    FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(std::max(em, 1)));
    // The cell as Windows measures it: the OS/2 table's Windows ascent and descent, scaled.
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
    const double scale = static_cast<double>(em) / face_->units_per_EM;
    const double ascent = os2 != nullptr ? os2->usWinAscent : face_->ascender;
    const double descent = os2 != nullptr ? os2->usWinDescent : -face_->descender;
    ascent_ = static_cast<int>(ascent * scale + 0.5);
    height_ = ascent_ + static_cast<int>(descent * scale + 0.5);
  }
  ~TFont() { FT_Done_Face(face_); }
  int Ascent() const { return ascent_; }
  int Height() const { return height_; }

  const TGlyph& Glyph(unsigned char byte) {
    TGlyph& glyph = glyphs_[byte];
    if (glyph.loaded) return glyph;
    glyph.loaded = true;
    const FT_UInt index = FT_Get_Char_Index(face_, CodePage1252(byte));
    if (FT_Load_Glyph(face_, index, FT_LOAD_DEFAULT) != 0 ||
        FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL) != 0)
      return glyph;
    const FT_GlyphSlot slot = face_->glyph;
    glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.width = static_cast<int>(slot->bitmap.width);
    glyph.rows = static_cast<int>(slot->bitmap.rows);
    glyph.coverage.resize(static_cast<size_t>(glyph.width) * glyph.rows);
    for (int row = 0; row < glyph.rows; ++row)
      std::copy_n(slot->bitmap.buffer + row * slot->bitmap.pitch, glyph.width,
                  glyph.coverage.begin() + row * glyph.width);
    return glyph;
  }

 private:
  FT_Face face_ = nullptr;
  int ascent_ = 0, height_ = 0;
  std::array<TGlyph, 256> glyphs_;
};

TFont& FontFor(const TFaceFile& file, int em) {
  static std::map<std::pair<TFaceFile, int>, std::unique_ptr<TFont>> fonts;
  auto& font = fonts[{file, em}];
  if (!font) font = std::make_unique<TFont>(file, em);
  return *font;
}

TRgb Blend(TRgb under, TRgb over, unsigned alpha) {
  TRgb out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const unsigned a = (under >> shift) & 0xFF, b = (over >> shift) & 0xFF;
    out |= ((a * (255 - alpha) + b * alpha + 127) / 255) << shift;
  }
  return out;
}

}  // namespace

struct TSurface::TImpl {
  int width, height;
  TPixelMemory pixels;
  TFont& font;
};

TSurface::TSurface(int width, int height, int pixels_per_inch)
    : impl_(new TImpl{std::max(width, 0), std::max(height, 0),
                      TPixelMemory(static_cast<size_t>(std::max(width, 0)) * std::max(height, 0)),
                      // The default canvas font: 8 points.
                      FontFor(CanvasFaceFile(), (8 * pixels_per_inch + 36) / 72)}) {}

TSurface::~TSurface() = default;
int TSurface::Width() const {
  return impl_->width;
}
int TSurface::Height() const {
  return impl_->height;
}
const TRgb* TSurface::Pixels() const {
  return impl_->pixels.data();
}

void TSurface::FillRect(const TRect& rect, TRgb color) {
  const int left = std::max(rect.left, 0), right = std::min(rect.right, impl_->width);
  const int top = std::max(rect.top, 0), bottom = std::min(rect.bottom, impl_->height);
  for (int y = top; y < bottom; ++y)
    std::fill(&impl_->pixels[y * impl_->width + left], &impl_->pixels[y * impl_->width] + right,
              color);
}

int TSurface::TextWidth(std::string_view text) const {
  int width = 0;
  for (char c : text) width += impl_->font.Glyph(static_cast<unsigned char>(c)).advance;
  return width;
}

int TSurface::TextHeight() const {
  return impl_->font.Height();
}

void TSurface::TextOut(int x, int y, std::string_view text, TRgb color, TRgb background) {
  if (text.empty()) return;
  FillRect({x, y, x + TextWidth(text), y + TextHeight()}, background);
  int pen = x;
  const int baseline = y + impl_->font.Ascent();
  for (char c : text) {
    const TGlyph& glyph = impl_->font.Glyph(static_cast<unsigned char>(c));
    for (int row = 0; row < glyph.rows; ++row) {
      const int py = baseline - glyph.top + row;
      if (py < 0 || py >= impl_->height) continue;
      for (int col = 0; col < glyph.width; ++col) {
        const int px = pen + glyph.left + col;
        const unsigned alpha = glyph.coverage[row * glyph.width + col];
        if (px < 0 || px >= impl_->width || alpha == 0) continue;
        TRgb& pixel = impl_->pixels[py * impl_->width + px];
        pixel = Blend(pixel, color, alpha);
      }
    }
    pen += glyph.advance;
  }
}

int FontTextHeight(const std::string& face, int height, std::string_view) {
  if (height > 0) return height;  // a positive height is the cell height itself
  return FontFor(MatchFamily(face), -height).Height();
}

}  // namespace platform
