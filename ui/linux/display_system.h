// The Linux window layer holds two display systems, X11 and Wayland, and picks one when the
// program opens its display (linux_display.cpp). Each implements this; the seam's functions
// (platform.h) go to the one picked.
#pragma once

#include <memory>
#include <string>

#include "../platform.h"

namespace platform {

constexpr TRgb kButtonFace = 0xF0F0F0;  // clBtnFace as current Windows paints it
constexpr TRgb kWindowText = 0x000000;

class INativeWindow {
 public:
  virtual ~INativeWindow() = default;
  virtual void Show() = 0;
};

class IDisplaySystem {
 public:
  // False with a one-line reason when there is no such display.
  virtual bool Open(const std::string& program_name, std::string* error) = 0;
  // Known from Open on, before any form is built.
  virtual int PixelsPerInch() const = 0;
  virtual std::unique_ptr<INativeWindow> MakeWindow(const TWindowParams& params,
                                                    IWindowHost& host) = 0;
  virtual void RunMessageLoop() = 0;
  virtual void Quit() = 0;
  virtual void ShowMessage(const std::string& program_name, const std::string& text) = 0;

 protected:
  ~IDisplaySystem() = default;
};

IDisplaySystem& X11DisplaySystem();

// Adds a display system that PROJECT1_DISPLAY=`name` alone chooses, never the default: the hook
// through which a test build brings its own (the null one of ui/null/), so that this layer does
// not depend on it and the shipped program does not carry it. Called before Open; `name` and
// `system` live as long as the program.
void AddDisplaySystem(const char* name, IDisplaySystem& system);

}  // namespace platform

// The Wayland backend is a module of its own, loaded only when it is used, so that the X11 path
// does not load its libraries; this is the one name looked up in it.
extern "C" platform::IDisplaySystem* mbt_wayland_display_system();
