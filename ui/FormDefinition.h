// The reader of form definitions in their text form:
//   object Form1: TForm1
//     ClientWidth = 564
//     Caption = #47560#45908' '#53580
//     object img_info: TImage
//       Align = alClient
//     end
//   end
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct TDefinitionValue {
  enum TKind { kInteger, kIdentifier, kString, kSet } kind = kInteger;
  long long integer = 0;
  std::string identifier;        // also True and False
  std::u16string string;         // 'text' and #code parts, joined
  std::vector<std::string> set;  // [a, b]
  int line = 0;
};

struct TDefinitionObject {
  std::string name;
  std::string class_name;
  std::vector<std::pair<std::string, TDefinitionValue>> properties;
  std::vector<TDefinitionObject> children;
  int line = 0;
};

// False with "line N: what" in `error` when the text is not a form definition.
bool ParseFormDefinition(std::string_view text, TDefinitionObject* root, std::string* error);
