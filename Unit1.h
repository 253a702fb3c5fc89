// The report window: a blue picture filling the window, one info line every 13 pixels.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cpu/cpu_info.h"
#include "ui/Forms.h"

class TForm1 : public TForm, public IInfoSink {
 public:
  static constexpr const char* ClassName = "TForm1";
  explicit TForm1(TComponent* Owner);

  TImage* img_info = nullptr;
  void FormShow(TObject* Sender);
  // Draws the label in yellow and the value in white right after it, then moves a line down; the
  // line is kept as text too, escaped as cpureport prints it.
  void WriteInfo(std::string_view label, std::string_view value) override;
  // The lines written so far, from this one run of the report: what Ctrl+C copies.
  std::string ClipboardText() const override { return report_text_; }
  // The same lines, each with its cell in the window, for screen readers.
  std::vector<platform::TAccessibleLine> AccessibleLines() const override { return lines_; }

 private:
  void KeepLine(int left, std::string_view label, std::string_view value);
  std::string report_text_;
  std::vector<platform::TAccessibleLine> lines_;
};

extern TForm1* Form1;
