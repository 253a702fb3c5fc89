// The seat's keyboard, read through libxkbcommon with the keymap the compositor sends, and its
// pointer; each goes to the surface of ours that has its focus.
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <map>

#include "../linux/xkb_key_press.h"
#include "wayland.h"

namespace platform::wayland {
namespace {

// Turns the seat's input events into calls on the window they belong to. An enter event looks its
// surface up in tops and sets key_focus or pointer_focus; key presses and left-button releases
// then go to that window's OnKey or OnButton. The listeners are given no user data, so they share
// the state below. A window must be in tops before an enter event names its surface, and must
// leave through ForgetSurface before it is destroyed, or these raw pointers dangle.
std::map<wl_surface*, TTopLevel*> tops;
wl_keyboard* keyboard = nullptr;
wl_pointer* pointer = nullptr;
xkb_context* context = nullptr;
xkb_keymap* keymap = nullptr;
xkb_state* state = nullptr;
TTopLevel* key_focus = nullptr;
TTopLevel* pointer_focus = nullptr;
double pointer_x = 0, pointer_y = 0;

// Null for a surface that was not remembered, so entering one clears the focus instead of leaving
// it on the previous window.
TTopLevel* Ours(wl_surface* surface) {
  const auto it = tops.find(surface);
  return it != tops.end() ? it->second : nullptr;
}

void Keymap(void*, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
  void* text = format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0
                   ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0)
                   : MAP_FAILED;
  // The descriptor is ours to close on every path, unknown formats included; a mapping stays valid
  // after it.
  close(fd);
  if (text == MAP_FAILED || size == 0) return;
  // The last byte is the text's closing NUL, which the buffer call does not want.
  xkb_keymap* next =
      xkb_keymap_new_from_buffer(context, static_cast<const char*>(text), size - 1,
                                 XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
  munmap(text, size);
  // A keymap that does not compile leaves the previous one in use.
  if (next == nullptr) return;
  if (state != nullptr) xkb_state_unref(state);
  if (keymap != nullptr) xkb_keymap_unref(keymap);
  keymap = next;
  state = xkb_state_new(keymap);
}

void Key(void*, wl_keyboard*, uint32_t serial, uint32_t, uint32_t key, uint32_t pressed) {
  if (pressed != WL_KEYBOARD_KEY_STATE_PRESSED || state == nullptr || key_focus == nullptr) return;
  // For example KEY_ENTER, 28 in evdev, is keycode 36 here.
  const xkb_keycode_t code = key + 8;  // evdev codes, as xkb counts them
  const xkb_keysym_t sym = xkb_state_key_get_one_sym(state, code);
  Guarded([&] { key_focus->OnKey({sym, IsCopyPress(XkbKeyPress(keymap, state, code)), serial}); });
}

void Modifiers(void*, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched, uint32_t locked,
               uint32_t group) {
  // The compositor's masks replace ours whole, so Key only reads the state and never updates it.
  if (state != nullptr) xkb_state_update_mask(state, depressed, latched, locked, 0, 0, group);
}

const wl_keyboard_listener kKeyboardListener = {
    Keymap,
    [](void*, wl_keyboard*, uint32_t, wl_surface* surface, wl_array*) {
      key_focus = Ours(surface);
    },
    [](void*, wl_keyboard*, uint32_t, wl_surface*) { key_focus = nullptr; },
    Key,
    Modifiers,
    [](void*, wl_keyboard*, int32_t, int32_t) {},
};

void PointerAt(wl_fixed_t x, wl_fixed_t y) {
  pointer_x = wl_fixed_to_double(x);
  pointer_y = wl_fixed_to_double(y);
}

// The seat is bound at version 4: the pointer events of later versions never come.
const wl_pointer_listener kPointerListener = [] {
  wl_pointer_listener listener{};
  listener.enter = [](void*, wl_pointer*, uint32_t, wl_surface* surface, wl_fixed_t x,
                      wl_fixed_t y) {
    pointer_focus = Ours(surface);
    PointerAt(x, y);
  };
  listener.leave = [](void*, wl_pointer*, uint32_t, wl_surface*) { pointer_focus = nullptr; };
  listener.motion = [](void*, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
    PointerAt(x, y);
  };
  listener.button = [](void*, wl_pointer*, uint32_t, uint32_t, uint32_t button, uint32_t pressed) {
    // A click counts on release, at the last position seen. Positions are in surface units and
    // scale120 is in 120ths: x = 50.5 at 180 gives 75.75, cut to pixel 75.
    if (pointer_focus != nullptr && button == BTN_LEFT && pressed == 0)
      pointer_focus->OnButton(static_cast<int>(pointer_x * globals.scale120 / 120),
                              static_cast<int>(pointer_y * globals.scale120 / 120));
  };
  // Unused events still need a handler: libwayland aborts on a null one.
  listener.axis = [](void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {};
  return listener;
}();

}  // namespace

void SeatCapabilities(uint32_t capabilities) {
  if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0 && keyboard == nullptr) {
    // Made before the listener is added, since Keymap compiles with it, and kept when the keyboard
    // goes.
    if (context == nullptr) context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    keyboard = wl_seat_get_keyboard(globals.seat);
    wl_keyboard_add_listener(keyboard, &kKeyboardListener, nullptr);
  } else if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) == 0 && keyboard != nullptr) {
    wl_keyboard_destroy(keyboard);
    keyboard = nullptr;
    // A destroyed keyboard sends no leave event, so the focus is dropped here.
    key_focus = nullptr;
  }
  if ((capabilities & WL_SEAT_CAPABILITY_POINTER) != 0 && pointer == nullptr) {
    pointer = wl_seat_get_pointer(globals.seat);
    wl_pointer_add_listener(pointer, &kPointerListener, nullptr);
  } else if ((capabilities & WL_SEAT_CAPABILITY_POINTER) == 0 && pointer != nullptr) {
    wl_pointer_destroy(pointer);
    pointer = nullptr;
    pointer_focus = nullptr;
  }
}

void RememberSurface(TTopLevel* top) {
  tops[top->Surface()] = top;
}

void CloseAll() {
  const auto open = tops;  // a window may go as it closes
  // Looked up in the live map each time, because one window's OnClose may have taken a later one
  // with it.
  for (const auto& [surface, top] : open)
    if (tops.count(surface) != 0) top->OnClose();
}

void ForgetSurface(TTopLevel* top) {
  tops.erase(top->Surface());
  // Otherwise the next key or click would call a window that is gone.
  if (key_focus == top) key_focus = nullptr;
  if (pointer_focus == top) pointer_focus = nullptr;
}

}  // namespace platform::wayland
