/*
 * Builds forms from their text definitions, scales them to the screen and runs them as windows. A
 * definition is parsed into a tree whose root sets the form's properties and whose children become
 * images; a fault in it is thrown as EDefinitionError and ends in platform::Fatal. The application
 * owns the forms and each form owns its images, while outside code gets plain pointers. Initialize
 * comes first, as it reads the resolution that forms are loaded for, then the forms are created,
 * then Run shows the main one.
 */
#include "Forms.h"

#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "fatal.h"

namespace {

TApplication application;

// Being noreturn lets callers such as Boolean end on this call without a return value.
[[noreturn]] void BadProperty(const TDefinitionValue& value, const std::string& what) {
  throw EDefinitionError("line " + std::to_string(value.line) + ": " + what);
}

int Integer(const std::string& name, const TDefinitionValue& value) {
  if (value.kind != TDefinitionValue::kInteger) BadProperty(value, name + " takes a number");
  return static_cast<int>(value.integer);
}

bool Boolean(const std::string& name, const TDefinitionValue& value) {
  if (value.kind == TDefinitionValue::kIdentifier && value.identifier == "True") return true;
  if (value.kind == TDefinitionValue::kIdentifier && value.identifier == "False") return false;
  BadProperty(value, name + " takes True or False");
}

TColor Color(const std::string& name, const TDefinitionValue& value) {
  static const std::map<std::string, TColor> kColors = {
      {"clBlack", clBlack}, {"clBlue", clBlue},       {"clYellow", clYellow},
      {"clWhite", clWhite}, {"clBtnFace", clBtnFace}, {"clWindowText", clWindowText}};
  // A number is kept bit for bit, so -2147483633 becomes 0x8000000F, the same value as clBtnFace.
  if (value.kind == TDefinitionValue::kInteger) return static_cast<TColor>(value.integer);
  const auto it = kColors.find(value.identifier);
  if (value.kind != TDefinitionValue::kIdentifier || it == kColors.end())
    BadProperty(value, name + " takes a colour");
  return it->second;
}

void ApplyFont(TFont& font, const std::string& name, const TDefinitionValue& value) {
  if (name == "Font.Charset") {
    if (value.identifier != "DEFAULT_CHARSET") BadProperty(value, "only DEFAULT_CHARSET is known");
    font.Charset = 1;
  } else if (name == "Font.Color") {
    font.Color = Color(name, value);
  } else if (name == "Font.Height") {
    font.Height = Integer(name, value);
  } else if (name == "Font.Name") {
    if (value.kind != TDefinitionValue::kString) BadProperty(value, name + " takes a string");
    font.Name = Utf16ToUtf8(value.string);
  } else if (name == "Font.Style") {
    if (value.kind != TDefinitionValue::kSet || !value.set.empty())
      BadProperty(value, "only Font.Style = [] is known");
  } else {
    BadProperty(value, "unknown property " + name);
  }
}

}  // namespace

TApplication* Application = &application;

TCanvas* TImageCanvas::operator->() const {
  if (!image_.picture_)
    image_.picture_ =
        std::make_unique<TBitmap>(image_.Width, image_.Height, image_.pixels_per_inch_);
  return image_.picture_->Canvas();
}

TForm::TForm(TComponent* Owner) : TComponent(Owner) {}

TForm::~TForm() = default;

// The names a definition refers to must be published before this runs, which in CreateForm means
// in the form's constructor. The order of steps matters: images take the resolution stored first,
// scaling needs both form and images in place, and alignment comes last so that an alClient image
// gets the scaled client size.
void TForm::LoadDefinition(std::string_view text, int screen_pixels_per_inch) {
  screen_pixels_per_inch_ = screen_pixels_per_inch;
  TDefinitionObject root;
  std::string error;
  if (!ParseFormDefinition(text, &root, &error)) throw EDefinitionError(error);
  ApplyProperties(root);
  for (const TDefinitionObject& child : root.children) ApplyImage(child);
  if (Scaled) ScaleToScreen(screen_pixels_per_inch);
  AlignControls();
}

