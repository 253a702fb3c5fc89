// The replay seam's scope: what it answers while it lives, and what it leaves when it ends,
// whether it ends at a closing brace or by a throw, nested or not.
#include "cpuid_replay.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A processor whose leaf 0 says which one it is.
TCpuidDump Processor(uint32_t mark) {
  TCpuidDump dump;
  dump.Set(0, {mark, mark, mark, mark});
  return dump;
}

struct TScopeCase {
  const char* name;
  // Runs an inner scope over a processor of its own that ends as the case says.
  std::function<void(const TCpuidDump& inner)> run;
};

void PrintTo(const TScopeCase& c, std::ostream* out) {
  *out << c.name;
}

class ReplayScope : public testing::TestWithParam<TScopeCase> {};

// Inside an outer scope: the inner one answers for its processor while it lives, and its end,
// however it comes, gives the outer processor and the outer record back.
TEST_P(ReplayScope, ItsEndGivesBackWhatWasSet) {
  const TCpuidDump outer = Processor(0x11111111);
  std::vector<uint32_t> asked;
  const TReplayScope replay(&outer, &asked);
  {
    const TCpuidDump inner = Processor(0x22222222);
    try {
      GetParam().run(inner);
    } catch (const std::runtime_error&) {
      // the case's throw: the scope it ended must be undone all the same
    }
  }
  EXPECT_EQ(CpuidQuery(0).eax, 0x11111111u) << "the outer processor does not answer again";
  CpuidQuery(1);
  // The inner scope's queries went to its own record, or to none: only the outer's two are here.
  const std::vector<uint32_t> outer_queries = {0, 1};
  EXPECT_EQ(asked, outer_queries) << "the outer record is not the outer's again";
}

INSTANTIATE_TEST_SUITE_P(Endings, ReplayScope,
                         testing::Values(TScopeCase{"AtItsBrace",
                                                    [](const TCpuidDump& inner) {
                                                      const TReplayScope replay(&inner);
                                                      EXPECT_EQ(CpuidQuery(0).eax, 0x22222222u);
                                                    }},
                                         TScopeCase{"ByAThrow",
                                                    [](const TCpuidDump& inner) {
                                                      const TReplayScope replay(&inner);
                                                      EXPECT_EQ(CpuidQuery(0).eax, 0x22222222u);
                                                      throw std::runtime_error(
                                                          "CPUID leaf 3 could not be read");
                                                    }},
                                         TScopeCase{"RecordingElsewhere",
                                                    [](const TCpuidDump& inner) {
                                                      std::vector<uint32_t> own;
                                                      const TReplayScope replay(&inner, &own);
                                                      CpuidQuery(3);
                                                      EXPECT_EQ(own, std::vector<uint32_t>{3});
                                                    }}),
                         [](const testing::TestParamInfo<TScopeCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
