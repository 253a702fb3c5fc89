// Choosing the font file a family is drawn in, as Windows would choose it, from what fontconfig
// and the system's fonts offer.
#pragma once

#include <optional>
#include <string>
#include <tuple>

namespace platform::freetype {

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

// The face Windows draws `family` in, chosen once per family. Throws std::runtime_error when
// there is no font at all.
TFaceFile FaceFor(const std::string& family);

// Starts choosing that face on a thread of its own, most of it fontconfig's reading of its
// configuration, so that it runs beside the caller's connecting to the display and drawing;
// FaceFor waits for it where the face is needed.
void ChooseFaceAside(const std::string& family);

// Looks at Wine's Tahoma now, which FaceFor may come to, so that a face chosen aside finds it
// looked at.
void LookForWineTahoma();

// True while a face is being chosen aside: FaceFor would wait for it.
bool ChoosingAside();

// True once fontconfig's configuration is read and current, so that its rendering rules can be
// asked while the face is still being chosen aside (which then only matches names).
bool ConfigurationRead();

// What FaceFor most likely gives `family` where the configuration names no substitute: Wine's
// Tahoma for "MS Shell Dlg 2" and "Tahoma" once it has been looked at, else nothing. Asks
// fontconfig nothing, so that it can be used while the configuration is still being read.
std::optional<TFaceFile> LikelyFace(const std::string& family);

}  // namespace platform::freetype
