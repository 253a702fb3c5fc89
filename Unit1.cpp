#include "Unit1.h"

#include <string>
#include <utility>

#include "cpu/text_escape.h"

TForm1* Form1 = nullptr;

const int InfoLeft = 15;
int InfoTop;

TForm1::TForm1(TComponent* Owner) : TForm(Owner) {
  PublishField("img_info", img_info);
  PublishMethod("FormShow", [this](TObject* Sender) { FormShow(Sender); });
}

// Positions follow the form's scale at load, so that above 96 pixels per inch the taller canvas
// font does not cover the line above; at 96 they are the designed 15, 5 and 13.
void TForm1::FormShow(TObject*) {
  img_info->Canvas->Brush->Color = clBlue;
  img_info->Canvas->FillRect(TRect{0, 0, img_info->Width, img_info->Height});
  InfoTop = ScaledLength(5);
  report_text_.clear();
  lines_.clear();
  ShowCpuInfo(*this);
}

void TForm1::WriteInfo(std::string_view label, std::string_view value) {
  const int left = ScaledLength(InfoLeft);
  if (!label.empty()) {
    img_info->Canvas->Brush->Color = clBlue;
    img_info->Canvas->Font->Color = clYellow;
    img_info->Canvas->TextOut(left, InfoTop, label);
  }
  if (!value.empty()) {
    img_info->Canvas->Brush->Color = clBlue;
    img_info->Canvas->Font->Color = clWhite;
    img_info->Canvas->TextOut(left + img_info->Canvas->TextWidth(label), InfoTop, value);
  }
  KeepLine(left, label, value);
  InfoTop += ScaledLength(13);
}

// The line as text, and where a screen reader finds it: the cell of its label and value, placed
// where the picture sits in the window.
void TForm1::KeepLine(int left, std::string_view label, std::string_view value) {
  std::string text = ReportLineText(label, value);
  report_text_ += text;
  report_text_ += '\n';
  if (text.empty()) return;
  TCanvas* canvas = img_info->Canvas.operator->();
  const int width = canvas->TextWidth(label) + canvas->TextWidth(value);
  const int x = img_info->Left + left, y = img_info->Top + InfoTop;
  lines_.push_back({std::move(text), {x, y, x + width, y + canvas->TextHeight("0")}});
}
