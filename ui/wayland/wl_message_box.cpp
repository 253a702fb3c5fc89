// The message box on Wayland, a small top-level of our own as on X11, showing the picture of
// ../linux/message_box.h drawn at the program's scale, so that it reaches the screen pixel for
// pixel at the buffer scale.
#include <xkbcommon/xkbcommon-keysyms.h>

#include <memory>
#include <string>
#include <utility>

#include "../linux/message_box.h"
#include "wayland.h"

namespace platform::wayland {
namespace {

class TWaylandMessageBox : public TTopLevel {
 public:
  // The picture is made first: where there is no font it throws before any surface is.
  TWaylandMessageBox(const std::string& program_name, std::unique_ptr<message_box::TPicture> box)
      : TTopLevel(Params(program_name, box->Layout())), box_(std::move(box)) {}

  void Run() {
    Map();
    while (!done_) DispatchEvents();
  }

 private:
  // The app id is the main window's, the default of TTopLevelParams.
  static TTopLevelParams Params(const std::string& program_name, const message_box::TLayout& box) {
    TTopLevelParams top;
    top.title = program_name;
    top.width = box.width;
    top.height = box.height;
    top.background = kButtonFace;
    return top;
  }

  void OnKey(const TKey& key) override {
    done_ = done_ || key.sym == XKB_KEY_Return || key.sym == XKB_KEY_KP_Enter ||
            key.sym == XKB_KEY_space || key.sym == XKB_KEY_Escape;
  }
  void OnButton(int x, int y) override { done_ = done_ || box_->Layout().InButton(x, y); }
  void OnClose() override { done_ = true; }

  // A size that does not divide by the scale is padded with the face.
  void Paint(TBuffer& buffer) override {
    buffer.Fill(kButtonFace);
    buffer.Copy(box_->Surface(), 0, 0);
  }

  std::unique_ptr<const message_box::TPicture> box_;
  bool done_ = false;
};

}  // namespace

void ShowMessageBox(const std::string& program_name, const std::string& text) {
  TWaylandMessageBox box(program_name,
                         std::make_unique<message_box::TPicture>(text, PixelsPerInch()));
  box.Run();
}

}  // namespace platform::wayland
