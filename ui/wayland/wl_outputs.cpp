// The outputs and the scale the program is drawn at. A whole scale is each output's own
// (wl_output). A fractional one is not in any event that comes before a surface is on an output
// (the fractional-scale protocol's preferred scale comes once it is, and says nothing of when),
// so it is taken from the output's layout: the current mode's pixels over the logical size in
// which the compositor lays the output out (xdg-output), which is how it scales the output.
#include <algorithm>
#include <map>

#include "wayland.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace platform::wayland {
namespace {

struct TOutput {
  int scale = 1;
  int mode_width = 0, mode_height = 0;        // pixels, before any rotation
  int logical_width = 0, logical_height = 0;  // units, after it
  zxdg_output_v1* layout = nullptr;
};
std::map<wl_output*, TOutput> outputs;
zxdg_output_manager_v1* layouts = nullptr;

// Bound at version 2: the events of later versions never come.
const wl_output_listener kOutputListener = [] {
  wl_output_listener listener{};
  listener.geometry = [](void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t,
                         const char*, const char*, int32_t) {};
  listener.mode = [](void*, wl_output* output, uint32_t flags, int32_t width, int32_t height,
                     int32_t) {
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
    outputs[output].mode_width = width;
    outputs[output].mode_height = height;
  };
  listener.done = [](void*, wl_output*) {};
  listener.scale = [](void*, wl_output* output, int32_t factor) {
    outputs[output].scale = std::max(factor, 1);
  };
  return listener;
}();

// Bound at version 1: its name and description never come.
const zxdg_output_v1_listener kLayoutListener = [] {
  zxdg_output_v1_listener listener{};
  listener.logical_position = [](void*, zxdg_output_v1*, int32_t, int32_t) {};
  listener.logical_size = [](void* data, zxdg_output_v1*, int32_t width, int32_t height) {
    auto* output = static_cast<TOutput*>(data);
    output->logical_width = width;
    output->logical_height = height;
  };
  listener.done = [](void*, zxdg_output_v1*) {};
  return listener;
}();

// In 120ths; 0 where the output has not said both sizes. The longer sides are compared, as a
// rotation swaps the logical size's sides but not the mode's.
int64_t LayoutScale(const TOutput& output) {
  const int64_t pixels = std::max(output.mode_width, output.mode_height);
  const int64_t units = std::max(output.logical_width, output.logical_height);
  return pixels > 0 && units > 0 ? (pixels * 120 + units / 2) / units : 0;
}

}  // namespace

void BindOutput(wl_registry* registry, uint32_t name) {
  auto* output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2));
  outputs[output] = {};
  wl_output_add_listener(output, &kOutputListener, nullptr);
}

void BindOutputLayouts(wl_registry* registry, uint32_t name) {
  layouts = static_cast<zxdg_output_manager_v1*>(
      wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, 1));
}

void AskOutputLayouts() {
  if (layouts == nullptr) return;
  for (auto& [output, known] : outputs) {
    if (known.layout != nullptr) continue;
    known.layout = zxdg_output_manager_v1_get_xdg_output(layouts, output);
    zxdg_output_v1_add_listener(known.layout, &kLayoutListener, &known);
  }
}

int OutputsScale120(bool fractional) {
  int64_t scale = 120;  // an output may say any int32
  for (const auto& [output, known] : outputs) {
    const int64_t layout = fractional ? LayoutScale(known) : 0;
    scale = std::max(scale, layout > 0 ? layout : int64_t{120} * known.scale);
  }
  return static_cast<int>(std::min<int64_t>(scale, kMostScale120));
}

}  // namespace platform::wayland
