// The picture on Linux: a pixel buffer in memory, with text set by FreeType in the face that
// Windows would draw, as fontconfig and the system's fonts offer it. Nothing here needs an X
// server, so the picture can be drawn and read anywhere.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GASP_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "../platform.h"
#include "x11_glyph.h"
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

FT_Library FreeType() {
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) throw std::runtime_error("FreeType cannot start");
    return lib;
  }();
  return library;
}

// A font file, and the family it was asked for as: fontconfig's rendering rules name families.
struct TFaceFile {
  std::string path;
  int index = 0;
  std::string family;
  bool known_to_fontconfig = true;
  bool operator<(const TFaceFile& o) const {
    return std::tie(path, index, family) < std::tie(o.path, o.index, o.family);
  }
  bool SameFile(const TFaceFile& o) const { return path == o.path && index == o.index; }
};

// Wine installs its Tahoma where fontconfig does not look. PROJECT1_FONT_DIR names another
// folder to take tahoma.ttf from (a Windows installation's Fonts, or an empty one for none).
std::string TahomaDir() {
  const char* dir = std::getenv("PROJECT1_FONT_DIR");
  return dir != nullptr ? dir : "/usr/share/wine/fonts";
}

bool HasCacheDirs(FcConfig* config) {
  FcStrList* dirs = FcConfigGetCacheDirs(config);
  const bool any = dirs != nullptr && FcStrListNext(dirs) != nullptr;
  if (dirs != nullptr) FcStrListDone(dirs);
  return any;
}

// FcInit builds the configuration of fonts.conf and then also parses every template of
// fontconfig's conf.avail folder, only to list them: it applies nothing from them, yet that is a
// third of its work. This builds the same configuration without that parse, as FcInit does it
// on the releases it was compared on (2.14 and 2.15: the same faces, substitutes and rendering
// rules). FcInit itself does it where a step fails, where the configuration names no cache
// folder (FcInit adds its default ones), and on other releases (2.13's FcConfigSetCurrent takes
// no reference of its own).
bool StartFontconfig() {
  const int version = FcGetVersion();
  if (version >= 21400 && version < 21600) {
    FcConfig* config = FcConfigCreate();
    const bool built = config != nullptr && FcConfigParseAndLoad(config, nullptr, FcTrue) &&
                       HasCacheDirs(config) && FcConfigBuildFonts(config) &&
                       FcConfigSetCurrent(config);
    if (config != nullptr) FcConfigDestroy(config);  // the current one keeps its reference
    if (built) return true;
  }
  return FcInit();
}

std::optional<TFaceFile> MatchFamily(const std::string& family) {
  static const bool initialized = StartFontconfig();
  if (!initialized) return std::nullopt;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  TFaceFile face;
  face.family = family;
  FcChar8* file = nullptr;
  if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    face.path = reinterpret_cast<const char*>(file);
    FcPatternGetInteger(match, FC_INDEX, 0, &face.index);
  }
  if (match != nullptr) FcPatternDestroy(match);
  if (face.path.empty()) return std::nullopt;
  return face;
}

// Fontconfig matches every name with something; a name counts as configured only where the
// configuration sends it somewhere other than the default: to a font of that name, or to a
// substitute it names.
std::optional<TFaceFile> Configured(const std::string& family) {
  static const std::optional<TFaceFile> fallback = MatchFamily("sans-serif");
  if (!fallback) return std::nullopt;
  std::optional<TFaceFile> face = MatchFamily(family);
  if (face && face->SameFile(*fallback)) return std::nullopt;
  return face;
}

std::optional<TFaceFile> TahomaFile() {
  TFaceFile file{TahomaDir() + "/tahoma.ttf", 0, "Tahoma", false};
  FT_Face face = nullptr;
  if (FT_New_Face(FreeType(), file.path.c_str(), 0, &face) != 0) return std::nullopt;
  const bool tahoma = face->family_name != nullptr && std::string(face->family_name) == "Tahoma";
  FT_Done_Face(face);
  if (!tahoma) return std::nullopt;
  return file;
}

