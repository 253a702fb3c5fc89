// The window icon MAINICON, decoded for _NET_WM_ICON with no X server.
#pragma once

#include <string_view>
#include <vector>

namespace platform::x11 {

// An .ico file whose first picture is 32 x 32 with 32 bits per pixel, as _NET_WM_ICON's width,
// height and ARGB pixels, top row first. Xlib takes format-32 properties as longs, whatever their
// width. Empty for any other file.
std::vector<long> IconProperty(std::string_view ico);

}  // namespace platform::x11
