// The null display's script, read ahead (null_script.cpp): the events its message loop plays, each
// key press already read through the keyboard that the script's layout and Num Lock set.
#pragma once

#include <string>
#include <vector>

#include "../linux/copy_keys.h"

namespace platform::null_display {

struct TEvent {
  enum TKind { kExpose, kResize, kMaximise, kKey, kClose } kind = kExpose;
  std::string text;           // as the script has it
  int width = 0, height = 0;  // kResize
  TKeyPress key;              // kKey
};

// Throws EScriptError (null_display.h) naming the first event it cannot play.
std::vector<TEvent> ReadScript(const std::string& script);

}  // namespace platform::null_display