// Properties are applied in the order of the text, so a repeated one takes its last value. An
// unknown name throws instead of being skipped.
void TForm::ApplyProperties(const TDefinitionObject& object) {
  for (const auto& [name, value] : object.properties) {
    if (name == "Left") {
      Left = Integer(name, value);
    } else if (name == "Top") {
      Top = Integer(name, value);
    } else if (name == "Caption") {
      if (value.kind != TDefinitionValue::kString) BadProperty(value, "Caption takes a string");
      Caption = value.string;
    } else if (name == "ClientWidth") {
      ClientWidth = Integer(name, value);
    } else if (name == "ClientHeight") {
      ClientHeight = Integer(name, value);
    } else if (name == "Color") {
      // The :: is needed because the member Color hides the function inside the class.
      Color = ::Color(name, value);
    } else if (name.rfind("Font.", 0) == 0) {
      ApplyFont(font_, name, value);
    } else if (name == "OldCreateOrder") {
      OldCreateOrder = Boolean(name, value);
    } else if (name == "Scaled") {
      Scaled = Boolean(name, value);
    } else if (name == "PixelsPerInch") {
      PixelsPerInch = Integer(name, value);
    } else if (name == "TextHeight") {
      TextHeight = Integer(name, value);
    } else if (name == "OnShow") {
      // The handler is looked up by name among those given to PublishMethod and copied into
      // OnShow.
      const auto it = methods_.find(value.identifier);
      if (it == methods_.end()) BadProperty(value, "no published method " + value.identifier);
      OnShow = it->second;
    } else {
      BadProperty(value, "unknown property " + name);
    }
  }
}

void TForm::ApplyImage(const TDefinitionObject& object) {
  const auto field = fields_.find(object.name);
  if (object.class_name != "TImage" || field == fields_.end())
    throw EDefinitionError("line " + std::to_string(object.line) + ": no published TImage " +
                           object.name);
  // Starts with TImage's defaults, so a size the definition leaves out stays 105.
  auto image = std::make_unique<TImage>(this, screen_pixels_per_inch_);
  for (const auto& [name, value] : object.properties) {
    if (name == "Left") {
      image->Left = Integer(name, value);
    } else if (name == "Top") {
      image->Top = Integer(name, value);
    } else if (name == "Width") {
      image->Width = Integer(name, value);
    } else if (name == "Height") {
      image->Height = Integer(name, value);
    } else if (name == "Align") {
      if (value.identifier != "alClient" && value.identifier != "alNone")
        BadProperty(value, "Align takes alNone or alClient");
      image->Align = value.identifier == "alClient" ? alClient : alNone;
    } else {
      BadProperty(value, "unknown property " + name);
    }
  }
  *field->second = image.get();
  // The form takes ownership; the published field holds only a raw pointer, valid as long as the
  // form lives. Since the vector stores pointers, its growth does not move the image, which
  // matters because the image's Canvas refers back to it.
  components_.push_back(std::move(image));
}

// At the resolution the form was designed at it keeps its design, whatever face the window font
// finds. Elsewhere every length of the form follows the height of "0" in the window font scaled
// to the screen, over its height in the same face at the design's resolution (13 in Tahoma at
// 96, the stored TextHeight).
void TForm::ScaleToScreen(int screen_pixels_per_inch) {
  if (screen_pixels_per_inch == PixelsPerInch) return;
  // Measured before the font height changes, as it is the divisor of the scale.
  const int designed = platform::FontHeight(font_.Name, font_.Height);
  font_.Height = MulDiv(font_.Height, screen_pixels_per_inch, PixelsPerInch);
  const int height = platform::FontHeight(font_.Name, font_.Height);
  // With equal heights the ratio would be 1, and a height of zero or less gives no usable ratio;
  // the lengths then stay as designed.
  if (height == designed || height <= 0 || designed <= 0) return;
  // Set before the first ScaledLength call, which reads both. With heights of 16 and 13, a
  // ClientWidth of 564 becomes 564 * 16 / 13, rounded to 694.
  scale_num_ = height;
  scale_den_ = designed;
  ClientWidth = ScaledLength(ClientWidth);
  ClientHeight = ScaledLength(ClientHeight);
  for (auto& image : components_) {
    image->Left = ScaledLength(image->Left);
    image->Top = ScaledLength(image->Top);
    image->Width = ScaledLength(image->Width);
    image->Height = ScaledLength(image->Height);
  }
  PixelsPerInch = screen_pixels_per_inch;
}

