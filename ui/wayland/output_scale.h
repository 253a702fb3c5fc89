// One output's scale, in 120ths, from what the compositor says of it: its whole scale
// (wl_output) and, where fractional scales are offered, its layout (xdg-output: the mode's pixels
// over the logical size the output is laid out at). Pure, so that it is tested on its own.
#pragma once

#include <algorithm>
#include <cstdint>

namespace platform::wayland {

struct TOutputFacts {
  int scale = 1;
  int mode_width = 0, mode_height = 0;        // pixels, before any rotation
  int logical_width = 0, logical_height = 0;  // units, after it
};

// In 120ths; 0 where the output has not said both sizes. The longer sides are compared, as a
// rotation swaps the logical size's sides but not the mode's.
inline int64_t LayoutScale120(const TOutputFacts& output) {
  const int64_t pixels = std::max(output.mode_width, output.mode_height);
  const int64_t units = std::max(output.logical_width, output.logical_height);
  return pixels > 0 && units > 0 ? (pixels * 120 + units / 2) / units : 0;
}

// The layout's scale where the compositor lays the output out at a fraction of its pixels; else
// the whole scale. A layout of the output's pixels one to one beside a whole scale above 1 is
// Mutter's way without its fractional scaling: clients draw at the whole scale there.
inline int64_t OutputScale120(const TOutputFacts& output, bool fractional) {
  const int64_t whole = int64_t{120} * output.scale;
  const int64_t layout = fractional ? LayoutScale120(output) : 0;
  if (layout <= 0 || (layout == 120 && whole > 120)) return whole;
  return layout;
}

}  // namespace platform::wayland
