// The framework of the product-module tests.
#include "ModuleFramework.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "Runtime.h"
#include "Sandbox.h"
#include "SoftwareVersion.h"

namespace testsupport {

bool RunWithModuleFramework(const std::string& tablesFolder, int (*registration)(),
                            const std::function<void()>& body) {
  return RunInSandbox([&] {
    MakeDirs("/Applications");
    ASSERT_TRUE(StartModuleFramework(tablesFolder, registration)) << "framework start-up";
    body();
    Pelux_Deinit();
  });
}

bool StartModuleFramework(const std::string& tablesFolder, int (*registration)()) {
  typeProperty settings;
  settings.addMapVal(std::wstring(L"Impl Base Folder"),
                     std::wstring(tablesFolder.begin(), tablesFolder.end()));
  return Pelux_Config(&settings) == 0 && Pelux_Init() == 0 && registration() == 0;
}

int InvokeMethod(int productId, int interfaceId, int methodId, typeProperty& output,
                 typeProperty* input) {
  typeProperty result;
  const int rc =
      Pelux_InvokeMethod(productId, interfaceId, methodId, L"0", input, &result, nullptr);
  output = result;
  return rc;
}

int CallWithIds(ImplementationFunction function, int productId, int interfaceId, int methodId,
                typeProperty& output, typeProperty* input) {
  const Pelux::CSoftwareVersion version(L"0");
  typeProperty result;
  const int rc = function(productId, interfaceId, methodId, &version, input, &result);
  output = result;
  return rc;
}

void RecordingFake(const std::string& path) {
  FakeCommand(path, "printf '%s\\n' \"$@\" > '" + path + ".argv'\ncat '" + path + ".reply'");
  SetReply(path, "");
}

void SetReply(const std::string& path, const std::string& reply) {
  WriteFile(path + ".reply", reply, 0666);
  ::unlink((path + ".argv").c_str());
}

std::vector<std::string> RecordedArgs(const std::string& path) {
  std::vector<std::string> args;
  std::ifstream in(path + ".argv");
  for (std::string line; std::getline(in, line);) args.push_back(line);
  return args;
}

void ExpectRegistration(const wchar_t* module, const std::vector<const char*>& names,
                        const Pelux::tools::ImplementationRow* rows, size_t count, int (*registration)(),
                        const std::vector<const wchar_t*>& unregistered) {
  const auto lookup = [module](const std::wstring& name) {
    void* address = nullptr;
    return Pelux::rtLdrItemAddressStatic(module, name, address) < 0 ? nullptr : address;
  };
  ASSERT_EQ(names.size(), count);
  for (size_t i = 0; i < count; ++i)
    EXPECT_EQ(std::wstring(names[i], names[i] + std::strlen(names[i])), rows[i].name) << i;
  for (size_t i = 1; i < count; ++i) EXPECT_LT(std::strcmp(names[i - 1], names[i]), 0) << names[i];

  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(0, registration());
    for (size_t i = 0; i < count; ++i) {
      ASSERT_NE(nullptr, rows[i].function);
      EXPECT_EQ(reinterpret_cast<void*>(rows[i].function), lookup(rows[i].name)) << i;
    }
  }
  for (const wchar_t* helper : unregistered) EXPECT_EQ(nullptr, lookup(helper)) << helper;
}

std::vector<int> Ints(const typeProperty& list) {
  std::vector<int> values;
  int count = 0;
  list.getVecSize(count);
  for (int i = 0; i < count; ++i) {
    int value = 0;
    list.getVecVal(i, value);
    values.push_back(value);
  }
  return values;
}

}  // namespace testsupport
