# Writes a C++ file that defines platform::LoadResource over files compiled into the program.
# cmake -DOUTPUT=resources.cpp -DRESOURCES="TFORM1=Unit1.dfm|MAINICON=res/MAINICON.ico" -P ...
string(REPLACE "|" ";" RESOURCES "${RESOURCES}")
set(body "")
set(table "")
foreach(entry IN LISTS RESOURCES)
  string(REPLACE "=" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 file)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND body "const char k${name}[${size} + 1] = {${bytes} 0};\n")
  string(APPEND table "    {\"${name}\", {k${name}, ${size}}},\n")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Generated from the resource files; do not edit.
#include <cstring>
#include <string_view>

#include \"platform.h\"

namespace {
${body}
struct TResource {
  const char* name;
  std::string_view data;
};
const TResource kResources[] = {
${table}};
}  // namespace

std::string_view platform::LoadResource(const char* name) {
  for (const TResource& resource : kResources)
    if (std::strcmp(resource.name, name) == 0) return resource.data;
  return {};
}
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
