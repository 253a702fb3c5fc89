// The processor report: 21 or 24 info lines, handed one by one to an info line sink.
#pragma once

#include <string_view>

// Texts are 8-bit byte strings with their length; a NUL is an ordinary character.
class IInfoSink {
 public:
  virtual void WriteInfo(std::string_view label, std::string_view value) = 0;

 protected:
  ~IInfoSink() = default;
};

// Queries each leaf it needs exactly once and emits the whole report, in order.
void ShowCpuInfo(IInfoSink& sink);
