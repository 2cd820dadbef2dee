// A private temporary folder for one test's database files, removed with its content.
#pragma once

#include <string>

#include "StringUtils.h"
#include "Sandbox.h"
#include "TestHelpers.h"

namespace sqlitetest {

class TempFolder : public testsupport::TempFolder {
 public:
  const std::string& Narrow() const { return path(); }
  std::wstring Path(const std::wstring& name) const {
    return CStringUtils::StringToWString(path()) + L"/" + name;
  }
  // The path of a new, empty database file (an empty file is an empty database): the file
  // reader opens existing databases only.
  std::wstring NewDatabase(const std::wstring& name) const {
    const std::wstring full = Path(name);
    testsupport::WriteFile(CStringUtils::WStringToString(full), "");
    return full;
  }
};

}  // namespace sqlitetest
