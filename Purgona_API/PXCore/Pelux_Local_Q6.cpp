// CPelux_Local_Q6: the uninstaller's framework adapter: start and stop, detection of installed
// products with their status texts, uninstall support and the exclusion list.
#include "Pelux_Local_Q6.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "FileUtils.h"
#include "Logger.h"
#include "PXController.h"
#include "PurgonaRecords.h"
#include "PurgonaUtils.h"

namespace {
void Log(const std::string& text, int level) { Logger::getInstance()->Log(text, level); }

// Standard output is narrow (UTF-8). Outside text (a line of a list) is only ever written as
// data, never used as a format.
void Print(const std::string& text) { fwrite(text.data(), 1, text.size(), stdout); }

// Prints the text without a line feed and logs it at level 1.
void Report(const std::string& text) {
  Print(text);
  Log(text, 1);
}
}  // namespace

bool CPelux_Local_Q6::GetExclusionList(const std::string& path, std::vector<CAvProduct>& rules) {
  Log("*** Calling GetExclusionList ***", 1);
  Log("*** with arguments: " + path + " ***", 1);
  // Read-only, regular file only and without blocking: a list on a read-only mount still
  // protects, and a pipe or device planted at the path cannot hold the uninstaller (root).
  std::string content;
  if (CFileUtils::ReadRegularFile(path, true, content) != 0) {
    const std::string message = "The excluded file path is not found. Please check the option -x and argument.";
    Print(message + "\n");
    Log(message, 1);
    return false;
  }
  Log("Successfully to read file: " + path, 1);

  bool illegal = false;
  bool found = false;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    start = end + 1;
    CGeneralUtils::Trim(line);  // also drops the carriage return of a CR LF line end
    CAvProduct rule;
    if (CGeneralUtils::GetProductInfoFromLine(line, rule)) {
      rules.push_back(rule);
      found = true;
      Print("Product/s will be excluded: <" + CGeneralUtils::w2c(rule.m_vendorNames[0].c_str()) + "><" +
            CGeneralUtils::w2c(rule.m_productNames[0].c_str()) + "><" + CGeneralUtils::w2c(rule.m_version.c_str()) +
            ">\n");
    } else if (!line.empty()) {
      Report("ERROR: Line - \" " + line + " \" in exclusion list is illegal");
      illegal = true;
    }
  }
  if (illegal) {
    Report("ERROR: The format of exclusion list file is invalid");
    return false;
  }
  if (!found) {
    Report("ERROR: The exclusion list is empty. Consider adding valid rules or using CLI without -x option.");
    return false;
  }
  return true;
}

void CPelux_Local_Q6::GetIsUninstallSupportOfAllProducts(std::vector<CAvProduct>& products) {
  Log("*** Calling GetIsUninstallSupportOfAllProducts ***", 1);
  for (CAvProduct& product : products) {
    UninstallFunction uninstall = nullptr;
    std::wstring bundleId;
    const std::string about =
        CGeneralUtils::i2a(product.m_productId) + ", " + CGeneralUtils::w2c(product.m_version.c_str());
    if (PXController::getInstance()->queryUninstallFunction(product.m_productId, product.m_version, uninstall,
                                                            bundleId) < 0) {
      product.m_isUninstallSupported = false;
      Log("Check result: Uninstall not support for: " + about, 1);
      continue;
    }
    product.m_isUninstallSupported = true;
    // The bundle found replaces the detected folder, also when none was found.
    const std::string path =
        CGeneralUtils::FindAppPath(CGeneralUtils::w2c(bundleId.c_str()), CGeneralUtils::w2c(product.m_installDir.c_str()));
    product.m_installDir = CGeneralUtils::c2w(path.c_str());
    const std::string name = CGeneralUtils::FindName(path);
    if (!name.empty()) {
      const std::wstring wideName = CGeneralUtils::c2w(name.c_str());
      if (product.m_productNames.empty())
        product.m_productNames.push_back(wideName);
      else
        product.m_productNames[0] = wideName;
    }
    Log("Check result: uninstall support for: " + about, 1);
  }
}
