// The recorded processors of tests/data, for the GoogleTest tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "cpuid_dump.h"

inline std::string DataPath(const std::string& name) {
  return std::string(TEST_DATA_DIR) + "/" + name;
}

inline TCpuidDump LoadDump(const std::string& name) {
  TCpuidDump dump;
  std::string error;
  EXPECT_TRUE(ReadCpuidDump(DataPath(name), &dump, &error)) << error;
  return dump;
}

// Every recorded processor: the names of the .txt files, sorted.
inline std::vector<std::string> RecordedDumps() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(TEST_DATA_DIR))
    if (entry.path().extension() == ".txt") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A test name made of a dump's file name: "intel-486dx4.txt" -> "intel_486dx4".
inline std::string DumpTestName(const std::string& dump) {
  std::string name = dump.substr(0, dump.find('.'));
  for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}
