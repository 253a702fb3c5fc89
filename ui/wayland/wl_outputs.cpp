// The outputs and the scale the program is drawn at. A whole scale is each output's own
// (wl_output). A fractional one is not in any event that comes before a surface is on an output
// (the fractional-scale protocol's preferred scale comes once it is, and says nothing of when),
// so it is taken from the output's layout: the current mode's pixels over the logical size in
// which the compositor lays the output out (xdg-output), which is how it scales the output.
#include <algorithm>
#include <map>

#include "output_scale.h"
#include "wayland.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace platform::wayland {
namespace {

struct TOutput : TOutputFacts {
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
    scale = std::max(scale, OutputScale120(known, fractional));
  }
  return static_cast<int>(std::min<int64_t>(scale, kMostScale120));
}

}  // namespace platform::wayland