// The face Windows draws a family in: a face the configuration gives the name first; then, as
// Windows' substitution table has it, "MS Shell Dlg 2" is Tahoma, where there is one; then
// "MS Sans Serif"; then the default sans-serif.
TFaceFile FaceFor(const std::string& family) {
  static std::map<std::string, TFaceFile> faces;
  const auto known = faces.find(family);
  if (known != faces.end()) return known->second;
  std::vector<std::string> chain = {family};
  if (family == "MS Shell Dlg 2") chain = {family, "Tahoma", "MS Sans Serif"};
  std::optional<TFaceFile> face;
  for (size_t i = 0; i < chain.size() && !face; ++i) {
    face = Configured(chain[i]);
    if (!face && chain[i] == "Tahoma") face = TahomaFile();
  }
  if (!face) face = MatchFamily(family);
  if (!face)
    throw std::runtime_error("no font for the text: fontconfig offers none, and there is no " +
                             TahomaDir() + "/tahoma.ttf");
  return faces[family] = *face;
}

bool FontconfigBool(FcPattern* pattern, const char* object, bool fallback) {
  FcBool value;
  return FcPatternGetBool(pattern, object, 0, &value) == FcResultMatch ? value != FcFalse
                                                                       : fallback;
}

// How to load and render glyphs: as fontconfig's rules say for this face at this size
// (antialias, hinting and its style, embedded bitmaps, the autohinter), except that where the
// face's own table says not to smooth at this size, it is not smoothed, as GDI does. Advances
// are the hinted outline's, as GDI measures text, even where a strike is drawn.
struct TRendering {
  FT_Int32 measure_flags = FT_LOAD_NO_BITMAP;
  FT_Int32 draw_flags = FT_LOAD_DEFAULT;
  FT_Render_Mode mode = FT_RENDER_MODE_NORMAL;
};

TRendering RenderingFor(const TFaceFile& file, FT_Face face, int em) {
  FcPattern* request = FcPatternCreate();
  FcPatternAddString(request, FC_FAMILY, reinterpret_cast<const FcChar8*>(file.family.c_str()));
  FcPatternAddDouble(request, FC_PIXEL_SIZE, em);
  FcConfigSubstitute(nullptr, request, FcMatchPattern);
  FcDefaultSubstitute(request);
  FcPattern* font = FcPatternCreate();
  FcPatternAddString(font, FC_FILE, reinterpret_cast<const FcChar8*>(file.path.c_str()));
  FcPatternAddInteger(font, FC_INDEX, file.index);
  if (face->family_name != nullptr)
    FcPatternAddString(font, FC_FAMILY, reinterpret_cast<const FcChar8*>(face->family_name));
  if (face->style_name != nullptr)
    FcPatternAddString(font, FC_STYLE, reinterpret_cast<const FcChar8*>(face->style_name));
  FcPatternAddBool(font, FC_SCALABLE, FT_IS_SCALABLE(face) ? FcTrue : FcFalse);
  FcPattern* prepared = FcFontRenderPrepare(nullptr, request, font);
  FcPatternDestroy(font);
  FcPatternDestroy(request);
  int hint_style = FC_HINT_SLIGHT;
  bool antialias = true, hinting = true, bitmaps = true, autohint = false;
  if (prepared != nullptr) {
    antialias = FontconfigBool(prepared, FC_ANTIALIAS, true);
    hinting = FontconfigBool(prepared, FC_HINTING, true);
    bitmaps = FontconfigBool(prepared, FC_EMBEDDED_BITMAP, true);
    autohint = FontconfigBool(prepared, FC_AUTOHINT, false);
    FcPatternGetInteger(prepared, FC_HINT_STYLE, 0, &hint_style);
    FcPatternDestroy(prepared);
  }
  const FT_Int gasp = FT_Get_Gasp(face, static_cast<FT_UInt>(em));
  const bool smooth = antialias && (gasp == FT_GASP_NO_TABLE || (gasp & FT_GASP_DO_GRAY) != 0);
  hinting = hinting && hint_style != FC_HINT_NONE;
  TRendering r;
  r.measure_flags |= hinting ? FT_LOAD_TARGET_NORMAL : FT_LOAD_NO_HINTING;
  r.draw_flags |= !hinting                       ? FT_LOAD_NO_HINTING
                  : !smooth                      ? FT_LOAD_TARGET_MONO
                  : hint_style <= FC_HINT_SLIGHT ? FT_LOAD_TARGET_LIGHT
                                                 : FT_LOAD_TARGET_NORMAL;
  if (autohint) r.draw_flags |= FT_LOAD_FORCE_AUTOHINT;
  if (!bitmaps) r.draw_flags |= FT_LOAD_NO_BITMAP;
  r.mode = smooth ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO;
  return r;
}

