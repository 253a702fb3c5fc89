// The application, forms and the image control: the window half of our layer.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "../cpu/text_codec.h"
#include "FormDefinition.h"
#include "Graphics.h"
#include "platform.h"

class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* Owner) : Owner(Owner) {}
  TComponent* const Owner;
};

// A form definition this form cannot take; the text names the line.
class EDefinitionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum TAlign { alNone, alClient };
enum TPosition { poDesigned, poDefaultPosOnly };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };

class TImage;

// img_info->Canvas->Brush->Color = clBlue: the first use of the canvas creates the picture.
class TImageCanvas {
 public:
  explicit TImageCanvas(TImage& image) : image_(image) {}
  TCanvas* operator->() const;

 private:
  TImage& image_;
};

class TImage : public TComponent {
 public:
  TImage(TComponent* Owner, int pixels_per_inch)
      : TComponent(Owner), pixels_per_inch_(pixels_per_inch) {}
  int Left = 0, Top = 0, Width = 105, Height = 105;
  TAlign Align = alNone;
  bool Stretch = false, Center = false, Transparent = false;
  TImageCanvas Canvas{*this};
  // The picture, once the canvas has been used; it keeps the size it was created at.
  const TBitmap* Picture() const { return picture_.get(); }

 private:
  friend class TImageCanvas;
  int pixels_per_inch_;  // of the screen the form was loaded for: the canvas font's size
  std::unique_ptr<TBitmap> picture_;
};

class TForm : public TComponent, private platform::IWindowHost {
 public:
  explicit TForm(TComponent* Owner);
  ~TForm() override;

  int Left = 0, Top = 0;
  std::u16string Caption;
  int ClientWidth = 0, ClientHeight = 0;
  TColor Color = clBtnFace;
  TFont* const Font = &font_;
  bool OldCreateOrder = false;
  int PixelsPerInch = 96;
  int TextHeight = 13;
  TPosition Position = poDefaultPosOnly;
  TWindowState WindowState = wsNormal;
  bool Scaled = true;
  TNotifyEvent OnShow;

  // Builds the form from its definition and scales it to the screen. Throws EDefinitionError for
  // a definition this form cannot take, std::runtime_error when the window font cannot be measured.
  void LoadDefinition(std::string_view text, int screen_pixels_per_inch);
  // Raises OnShow (an exception in it goes to the application's handler), then opens the window.
  void Show();
  // A length scaled as the form was at load (unchanged when it was not scaled).
  int ScaledLength(int length) const { return MulDiv(length, scale_num_, scale_den_); }
  // What Ctrl+C (or Ctrl+Insert) in the window copies, as the seam says; a form has nothing to
  // copy unless it offers it.
  std::string ClipboardText() const override { return {}; }
  // What a screen reader reads of the form, as the seam says; nothing unless the form offers it.
  std::vector<platform::TAccessibleLine> AccessibleLines() const override { return {}; }

 protected:
  // Names the definition binds: a component field and an event handler.
  void PublishField(const std::string& name, TImage*& field) { fields_[name] = &field; }
  void PublishMethod(const std::string& name, TNotifyEvent handler) { methods_[name] = handler; }

 private:
  friend class TApplication;  // names the form after its class
  void ApplyProperties(const TDefinitionObject& object);
  void ApplyImage(const TDefinitionObject& object);
  void ScaleToScreen(int screen_pixels_per_inch);
  void AlignControls();
  void DoShow();

  platform::TPlacedPicture Picture() const override;
  void ClientResized(int width, int height) override;
  void CloseRequested() override;

  TFont font_;
  std::map<std::string, TImage**> fields_;
  std::map<std::string, TNotifyEvent> methods_;
  std::vector<std::unique_ptr<TImage>> components_;
  std::unique_ptr<platform::TWindow> window_;
  std::string class_name_ = "TForm";
  int scale_num_ = 1, scale_den_ = 1;
  int screen_pixels_per_inch_ = 96;
};

class TApplication : public TComponent {
 public:
  TApplication() : TComponent(nullptr) {}
  ~TApplication() override;
  std::string Title = "Project1";
  bool MainFormOnTaskBar = false;

  // Connects to the window system; without one, says so on stderr and ends with status 1.
  void Initialize();
  // Creates the form from the definition named after its class (TForm1 -> TFORM1); the first
  // form created is the main form.
  template <class TFormClass>
  void CreateForm(TFormClass*& Reference) {
    auto form = std::make_unique<TFormClass>(this);
    Reference = form.get();
    AddForm(std::move(form), TFormClass::ClassName);
  }
  // Shows the main form and runs the message loop until it is closed.
  void Run();
  void Terminate();
  void ShowException(const std::exception* e);

  TForm* MainForm = nullptr;
  int PixelsPerInch() const { return pixels_per_inch_; }

 private:
  void AddForm(std::unique_ptr<TForm> form, const char* class_name);
  std::vector<std::unique_ptr<TForm>> forms_;
  int pixels_per_inch_ = 96;
};

extern TApplication* Application;
