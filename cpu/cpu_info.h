// The processor report: 21 or 24 info lines, handed one by one to an info line sink.
#pragma once

#include <cstdint>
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

// The leaves ShowCpuInfo asks, in the order it asks them: all seven for a 24-line report, the
// first four for a 21-line one. The dump reader and writer, the fuzz target and the benchmark take
// the list from here, and the report tests hold ShowCpuInfo to it.
inline constexpr uint32_t kReportLeaves[] = {0x00000000, 0x00000001, 0x00000003, 0x80000000,
                                             0x80000002, 0x80000003, 0x80000004};

// Whether the processor has extended leaves beyond 0x80000000, from leaf 0x80000000's eax (the
// highest one): the 24-line report and its three brand leaves where it has, 21 lines where not.
constexpr bool HasExtendedLeaves(uint32_t highest_extended_leaf) {
  return highest_extended_leaf > 0x80000000;
}
