// The report window: a blue picture filling the window, one info line every 13 pixels.
#pragma once

#include <string_view>

#include "cpu/cpu_info.h"
#include "ui/Forms.h"

class TForm1 : public TForm, public IInfoSink {
 public:
  static constexpr const char* ClassName = "TForm1";
  explicit TForm1(TComponent* Owner);

  TImage* img_info = nullptr;
  void FormShow(TObject* Sender);
  // Draws the label in yellow and the value in white right after it, then moves a line down.
  void WriteInfo(std::string_view label, std::string_view value) override;
};

extern TForm1* Form1;
