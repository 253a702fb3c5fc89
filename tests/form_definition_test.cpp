// Form definitions (ui/FormDefinition.cpp, read by TForm): the one compiled into the program is
// Unit1.dfm as it is in the tree; a bad one is refused with its line, and as a fault of the
// definition, not of anything else.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "Forms.h"
#include "Unit1.h"

namespace {

// The definition the program is built from is the file in the tree, so that a value changed there
// reaches the pictures and windows the tests check.
TEST(FormDefinition, CompiledInIsTheFileUnit1Dfm) {
  std::ifstream in(UNIT1_DFM, std::ios::binary);
  ASSERT_TRUE(in) << UNIT1_DFM << " cannot be read";
  const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(platform::LoadResource("TFORM1"), file);
}

struct TBadDefinition {
  const char* name;
  std::string text;
  std::string error;
};

void PrintTo(const TBadDefinition& c, std::ostream* os) {
  *os << c.name;
}

class BadDefinitions : public testing::TestWithParam<TBadDefinition> {};

TEST_P(BadDefinitions, AreRefusedWithTheLine) {
  TForm1 form(nullptr);
  try {
    form.LoadDefinition(GetParam().text, 96);
    ADD_FAILURE() << "accepted";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().error);
  }
}

const std::string kHead = "object Form1: TForm1\n  ClientWidth = 564\n";

INSTANTIATE_TEST_SUITE_P(
    Table, BadDefinitions,
    testing::Values(TBadDefinition{"NoEnd", kHead, "line 3: 'end' missing"},
                    TBadDefinition{"NoEquals", kHead + "  ClientHeight 540\nend\n",
                                   "line 3: '=' expected after ClientHeight"},
                    TBadDefinition{"UnterminatedString", kHead + "  Caption = 'abc\nend\n",
                                   "line 3: unterminated string"},
                    TBadDefinition{"CodeTooLarge", kHead + "  Caption = #65536\nend\n",
                                   "line 3: #code of 0 to 65535 expected"},
                    TBadDefinition{"UnknownProperty", kHead + "  Colour = clBlue\nend\n",
                                   "line 3: unknown property Colour"},
                    TBadDefinition{"UnknownHandler", kHead + "  OnShow = FormHide\nend\n",
                                   "line 3: no published method FormHide"},
                    TBadDefinition{
                        "UnknownComponent",
                        kHead + "  object img_other: TImage\n    Align = alClient\n  end\nend\n",
                        "line 3: no published TImage img_other"},
                    TBadDefinition{"NumberForString", kHead + "  Font.Name = 12\nend\n",
                                   "line 3: Font.Name takes a string"},
                    TBadDefinition{"TextAfterEnd", kHead + "end\nobject\n",
                                   "line 4: text after the last 'end'"}),
    [](const testing::TestParamInfo<TBadDefinition>& info) {
      return std::string(info.param.name);
    });

// The program prefixes "form definition TFORM1" to these alone; a font that fails is not one.
TEST(DefinitionErrors, AreTheirOwnKind) {
  TForm form(nullptr);
  EXPECT_THROW(form.LoadDefinition("object Form1: TForm\n  Bogus = 1\nend\n", 96),
               EDefinitionError);
  EXPECT_THROW(form.LoadDefinition("object Form1: TForm\n", 96), EDefinitionError);
  EXPECT_THROW(form.LoadDefinition("object Form1: TForm\n  object x: TImage\n  end\nend\n", 96),
               EDefinitionError);
}

}  // namespace
