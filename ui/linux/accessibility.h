// The report on the AT-SPI2 accessibility bus, for screen readers. The bridge is a module of its
// own (project1-atspi.so, ui/atspi/), loaded only once the picture is on the screen and only
// where a bus can be reached, so that a launch without one loads none of its libraries. The
// backends (X11, and the Wayland module) tell it what changes through the functions below, from
// their own thread; the module serves the bus from a thread of its own.
#pragma once

#include <string>
#include <vector>

#include "../platform.h"

namespace platform {

// What the module is given once, when it starts: all from the run that drew the picture.
struct TAccessibleReport {
  std::string program_name;  // the application's name: Project1
  std::string title;         // the frame's name, UTF-8
  std::string text;          // the whole report, as the copy keys copy it
  std::vector<TAccessibleLine> lines;
  TRect picture;  // the picture's place in the client area
  int client_width = 0, client_height = 0;
  // X11: the client area's top-left on the screen. Wayland tells no client where its window
  // is: screen coordinates are then the window's own.
  bool origin_known = false;
  int origin_x = 0, origin_y = 0;
  bool active = false;
};

// The module's side: every call returns at once, whatever the bus is doing.
class IAccessibleWindow {
 public:
  virtual void SetActive(bool active) = 0;
  virtual void SetOrigin(int x, int y) = 0;
  virtual void SetClientSize(int width, int height) = 0;
  // Asks the bridge to leave the bus, waiting a moment at most; the object stays (leaked) if the
  // bridge's thread is held up in a call.
  virtual void Stop() = 0;

 protected:
  ~IAccessibleWindow() = default;
};

namespace accessibility {

// Whether a bus can be reached, by the cheap checks alone: NO_AT_BRIDGE=1 says no, as it does to
// GTK; AT_SPI_BUS_ADDRESS, a session bus address, $XDG_RUNTIME_DIR/bus, or (asked only when none
// of those is there) `root_property`, X11's AT_SPI_BUS on the root window, say yes.
bool BusReachable(bool (*root_property)());
// The report as the window's host holds it once drawn, with the window's name, title (UTF-8),
// client size and activity; the origin is left unknown.
TAccessibleReport ReportOf(const IWindowHost& host, const std::string& program_name,
                           const std::string& title, int client_width, int client_height,
                           bool active);
// Loads the module and starts it, once, where BusReachable said yes; a module that cannot be
// loaded is one line on standard error and nothing else.
void Start(const TAccessibleReport& report);
bool Started();
void SetActive(bool active);
void SetOrigin(int x, int y);
void SetClientSize(int width, int height);
void Stop();

}  // namespace accessibility
}  // namespace platform

// The module's one entry: `warn` prints one line on standard error (the module prints at most one
// through it). Returns nullptr where the module cannot start its thread.
extern "C" platform::IAccessibleWindow* mbt_atspi_start(const platform::TAccessibleReport& report,
                                                        void (*warn)(const char* line));
