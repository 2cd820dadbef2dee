// A private temporary folder for one test's database files, removed with its content.
#pragma once

#include <string>

#include "StringUtils.h"
#include "TestHelpers.h"

namespace sqlitetest {

class TempFolder : public testsupport::TempFolder {
 public:
  const std::string& Narrow() const { return path(); }
  std::wstring Path(const std::wstring& name) const {
    return CStringUtils::StringToWString(path()) + L"/" + name;
  }
};

}  // namespace sqlitetest
