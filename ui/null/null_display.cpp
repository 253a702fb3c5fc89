// The null display system (null_display.h): its window, its message loop over the script, and
// what it keeps of both.
#include "null_display.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include "../../cpu/text_codec.h"
#include "../linux/display_system.h"
#include "null_script.h"

namespace platform::null_display {
namespace {

class TNullWindow;

// What one Run has: its settings, the events still to play, the window, and the record.
struct TSession {
  TSettings settings;
  std::vector<TEvent> events;
  TNullWindow* window = nullptr;
  TRecord record;
  std::string clipboard;
  int copies = 0;
  bool quit = false;
};
std::optional<TSession> session;

// The client area as presented: the form's colour, and the picture where it sits over it.
TFrame Present(const IWindowHost& host, TRgb color, int width, int height) {
  TFrame frame{width, height, std::vector<TRgb>(static_cast<size_t>(width) * height, color)};
  const TPlacedPicture picture = host.Picture();
  if (picture.surface == nullptr) return frame;
  const TSurface& s = *picture.surface;
  const TRgb* pixels = s.Pixels();
  const int left = std::max(0, picture.left), right = std::min(width, picture.left + s.Width());
  if (left >= right) return frame;
  for (int y = std::max(0, picture.top); y < std::min(height, picture.top + s.Height()); ++y) {
    const TRgb* from =
        pixels + static_cast<size_t>(y - picture.top) * s.Width() + (left - picture.left);
    std::copy(from, from + (right - left),
              frame.pixels.begin() + static_cast<size_t>(y) * width + left);
  }
  return frame;
}

class TNullWindow : public INativeWindow {
 public:
  TNullWindow(const TWindowParams& params, IWindowHost& host)
      : host_(host),
        title_(Utf16ToUtf8(params.title)),
        color_(params.color),
        width_(params.client_width),
        height_(params.client_height) {
    session->record.title = title_;
    session->record.class_name = params.class_name;
    session->window = this;
  }
  ~TNullWindow() override { session->window = nullptr; }

  void Show() override {
    if (!shown_) session->record.shown.push_back({TShown::kWindow, title_, ""});
    shown_ = true;
  }

  // An event of the script, as a real system would deliver it to the window.
  void Handle(const TEvent& event) {
    if (event.kind == TEvent::kResize) Resize(event.width, event.height);
    if (event.kind == TEvent::kMaximise)
      Resize(session->settings.screen_width, session->settings.screen_height);
    if (event.kind == TEvent::kExpose || event.kind == TEvent::kResize ||
        event.kind == TEvent::kMaximise)
      exposed_ = true;
    if (event.kind == TEvent::kKey && IsCopyPress(event.key)) Copy();
    if (event.kind == TEvent::kClose) host_.CloseRequested();
  }

  // What the window shows now: a screenshot takes what it would paint.
  TStep Seen(const std::string& event) const {
    TStep step{event, width_, height_, {}, session->clipboard, session->copies};
    if (exposed_) step.frame = Present(host_, color_, width_, height_);
    return step;
  }

 private:
  void Resize(int width, int height) {
    width_ = width;
    height_ = height;
    host_.ClientResized(width, height);
  }

  // As the X11 backend takes the selection: nothing when there is nothing to copy.
  void Copy() {
    const std::string text = host_.ClipboardText();
    if (text.empty()) return;
    session->clipboard = text;
    ++session->copies;
  }

  IWindowHost& host_;
  std::string title_;
  TRgb color_;
  int width_, height_;
  bool shown_ = false, exposed_ = false;
};

class TNullSystem : public IDisplaySystem {
 public:
  bool Open(const std::string& program_name, std::string* error) override {
    if (!session) {
      *error = "the null display has no script (it runs under null_display::Run)";
      return false;
    }
    session->record.program_name = program_name;
    return true;
  }

  int PixelsPerInch() const override { return session ? session->settings.pixels_per_inch : 96; }

  std::unique_ptr<INativeWindow> MakeWindow(const TWindowParams& params,
                                            IWindowHost& host) override {
    return std::make_unique<TNullWindow>(params, host);
  }

  // Each event to the window, and what the window then shows, until the program quits; where the
  // script ends first, the loop ends as if the system had gone (the record says it did not quit).
  void RunMessageLoop() override {
    session->quit = false;
    for (const TEvent& event : session->events) {
      if (session->quit || session->window == nullptr) break;
      session->window->Handle(event);
      session->record.steps.push_back(session->window->Seen(event.text));
    }
    session->record.quit = session->quit;
  }

  void Quit() override {
    if (session) session->quit = true;
  }

  // Modal on a real system; here it is answered as soon as it is shown.
  void ShowMessage(const std::string& program_name, const std::string& text) override {
    session->record.shown.push_back({TShown::kMessageBox, program_name, text});
  }
};

TNullSystem null_system;
[[maybe_unused]] const bool added = (AddDisplaySystem("null", null_system), true);

// One Run's session, and PROJECT1_DISPLAY=null for as long as it lasts; both as they were after
// it, also when the program throws.
class TSessionScope {
 public:
  TSessionScope(const TSettings& settings, std::vector<TEvent> events) {
    session.emplace();
    session->settings = settings;
    session->events = std::move(events);
    session->clipboard = settings.clipboard;
    const char* value = std::getenv("PROJECT1_DISPLAY");
    if (value != nullptr) outer_ = value;
    setenv("PROJECT1_DISPLAY", "null", 1);
  }
  ~TSessionScope() {
    if (outer_)
      setenv("PROJECT1_DISPLAY", outer_->c_str(), 1);
    else
      unsetenv("PROJECT1_DISPLAY");
    session.reset();
  }
  TSessionScope(const TSessionScope&) = delete;
  TSessionScope& operator=(const TSessionScope&) = delete;

 private:
  std::optional<std::string> outer_;
};

}  // namespace

TRecord Run(int (*entry)(), const TSettings& settings) {
  const TSessionScope scope(settings, ReadScript(settings.script));
  const int status = entry();
  TRecord record = std::move(session->record);
  record.exit_status = status;
  return record;
}

}  // namespace platform::null_display