// Changes only the control's bounds: a picture already created keeps its own size.
void TForm::AlignControls() {
  for (auto& image : components_) {
    if (image->Align != alClient) continue;
    image->Left = image->Top = 0;
    image->Width = ClientWidth;
    image->Height = ClientHeight;
  }
}

// No std::exception or other C++ exception from the handler gets past here unreported, so Show
// still goes on to open the window.
void TForm::DoShow() {
  try {
    if (OnShow) OnShow(this);
  } catch (const std::exception& e) {
    Application->ShowException(&e);
  } catch (...) {
    Application->ShowException(nullptr);
  }
}

void TForm::Show() {
  // Runs before the parameters are filled in, so a caption, colour or size set by OnShow reaches
  // the window.
  DoShow();
  platform::TWindowParams params;
  params.title = Caption;
  params.class_name = class_name_;
  params.program_name = Application->Title;
  params.client_width = ClientWidth;
  params.client_height = ClientHeight;
  params.color = ColorToRgb(Color);
  // IWindowHost is a private base, so this conversion works only within the class and its friends.
  // The window calls back into the form through it.
  window_ = std::make_unique<platform::TWindow>(params, static_cast<platform::IWindowHost&>(*this));
  window_->Show();
}

// The first image that has a picture, where that image sits.
platform::TPlacedPicture TForm::Picture() const {
  // An image whose canvas was never used has no picture and is passed over. The surface pointer
  // remains the image's own.
  for (const auto& image : components_)
    if (image->Picture() != nullptr) return {&image->Picture()->Surface(), image->Left, image->Top};
  return {};
}

void TForm::ClientResized(int width, int height) {
  ClientWidth = width;
  ClientHeight = height;
  AlignControls();
}

void TForm::CloseRequested() {
  // Closing any other form does not end the message loop.
  if (Application->MainForm == this) Application->Terminate();
}

TApplication::~TApplication() = default;

void TApplication::Initialize() {
  std::string error;
  if (!platform::Open(Title, &error)) platform::Fatal(Title, error);
  pixels_per_inch_ = platform::ScreenPixelsPerInch();
}

void TApplication::AddForm(std::unique_ptr<TForm> form, const char* class_name) {
  std::string resource = class_name;
  // toupper is undefined for negative values, hence the step through unsigned char.
  for (char& c : resource) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  form->class_name_ = class_name;
  // A fault of the definition names it; any other (the window font) speaks for itself.
  try {
    form->LoadDefinition(platform::LoadResource(resource.c_str()), pixels_per_inch_);
  } catch (const EDefinitionError& e) {
    platform::Fatal(Title, "form definition " + resource + ": " + e.what());
  } catch (const std::exception& e) {
    platform::Fatal(Title, e.what());
  }
  if (MainForm == nullptr) MainForm = form.get();
  forms_.push_back(std::move(form));
}

void TApplication::Run() {
  if (MainForm == nullptr) return;
  MainForm->Show();
  platform::RunMessageLoop();
  // Cleared before the forms are destroyed so that it never points at a dead one. Pointers handed
  // out by CreateForm are no longer valid after this.
  MainForm = nullptr;
  forms_.clear();
}

void TApplication::Terminate() {
  platform::Quit();
}

// Where the message box cannot draw its text either (no font at all), the message goes to
// standard error, one line, and the program goes on.
void TApplication::ShowException(const std::exception* e) {
  const std::string message = e != nullptr ? e->what() : "An unknown exception was raised.";
  try {
    platform::ShowMessage(Title, message);
  } catch (const std::exception&) {
    std::string line = message;
    for (char& c : line) c = c == '\n' ? ' ' : c;
    std::fprintf(stderr, "%s: %s\n", Title.c_str(), line.c_str());
  }
}
