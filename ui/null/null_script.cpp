// Reading the null display's script: its words, and its keys through a keymap that libxkbcommon
// compiles for the script's layouts, as a compositor would send it.
#include "null_script.h"

#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <sstream>

#include "../linux/xkb_key_press.h"
#include "null_display.h"

namespace platform::null_display {
namespace {

// Turns a script into the list of events that the null display plays. ReadScript cuts the text
// into events and the events into words, and ReadEvent checks each one and fills in a TEvent. One
// TKeyboard lasts for the whole read, so a layout or numlock event yields nothing itself but
// changes every key event after it. Key presses are worked out here, while reading, and not when
// the events are played. The first event that cannot be read throws through Fail, so the caller
// gets the full list or none.
template <typename T, void (*Unref)(T*)>
struct TUnref {
  void operator()(T* p) const { Unref(p); }
};
using TContext = std::unique_ptr<xkb_context, TUnref<xkb_context, xkb_context_unref>>;
using TKeymap = std::unique_ptr<xkb_keymap, TUnref<xkb_keymap, xkb_keymap_unref>>;
using TState = std::unique_ptr<xkb_state, TUnref<xkb_state, xkb_state_unref>>;

[[noreturn]] void Fail(const std::string& event, const std::string& why) {
  throw EScriptError("script event '" + event + "': " + why);
}

// The keyboard as the script has set it: its layouts, the active group, Num Lock.
class TKeyboard {
 public:
  void SetLayouts(const std::string& layouts, const std::string& event) {
    layouts_ = layouts;
    // Keymap returns a keymap it already holds, so the old one must go first. Compiling at once
    // blames a bad layout on the layout event, not on a later key.
    keymap_.reset();
    Keymap(event);
  }
  // Not checked here: Keymap compares the group with the layouts only when it compiles, so call
  // this before SetLayouts.
  void SetGroup(xkb_layout_index_t group) { group_ = group; }
  void SetNumLock(bool on) { num_lock_ = on; }

  // The key of the active group that gives `name` at some level, pressed with `modifiers` held.
  TKeyPress Press(const std::string& name, const std::vector<std::string>& modifiers,
                  const std::string& event) {
    xkb_keymap* keymap = Keymap(event);
    const xkb_keysym_t sym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
    if (sym == XKB_KEY_NoSymbol) Fail(event, "no key symbol is called '" + name + "'");
    const xkb_keycode_t key = KeyGiving(keymap, sym);
    if (key == XKB_KEYCODE_INVALID)
      Fail(event,
           "no key gives " + name + " in group " + std::to_string(group_) + " of " + layouts_);
    // A new state for each press, so no modifier stays down from the key before.
    TState state(xkb_state_new(keymap));
    xkb_mod_mask_t held = 0, locked = 0;
    // Only the modifiers the script names are held: a symbol found at a shifted level does not add
    // Shift. Naming one twice changes nothing, as the masks are ORed.
    for (const std::string& modifier : modifiers) held |= Mask(keymap, modifier, event);
    if (num_lock_) locked = Mask(keymap, XKB_MOD_NAME_NUM, event);
    // Num Lock goes in as a locked modifier, not a held one, and the group as the locked layout.
    xkb_state_update_mask(state.get(), held, 0, locked, 0, 0, group_);
    return XkbKeyPress(keymap, state.get(), key);
  }

 private:
  xkb_keymap* Keymap(const std::string& event) {
    if (keymap_ != nullptr) return keymap_.get();
    if (context_ == nullptr) context_.reset(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    // Named in full, so that no XKB_DEFAULT_* of the caller's environment changes the keyboard.
    const xkb_rule_names names = {"evdev", "pc105", layouts_.c_str(), "", ""};
    // Without a context keymap_ stays null, so the check below covers both failures.
    if (context_ != nullptr)
      keymap_.reset(xkb_keymap_new_from_names(context_.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (keymap_ == nullptr)
      Fail(event, "libxkbcommon compiles no keymap of the layouts " + layouts_ +
                      " (are the XKB data, xkb-data, installed?)");
    // Groups count from 0: "us,de" has two, so 1 is de and 2 fails.
    if (group_ >= xkb_keymap_num_layouts(keymap_.get()))
      Fail(event, "the layouts " + layouts_ + " have no group " + std::to_string(group_));
    return keymap_.get();
  }

  // The lowest keycode wins where several keys give the symbol, whatever its level on them.
  xkb_keycode_t KeyGiving(xkb_keymap* keymap, xkb_keysym_t sym) const {
    for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap); key <= xkb_keymap_max_keycode(keymap);
         ++key) {
      const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap, key, group_);
      for (xkb_level_index_t level = 0; level < levels; ++level) {
        const xkb_keysym_t* syms = nullptr;
        const int n = xkb_keymap_key_get_syms_by_level(keymap, key, group_, level, &syms);
        // One level may give several symbols; any of them matches.
        for (int i = 0; i < n; ++i)
          if (syms[i] == sym) return key;
      }
    }
    return XKB_KEYCODE_INVALID;
  }

