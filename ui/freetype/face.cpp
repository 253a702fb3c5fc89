// Choosing the font file a family is drawn in: a face the fontconfig configuration gives the
// name, else Windows' own substitutes for it, from fontconfig's fonts or from Wine's.
#include "face.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "library.h"

namespace platform::freetype {
namespace {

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

// Set once fontconfig's configuration is current, so that a thread that may not wait for it can
// tell whether its rules can be asked.
std::atomic<bool> configuration_read = false;

std::optional<TFaceFile> MatchFamily(const std::string& family) {
  static const bool initialized = configuration_read = StartFontconfig();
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
  static const auto* fallback = new std::optional<TFaceFile>(MatchFamily("sans-serif"));
  if (!*fallback) return std::nullopt;
  std::optional<TFaceFile> face = MatchFamily(family);
  if (face && face->SameFile(**fallback)) return std::nullopt;
  return face;
}

std::optional<TFaceFile> TahomaFile() {
  TFaceFile file{TahomaDir() + "/tahoma.ttf", 0, "Tahoma", false};
  const std::lock_guard lock(FreeTypeLock());
  FT_Face face = nullptr;
  if (FT_New_Face(FreeType(), file.path.c_str(), 0, &face) != 0) return std::nullopt;
  const bool tahoma = face->family_name != nullptr && std::string(face->family_name) == "Tahoma";
  FT_Done_Face(face);
  if (!tahoma) return std::nullopt;
  return file;
}

// Wine's Tahoma, where it is there: looked at once, by whichever thread asks first.
std::atomic<const std::optional<TFaceFile>*> wine_tahoma = nullptr;
const std::optional<TFaceFile>& WineTahoma() {
  static const auto* file = new std::optional<TFaceFile>(TahomaFile());
  wine_tahoma = file;
  return *file;
}

std::atomic<bool> choosing_aside = false;

// Held by whoever is choosing a face, so that a face chosen aside is chosen once.
std::mutex choosing;

// The names a family is looked for under, in turn, as Windows' substitution table has it:
// "MS Shell Dlg 2" is Tahoma, where there is one, then "MS Sans Serif"; any other is itself.
std::vector<std::string> SubstitutesFor(const std::string& family) {
  if (family == "MS Shell Dlg 2") return {family, "Tahoma", "MS Sans Serif"};
  return {family};
}

bool DrawnInTahoma(const std::string& family) {
  const std::vector<std::string> names = SubstitutesFor(family);
  return std::find(names.begin(), names.end(), "Tahoma") != names.end();
}

}  // namespace

// The face Windows draws a family in: a face the configuration gives the name first; then its
// substitutes (SubstitutesFor) in turn; then the default sans-serif.
TFaceFile FaceFor(const std::string& family) {
  // Never destroyed, nor what it uses: a thread choosing aside may still run as the program ends.
  static auto& faces = *new std::map<std::string, TFaceFile>;
  const std::lock_guard lock(choosing);
  const auto known = faces.find(family);
  if (known != faces.end()) return known->second;
  const std::vector<std::string> chain = SubstitutesFor(family);
  std::optional<TFaceFile> face;
  for (size_t i = 0; i < chain.size() && !face; ++i) {
    face = Configured(chain[i]);
    if (!face && chain[i] == "Tahoma") face = WineTahoma();
  }
  if (!face) face = MatchFamily(family);
  if (!face)
    throw std::runtime_error("no font for the text: fontconfig offers none, and there is no " +
                             TahomaDir() + "/tahoma.ttf");
  return faces[family] = *face;
}

void ChooseFaceAside(const std::string& family) {
  choosing_aside = true;
  try {
    std::thread([family] {
      try {
        FaceFor(family);
      } catch (const std::exception&) {
        // no font: FaceFor says so again where the face is needed
      }
      choosing_aside = false;
    }).detach();
  } catch (const std::system_error&) {
    choosing_aside = false;  // no thread to spare: the face is chosen where it is needed
  }
}

void LookForWineTahoma() {
  WineTahoma();
}

bool ChoosingAside() {
  return choosing_aside;
}

bool ConfigurationRead() {
  return configuration_read;
}

std::optional<TFaceFile> LikelyFace(const std::string& family) {
  const std::optional<TFaceFile>* tahoma = wine_tahoma;
  if (tahoma == nullptr || !DrawnInTahoma(family)) return std::nullopt;
  return *tahoma;
}

}  // namespace platform::freetype
