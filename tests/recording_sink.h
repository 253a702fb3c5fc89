// The report's info lines as it sends them, for the tests on every platform.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cpu_info.h"

using TLine = std::pair<std::string, std::string>;  // label, value
using TLines = std::vector<TLine>;

class TRecordingSink : public IInfoSink {
 public:
  void WriteInfo(std::string_view label, std::string_view value) override {
    lines.emplace_back(std::string(label), std::string(value));
  }
  TLines lines;
};
