// A key press as libxkbcommon reads it, for the rule of copy_keys.h: what the Wayland backend does
// with the compositor's keymap, and the null display system with a keymap of its script's layouts.
// Header only, so that only what already links libxkbcommon includes it.
#pragma once

#include <xkbcommon/xkbcommon.h>

#include "copy_keys.h"

namespace platform {

inline TKeyPress XkbKeyPress(xkb_keymap* keymap, xkb_state* state, xkb_keycode_t key) {
  TKeyPress press;
  press.control =
      xkb_state_mod_name_is_active(state, XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) > 0;
  press.keysym = xkb_state_key_get_one_sym(state, key);
  const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap, key);
  for (xkb_layout_index_t layout = 0; layout < layouts; ++layout) {
    const xkb_keysym_t* syms = nullptr;
    const int n = xkb_keymap_key_get_syms_by_level(keymap, key, layout, 0, &syms);
    press.unshifted.insert(press.unshifted.end(), syms, syms + n);
  }
  return press;
}

}  // namespace platform