struct TGlyph {
  bool loaded = false;
  int advance = 0;
  int left = 0, top = 0;  // bitmap origin from the pen on the baseline
  int width = 0, rows = 0;
  std::vector<unsigned char> coverage;
};

int RoundedPixels(FT_Pos x) {
  return static_cast<int>(std::clamp<FT_Pos>((x + 32) >> 6, 0, 1 << 16));
}

// One face at one character height, with the 256 glyphs of the code page made as they are met.
class TFont {
 public:
  TFont(const TFaceFile& file, int em) {
    if (FT_New_Face(FreeType(), file.path.c_str(), file.index, &face_) != 0)
      throw std::runtime_error("FreeType cannot open " + file.path);
    em = std::max(em, 1);
    if (FT_IS_SCALABLE(face_) || face_->num_fixed_sizes == 0)
      FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(em));
    else
      FT_Select_Size(face_, NearestStrike(em));
    rendering_ = RenderingFor(file, face_, em);
    // The cell as Windows measures it: the OS/2 table's Windows ascent and descent, scaled.
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
    if (FT_IS_SCALABLE(face_) && face_->units_per_EM > 0) {
      const double scale = static_cast<double>(em) / face_->units_per_EM;
      const double ascent = os2 != nullptr ? os2->usWinAscent : face_->ascender;
      const double descent = os2 != nullptr ? os2->usWinDescent : -face_->descender;
      ascent_ = static_cast<int>(ascent * scale + 0.5);
      height_ = ascent_ + static_cast<int>(descent * scale + 0.5);
    } else {
      ascent_ = RoundedPixels(face_->size->metrics.ascender);
      height_ = ascent_ + RoundedPixels(-face_->size->metrics.descender);
    }
  }
  ~TFont() { FT_Done_Face(face_); }
  TFont(const TFont&) = delete;
  TFont& operator=(const TFont&) = delete;
  int Ascent() const { return ascent_; }
  int Height() const { return height_; }

  const TGlyph& Glyph(unsigned char byte) {
    TGlyph& glyph = glyphs_[byte];
    if (glyph.loaded) return glyph;
    glyph.loaded = true;
    const FT_UInt index = FT_Get_Char_Index(face_, CodePage1252(byte));
    const FT_GlyphSlot slot = face_->glyph;
    const bool measured = FT_Load_Glyph(face_, index, rendering_.measure_flags) == 0;
    if (measured) glyph.advance = RoundedPixels(slot->advance.x);
    if (FT_Load_Glyph(face_, index, rendering_.draw_flags) != 0) return glyph;
    if (!measured) glyph.advance = RoundedPixels(slot->advance.x);  // a face of strikes only
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, rendering_.mode) != 0)
      return glyph;
    if (!GlyphCoverage(slot->bitmap, &glyph.coverage)) return glyph;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.width = static_cast<int>(slot->bitmap.width);
    glyph.rows = static_cast<int>(slot->bitmap.rows);
    return glyph;
  }

 private:
  FT_Int NearestStrike(int em) const {
    FT_Int best = 0;
    for (FT_Int i = 1; i < face_->num_fixed_sizes; ++i)
      if (std::abs(face_->available_sizes[i].height - em) <
          std::abs(face_->available_sizes[best].height - em))
        best = i;
    return best;
  }

  FT_Face face_ = nullptr;
  TRendering rendering_;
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

