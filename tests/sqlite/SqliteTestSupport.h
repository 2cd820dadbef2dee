// A private temporary folder for one test's database files, removed with its content.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "StringUtils.h"

namespace sqlitetest {

class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/velmora-sqlite-XXXXXX";
    const char* made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    if (made != nullptr) path = made;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  const std::string& Narrow() const { return path; }
  std::wstring Path(const std::wstring& name) const {
    return CStringUtils::StringToWString(path) + L"/" + name;
  }

 private:
  std::string path;
};

}  // namespace sqlitetest
