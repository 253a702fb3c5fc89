// Making the glyphs of one face at one size with FreeType, as fontconfig's rules and the face's
// own tables say, and keeping them: the code page, the rendering flags, the coverage copy.
#include "glyphs.h"

#include <fontconfig/fontconfig.h>

#include FT_GASP_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "library.h"

namespace platform::freetype {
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

bool FontconfigBool(FcPattern* pattern, const char* object, bool fallback) {
  FcBool value;
  return FcPatternGetBool(pattern, object, 0, &value) == FcResultMatch ? value != FcFalse
                                                                       : fallback;
}

// What fontconfig's rules say of a face at a size; as they are where they say nothing, with
// Debian's and Ubuntu's slight hinting.
struct TRules {
  bool antialias = true, hinting = true, bitmaps = true, autohint = false;
  int hint_style = FC_HINT_SLIGHT;
};

TRendering RenderingOf(TRules rules, FT_Face face, int em) {
  const FT_Int gasp = FT_Get_Gasp(face, static_cast<FT_UInt>(em));
  const bool smooth =
      rules.antialias && (gasp == FT_GASP_NO_TABLE || (gasp & FT_GASP_DO_GRAY) != 0);
  const bool hinting = rules.hinting && rules.hint_style != FC_HINT_NONE;
  TRendering r;
  r.measure_flags |= hinting ? FT_LOAD_TARGET_NORMAL : FT_LOAD_NO_HINTING;
  r.draw_flags |= !hinting                             ? FT_LOAD_NO_HINTING
                  : !smooth                            ? FT_LOAD_TARGET_MONO
                  : rules.hint_style <= FC_HINT_SLIGHT ? FT_LOAD_TARGET_LIGHT
                                                       : FT_LOAD_TARGET_NORMAL;
  if (rules.autohint) r.draw_flags |= FT_LOAD_FORCE_AUTOHINT;
  if (!rules.bitmaps) r.draw_flags |= FT_LOAD_NO_BITMAP;
  r.mode = smooth ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO;
  return r;
}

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
  TRules rules;
  if (prepared != nullptr) {
    rules.antialias = FontconfigBool(prepared, FC_ANTIALIAS, rules.antialias);
    rules.hinting = FontconfigBool(prepared, FC_HINTING, rules.hinting);
    rules.bitmaps = FontconfigBool(prepared, FC_EMBEDDED_BITMAP, rules.bitmaps);
    rules.autohint = FontconfigBool(prepared, FC_AUTOHINT, rules.autohint);
    FcPatternGetInteger(prepared, FC_HINT_STYLE, 0, &rules.hint_style);
    FcPatternDestroy(prepared);
  }
  return RenderingOf(rules, face, em);
}

int RoundedPixels(FT_Pos x) {
  return static_cast<int>(std::clamp<FT_Pos>((x + 32) >> 6, 0, 1 << 16));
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

TFont::TFont(const TFaceFile& file, int em) : file_(file), em_(std::max(em, 1)) {
  if (FT_New_Face(FreeType(), file.path.c_str(), file.index, &face_) != 0)
    throw std::runtime_error("FreeType cannot open " + file.path);
  if (FT_IS_SCALABLE(face_) || face_->num_fixed_sizes == 0)
    FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(em_));
  else
    FT_Select_Size(face_, NearestStrike(em_));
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

TFont::~TFont() {
  FT_Done_Face(face_);
}

const TGlyph& TFont::Glyph(unsigned char byte) {
  Settle();
  TGlyph& glyph = glyphs_[byte];
  if (!glyph.loaded) Make(glyph, byte, rendering_);
  return glyph;
}

void TFont::Rehearse(std::string_view bytes, const std::function<bool()>& more) {
  if (settled_) return;
  if (!rehearsal_) rehearsal_ = RenderingOf(TRules{}, face_, em_);
  for (size_t i = 0; i < bytes.size() && more(); ++i) {
    TGlyph& glyph = glyphs_[static_cast<unsigned char>(bytes[i])];
    if (!glyph.loaded) Make(glyph, static_cast<unsigned char>(bytes[i]), *rehearsal_);
  }
}

void TFont::Settle() {
  if (settled_) return;
  settled_ = true;
  rendering_ = RenderingFor(file_, face_, em_);
  if (rehearsal_ && !(rendering_ == *rehearsal_)) glyphs_.fill(TGlyph{});
}

void TFont::Make(TGlyph& glyph, unsigned char byte, const TRendering& rendering) {
  glyph.loaded = true;
  const FT_UInt index = FT_Get_Char_Index(face_, CodePage1252(byte));
  const FT_GlyphSlot slot = face_->glyph;
  const bool measured = FT_Load_Glyph(face_, index, rendering.measure_flags) == 0;
  if (measured) glyph.advance = RoundedPixels(slot->advance.x);
  if (FT_Load_Glyph(face_, index, rendering.draw_flags) != 0) return;
  if (!measured) glyph.advance = RoundedPixels(slot->advance.x);  // a face of strikes only
  if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, rendering.mode) != 0) return;
  if (!GlyphCoverage(slot->bitmap, &glyph.coverage)) return;
  glyph.left = slot->bitmap_left;
  glyph.top = slot->bitmap_top;
  glyph.width = static_cast<int>(slot->bitmap.width);
  glyph.rows = static_cast<int>(slot->bitmap.rows);
}

FT_Int TFont::NearestStrike(int em) const {
  FT_Int best = 0;
  for (FT_Int i = 1; i < face_->num_fixed_sizes; ++i)
    if (std::abs(face_->available_sizes[i].height - em) <
        std::abs(face_->available_sizes[best].height - em))
      best = i;
  return best;
}

TFont& FontFor(const TFaceFile& file, int em) {
  static std::map<std::pair<TFaceFile, int>, std::unique_ptr<TFont>> fonts;
  const std::lock_guard lock(FreeTypeLock());
  auto& font = fonts[{file, em}];
  if (!font) font = std::make_unique<TFont>(file, em);
  return *font;
}

// Printable ASCII, the letters of English text first, as a report mostly is.
constexpr std::string_view kLikelyText =
    " etaoinsrhldcumfpgwybvkxjqzETAOINSRHLDCUMFPGWYBVKXJQZ0123456789-:.,()&@/"
    "+_#%*!?'\"$;<=>[\\]^`{|}~";

// The rest of the wait is spent awake: a thread put to sleep for it is woken only once its
// processor is, which on a virtual machine takes longer (0.5 to 0.8 ms measured) than what is
// left of the wait after the glyphs are made. Once the configuration is read, the likely font's
// rendering is settled meanwhile, while the names are matched. Bounded, in case the choice
// takes long.
void AwaitFaceChosenAside(TFont* likely) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (ChoosingAside() && std::chrono::steady_clock::now() < until) {
    if (likely != nullptr && ConfigurationRead()) likely->Settle();
    std::this_thread::yield();
  }
}

TFont& FontOf(const std::string& family, int em) {
  if (ChoosingAside()) {
    TFont* likely_font = nullptr;
    if (const std::optional<TFaceFile> likely = LikelyFace(family)) {
      try {
        likely_font = &FontFor(*likely, em);
        likely_font->Rehearse(kLikelyText, [] { return ChoosingAside(); });
      } catch (const std::runtime_error&) {
        // FreeType cannot open it: nothing made ahead, and FaceFor does not choose it either
      }
    }
    AwaitFaceChosenAside(likely_font);
  }
  return FontFor(FaceFor(family), em);
}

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

}  // namespace platform::freetype