unsigned CoverageAt(const FT_Bitmap& bitmap, const unsigned char* row, unsigned col) {
  switch (bitmap.pixel_mode) {
    case FT_PIXEL_MODE_MONO:
      return (row[col / 8] >> (7 - col % 8) & 1) * 255;
    case FT_PIXEL_MODE_GRAY2:
      return (row[col / 4] >> (6 - 2 * (col % 4)) & 3) * 85;
    case FT_PIXEL_MODE_GRAY4:
      return (row[col / 2] >> (4 - 4 * (col % 2)) & 15) * 17;
    case FT_PIXEL_MODE_BGRA:
      return row[col * 4 + 3];
    default: {
      const unsigned top = bitmap.num_grays > 1 ? bitmap.num_grays - 1u : 255u;
      return std::min(255u, row[col] * 255u / std::min(top, 255u));
    }
  }
}

}  // namespace

bool GlyphCoverage(const FT_Bitmap& bitmap, std::vector<unsigned char>* coverage) {
  coverage->clear();
  unsigned bits = 0;
  switch (bitmap.pixel_mode) {
    case FT_PIXEL_MODE_MONO:
      bits = 1;
      break;
    case FT_PIXEL_MODE_GRAY2:
      bits = 2;
      break;
    case FT_PIXEL_MODE_GRAY4:
      bits = 4;
      break;
    case FT_PIXEL_MODE_GRAY:
      bits = 8;
      break;
    case FT_PIXEL_MODE_BGRA:
      bits = 32;
      break;
    default:
      return false;
  }
  const size_t width = bitmap.width, rows = bitmap.rows;
  if (width == 0 || rows == 0) return true;
  const size_t stride = static_cast<size_t>(std::abs(static_cast<long>(bitmap.pitch)));
  if (bitmap.buffer == nullptr || width > (1u << 16) || rows > (1u << 16) ||
      stride < (width * bits + 7) / 8)
    return false;
  coverage->resize(width * rows);
  for (size_t y = 0; y < rows; ++y) {
    // A negative pitch stores the rows bottom up, from the start of the buffer.
    const unsigned char* row = bitmap.buffer + (bitmap.pitch < 0 ? rows - 1 - y : y) * stride;
    for (size_t x = 0; x < width; ++x)
      (*coverage)[y * width + x] =
          static_cast<unsigned char>(CoverageAt(bitmap, row, static_cast<unsigned>(x)));
  }
  return true;
}

struct TSurface::TImpl {
  int width, height;
  TPixelMemory pixels;
  TFont* font;
  std::string no_font;  // why there is no font, where there is none
  TRgb background = 0;  // of every pixel outside `drawn`
  TRect drawn;

  TFont& Font() const {
    if (font == nullptr) throw std::runtime_error(no_font);
    return *font;
  }
  // Takes note that pixels in `r`, within the picture, were drawn.
  void Drew(long long left, long long top, long long right, long long bottom) {
    left = std::max(left, 0LL), top = std::max(top, 0LL);
    right = std::min<long long>(right, width), bottom = std::min<long long>(bottom, height);
    if (left >= right || top >= bottom) return;
    if (drawn.left >= drawn.right) {
      drawn = {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
               static_cast<int>(bottom)};
      return;
    }
    drawn = {std::min(drawn.left, static_cast<int>(left)),
             std::min(drawn.top, static_cast<int>(top)),
             std::max(drawn.right, static_cast<int>(right)),
             std::max(drawn.bottom, static_cast<int>(bottom))};
  }
};

