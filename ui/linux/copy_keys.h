// The keys that copy the report, one rule for every Linux display system: Ctrl with the key that
// gives "c" in any group (layout) of the keyboard, with Insert, or with keypad Insert (the keypad's
// 0 with Num Lock off). As GTK and Qt match shortcuts: the "c" key of a layout's Latin group copies
// while a Cyrillic or Greek group is active too. Each backend reads the key press its own way
// (Xlib, libxkbcommon) and asks this. Needs nothing, so the Wayland module may include it.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// Key symbols are numbered alike by X11 (keysymdef.h) and libxkbcommon.
constexpr uint32_t kKeysymC = 0x0063;
constexpr uint32_t kKeysymInsert = 0xff63;
constexpr uint32_t kKeysymKeypadInsert = 0xff9e;

struct TKeyPress {
  bool control = false;  // Ctrl is held
  uint32_t keysym = 0;   // what the key gives at the level its modifiers choose
  // What it gives at the first level of each group of the keyboard; more than one a group where
  // the keymap says so.
  std::vector<uint32_t> unshifted;
};

// Insert, and keypad Insert, are read at the key's level: with Num Lock on, the keypad's key is 0.
inline bool IsCopyPress(const TKeyPress& key) {
  if (!key.control) return false;
  if (key.keysym == kKeysymInsert || key.keysym == kKeysymKeypadInsert) return true;
  for (uint32_t sym : key.unshifted)
    if (sym == kKeysymC) return true;
  return false;
}

}  // namespace platform
