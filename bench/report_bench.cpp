// What one report costs: its seven CPUID executions, against the report's own work (the same
// report answered from a recording, so no CPUID runs). Run by hand:
//   build/default/bench/report_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only
#include <benchmark/benchmark.h>

#include "cpu_info.h"
#include "cpuid_dump.h"
#include "cpuid_replay.h"

namespace {

class TNullSink : public IInfoSink {
 public:
  void WriteInfo(std::string_view label, std::string_view value) override {
    benchmark::DoNotOptimize(label.data());
    benchmark::DoNotOptimize(value.data());
  }
};

void BM_SevenCpuidInstructions(benchmark::State& state) {
  for (auto _ : state)
    for (uint32_t leaf : kReportLeaves) benchmark::DoNotOptimize(CpuidInstruction(leaf));
}
BENCHMARK(BM_SevenCpuidInstructions);

void BM_ReportLive(benchmark::State& state) {
  TNullSink sink;
  for (auto _ : state) ShowCpuInfo(sink);
}
BENCHMARK(BM_ReportLive);

void BM_ReportOwnWork(benchmark::State& state) {
  const TCpuidDump dump = RecordCpuidDump();  // this processor, asked once
  const TReplayScope replay(&dump);
  TNullSink sink;
  for (auto _ : state) ShowCpuInfo(sink);
}
BENCHMARK(BM_ReportOwnWork);

}  // namespace

BENCHMARK_MAIN();