  static xkb_mod_mask_t Mask(xkb_keymap* keymap, const std::string& modifier,
                             const std::string& event) {
    // Any other word goes to libxkbcommon as it stands, so "Mod4" works, as does the Num Lock name
    // that Press passes.
    const char* name = modifier == "ctrl"    ? XKB_MOD_NAME_CTRL
                       : modifier == "shift" ? XKB_MOD_NAME_SHIFT
                       : modifier == "alt"   ? XKB_MOD_NAME_ALT
                                             : modifier.c_str();
    const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, name);
    if (index == XKB_MOD_INVALID) Fail(event, "no modifier is called '" + modifier + "'");
    // Index 2 gives the mask 4.
    return xkb_mod_mask_t{1} << index;
  }

  std::string layouts_ = "us";
  xkb_layout_index_t group_ = 0;
  bool num_lock_ = false;
  TContext context_;
  TKeymap keymap_;
};

// An empty part between separators is kept, but none follows a last separator: "a;;b" gives three
// parts, "a;" one, and empty text none.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

std::vector<std::string> Words(const std::string& event) {
  std::vector<std::string> words;
  std::istringstream in(event);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// A whole number from 0 to `most`, all of the word.
int Number(const std::string& word, int most, const std::string& event) {
  // Five digits at most keep std::stoi below 100000, so it cannot overflow; a sign is refused too.
  if (word.empty() || word.size() > 5 || word.find_first_not_of("0123456789") != std::string::npos)
    Fail(event, "'" + word + "' is no number");
  const int n = std::stoi(word);
  if (n > most) Fail(event, word + " is more than " + std::to_string(most));
  return n;
}

// One event; false for one that only sets the keyboard.
bool ReadEvent(const std::vector<std::string>& words, const std::string& text, TKeyboard& keyboard,
               TEvent* event) {
  // Needs at least one word; ReadScript skips blank parts before calling.
  const std::string& verb = words[0];
  const size_t n = words.size();
  event->text = text;
  if ((verb == "show" || verb == "expose") && n == 1) {
    event->kind = TEvent::kExpose;
  } else if (verb == "resize" && n == 3) {
    event->kind = TEvent::kResize;
    event->width = Number(words[1], 32767, text);
    event->height = Number(words[2], 32767, text);
    // Number lets 0 through, so it is refused here.
    if (event->width == 0 || event->height == 0) Fail(text, "a window is at least 1 x 1");
  } else if (verb == "maximise" && n == 1) {
    event->kind = TEvent::kMaximise;
  } else if (verb == "key" && n == 2) {
    std::vector<std::string> modifiers = Split(words[1], '+');
    // Copied, as pop_back destroys the last part: "ctrl+shift+c" leaves ctrl and shift as
    // modifiers and c as the name.
    const std::string name = modifiers.empty() ? "" : modifiers.back();
    if (!modifiers.empty()) modifiers.pop_back();
    event->kind = TEvent::kKey;
    event->key = keyboard.Press(name, modifiers, text);
  } else if (verb == "close" && n == 1) {
    event->kind = TEvent::kClose;
  } else if (verb == "layout" && (n == 2 || n == 3)) {
    // The group comes first because SetLayouts checks it at once: going from "us,de 1" to "us"
    // would otherwise fail on the old group 1. With no N the group returns to 0.
    keyboard.SetGroup(n == 3 ? Number(words[2], 3, text) : 0);
    keyboard.SetLayouts(words[1], text);
    return false;
  } else if (verb == "numlock" && n == 2 && (words[1] == "on" || words[1] == "off")) {
    keyboard.SetNumLock(words[1] == "on");
    return false;
  } else {
    Fail(text,
         "no such event (show, expose, resize W H, maximise, key KEYS, layout LAYOUTS [N], "
         "numlock on|off, close)");
  }
  return true;
}

}  // namespace

std::vector<TEvent> ReadScript(const std::string& script) {
  std::string text = script;
  // A line end and a semicolon both end an event.
  for (char& c : text) c = c == '\n' ? ';' : c;
  TKeyboard keyboard;
  std::vector<TEvent> events;
  for (const std::string& part : Split(text, ';')) {
    const std::vector<std::string> words = Words(part);
    if (words.empty()) continue;
    // Joined again with single spaces, so the event's text does not depend on the script's
    // spacing.
    std::string event_text = words[0];
    for (size_t k = 1; k < words.size(); ++k) event_text += " " + words[k];
    TEvent event;
    if (ReadEvent(words, event_text, keyboard, &event)) events.push_back(std::move(event));
  }
  return events;
}

}  // namespace platform::null_display