namespace {

// The default canvas font: 8 points in the face of "MS Shell Dlg 2". Without one the picture
// is still made, and drawing text says why it cannot.
TFont* CanvasFont(int pixels_per_inch, std::string* why) {
  try {
    return &FontFor(FaceFor("MS Shell Dlg 2"), (8 * pixels_per_inch + 36) / 72);
  } catch (const std::exception& e) {
    *why = e.what();
    return nullptr;
  }
}

}  // namespace

TSurface::TSurface(int width, int height, int pixels_per_inch)
    : impl_(new TImpl{std::max(width, 0),
                      std::max(height, 0),
                      TPixelMemory(static_cast<size_t>(std::max(width, 0)) * std::max(height, 0)),
                      nullptr,
                      "",
                      0,
                      {}}) {
  impl_->font = CanvasFont(pixels_per_inch, &impl_->no_font);
}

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

TRect TSurface::DrawnBox() const {
  return impl_->drawn;
}
TRgb TSurface::Background() const {
  return impl_->background;
}

void TSurface::FillRect(const TRect& rect, TRgb color) {
  const int left = std::max(rect.left, 0), right = std::min(rect.right, impl_->width);
  const int top = std::max(rect.top, 0), bottom = std::min(rect.bottom, impl_->height);
  if (left >= right || top >= bottom) return;
  if (left == 0 && top == 0 && right == impl_->width && bottom == impl_->height) {
    impl_->background = color;
    impl_->drawn = {};
  } else {
    impl_->Drew(left, top, right, bottom);
  }
  for (int y = top; y < bottom; ++y)
    std::fill(&impl_->pixels[y * impl_->width + left], &impl_->pixels[y * impl_->width] + right,
              color);
}

int TSurface::TextWidth(std::string_view text) const {
  TFont& font = impl_->Font();
  long long width = 0;
  for (char c : text) width += font.Glyph(static_cast<unsigned char>(c)).advance;
  return static_cast<int>(std::min<long long>(width, INT_MAX));
}

int TSurface::TextHeight() const {
  return impl_->Font().Height();
}

void TSurface::TextOut(int x, int y, std::string_view text, TRgb color, TRgb background) {
  if (text.empty()) return;
  TFont& font = impl_->Font();
  const long long right = static_cast<long long>(x) + TextWidth(text);
  FillRect(
      {x, y, static_cast<int>(std::min<long long>(right, INT_MAX)),
       static_cast<int>(std::min<long long>(static_cast<long long>(y) + font.Height(), INT_MAX))},
      background);
  long long pen = x;
  const long long baseline = static_cast<long long>(y) + font.Ascent();
  for (char c : text) {
    const TGlyph& glyph = font.Glyph(static_cast<unsigned char>(c));
    impl_->Drew(pen + glyph.left, baseline - glyph.top, pen + glyph.left + glyph.width,
                baseline - glyph.top + glyph.rows);
    for (int row = 0; row < glyph.rows; ++row) {
      const long long py = baseline - glyph.top + row;
      if (py < 0 || py >= impl_->height) continue;
      for (int col = 0; col < glyph.width; ++col) {
        const long long px = pen + glyph.left + col;
        const unsigned alpha = glyph.coverage[static_cast<size_t>(row) * glyph.width + col];
        if (px < 0 || px >= impl_->width || alpha == 0) continue;
        TRgb& pixel = impl_->pixels[static_cast<size_t>(py) * impl_->width + px];
        pixel = Blend(pixel, color, alpha);
      }
    }
    pen += glyph.advance;
  }
}

int FontTextHeight(const std::string& face, int height, std::string_view) {
  if (height > 0) return height;  // a positive height is the cell height itself
  try {
    return FontFor(FaceFor(face), -height).Height();
  } catch (const std::exception&) {
    return 0;  // no font to measure: the form keeps its design
  }
}

}  // namespace platform
