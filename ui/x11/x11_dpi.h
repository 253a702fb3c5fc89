// The screen's resolution as the Xft.dpi resource gives it, read with no X server.
#pragma once

#include <string_view>

namespace platform::x11 {

// Xft.dpi as a plain decimal number ("120", "120.5", blanks around it), rounded; anything else,
// or a value no screen has (below 24, above 960), counts as unset: 96.
int ParseDpi(std::string_view text);

}  // namespace platform::x11
