// CPelux_Local_Q6: the uninstaller's framework adapter: start and stop, detection of installed
// products with their status texts, uninstall support and the exclusion list.
#include "Pelux_Local_Q6.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "AntiphishingStaticMap.h"
#include "AppleUtils.h"
#include "FileUtils.h"
#include "FirewallStaticMap.h"
#include "LaunchServicesIndex.h"
#include "Logger.h"
#include "P2pStaticMap.h"
#include "PXController.h"
#include "PlistFilesRun.h"
#include "Pelux.h"
#include "PeluxTypes.h"
#include "PurgonaRecords.h"
#include "PurgonaUtils.h"
#include "SoftwareProductStaticMap.h"
#include "StaticMap.h"
#include "StringUtils.h"
#include "SystemManagementStaticMap.h"
#include "UntrustedTime.h"

namespace {
void Log(const std::string& text, int level) { Logger::getInstance()->Log(text, level); }

// Standard output is narrow (UTF-8). Outside text (a line of a list) is only ever written as
// data, never used as a format.
void Print(const std::string& text) { fwrite(text.data(), 1, text.size(), stdout); }

// Prints the message as one line and logs it at level 0: whatever the level, the log of a run
// the list refused says why.
void Report(const std::string& message) {
  Print(message + "\n");
  Log(message, 0);
}

// A line no fixed message of the uninstaller stands for: in the log at level 0, and on the
// console only with the log's echo (Logger::Report).
void Account(const std::string& line) { Logger::getInstance()->Report(line); }

// Why the file at `path` is no list to read, after the reader failed with `error`: what stands
// at the path (a folder, a pipe) rather than the reader's EINVAL, else the system's reason.
std::string WhyNotAList(const std::string& path, int error) {
  struct stat st;
  if (error == EINVAL && ::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return "it is a folder";
    if (S_ISFIFO(st.st_mode)) return "it is a pipe";
    if (S_ISSOCK(st.st_mode)) return "it is a socket";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "it is a device";
    return "it is not a regular file";
  }
  if (error == EFBIG) return "it is larger than " + std::to_string(CFileUtils::kMaxReadSize) + " bytes";
  return std::strerror(error);
}

// The result the framework gives when a product does not support a question.
const int kNotSupported = -30;

// Security interfaces: peer-to-peer clients, then antiphishing, antivirus, antispyware, firewall
// and software suites.
const int32_t kPeerToPeer = 7;
const int32_t kSecurityInterfaces[] = {1, 9, 10, 11, 14};

bool IsMalwareScanner(int32_t interfaceId) { return interfaceId == 9 || interfaceId == 10; }

// One synchronous question about a product; input and output start empty.
int Ask(int32_t productId, int32_t interfaceId, int32_t methodId, const std::wstring& version,
        typeProperty& output) {
  typeProperty input;
  output.clear();
  return Pelux_InvokeMethod(productId, interfaceId, methodId, version, &input, &output, nullptr);
}

int IntegerOf(const typeProperty& value) {
  int number = 0;
  value.getVal(number);
  return number;
}

// Appends every string of a list value, in order.
void AppendTexts(const typeProperty& list, std::vector<std::wstring>& texts) {
  const std::vector<typeProperty>* elements = list.vecElements();
  if (elements == nullptr) return;
  for (const typeProperty& element : *elements) {
    std::wstring text;
    if (element.getVal(text) >= 0) texts.push_back(text);
  }
}

// The vendor names (method 110) and then the product names (103) of the id, appended as
// detection has always read them (one output for both questions); false when a question failed
// or no vendor name came back.
bool AskNames(int productId, CAvProduct& product) {
  typeProperty input;
  typeProperty output;
  input.addMapVal(std::wstring(L"Product ID"), productId);
  if (Pelux_InvokeMethod(0, -1, 110, L"", &input, &output, nullptr) != 0) return false;
  AppendTexts(output, product.m_vendorNames);
  if (product.m_vendorNames.empty()) return false;
  if (Pelux_InvokeMethod(0, -1, 103, L"", &input, &output, nullptr) != 0) return false;
  AppendTexts(output, product.m_productNames);
  return true;
}

// What the lists of bundles and files passed over may write, one list and all of one report (a
// listing's or a removal's) together (the README states both): a user names bundles as they
// like, thousands of them, each by up to 4 KiB of path that escaping makes four times as long,
// and every run of root's writes the lists into the log, whose last 16 MiB alone are kept.
const size_t kPassedOverListBytes = 8192;
const size_t kPassedOverReportBytes = 65536;

// "path (why), path (why)": the bundles or files a lookup passed over, escaped: a user names a
// bundle as they like, and the reason quotes paths of theirs. Named while the list fits in
// kPassedOverListBytes and `room`, what the report may still write (taken from it); the rest, and
// those the record did not keep (`unkept`), are counted by the volume they are on: "... and 990
// more on /Volumes/U" ("990 on /Volumes/U" when none is named; "... and 990 more: 600 on
// /Volumes/U, 390 elsewhere" across several places).
std::string PassedOverText(const std::vector<PassedOverBundle>& passedOver, size_t& room,
                           const std::vector<CBundleLookupRecord::Unkept>& unkept = {}) {
  const size_t bound = std::min(room, kPassedOverListBytes);
  std::string text;
  size_t named = 0;
  for (; named < passedOver.size(); ++named) {
    const PassedOverBundle& bundle = passedOver[named];
    const std::string entry = (text.empty() ? "" : ", ") + CStringUtils::Escaped(bundle.path) + " (" +
                              CStringUtils::Escaped(bundle.why) + ")";
    if (text.size() + entry.size() > bound) break;
    text += entry;
  }
  room -= std::min(room, text.size());
  size_t rest = passedOver.size() - named;
  for (const CBundleLookupRecord::Unkept& counted : unkept) rest += counted.count;
  if (rest == 0) return text;
  // The rest by volume, in the order first met; at most a few named, as the budget's lines are.
  const size_t kNamedPlaces = 4;
  std::vector<std::pair<std::string, size_t>> places;
  size_t further = 0;
  const auto count = [&](const std::string& volume, size_t number) {
    auto place = std::find_if(places.begin(), places.end(),
                              [&volume](const std::pair<std::string, size_t>& p) { return p.first == volume; });
    if (place != places.end())
      place->second += number;
    else if (places.size() < kNamedPlaces)
      places.emplace_back(volume, number);
    else
      further += number;
  };
  for (size_t i = named; i < passedOver.size(); ++i) count(CBundleLookupRecord::VolumeOf(passedOver[i].path), 1);
  for (const CBundleLookupRecord::Unkept& counted : unkept) count(counted.volume, counted.count);
  const auto where = [](const std::string& volume) {
    return volume.empty() ? std::string("elsewhere") : "on " + CStringUtils::Escaped(volume);
  };
  std::string counted = std::to_string(rest) + (named == 0 ? "" : " more");
  if (places.size() == 1 && further == 0) {
    counted += " " + where(places.front().first);
  } else {
    counted += ":";
    for (size_t i = 0; i < places.size(); ++i)
      counted += (i == 0 ? " " : ", ") + std::to_string(places[i].second) + " " + where(places[i].first);
    if (further != 0) counted += ", " + std::to_string(further) + " on further volumes";
  }
  return named == 0 ? counted : text + " and " + counted;
}

// Names, once a run, each user, group or volume whose bundles and files the readers passed over
// for the budget of what root does not take (CPlistFilesRun), and each application folder whose
// walk stopped at its bound (CApplicationIndex): named one by one, thousands of a user's bundles
// would bury the listing. A volume that did not answer within the run's bound of time, and
// what was left out for it, is said on standard error too: the listing lacks what stood there.
void ReportOwnersOverBudget() {
  std::vector<std::string> lines = CApplicationIndex::BoundsToName();
  for (const std::string& line : CPlistFilesRun::BudgetsToName()) lines.push_back(line);
  for (const std::string& line : lines) {
    Account(line);
  }
  for (const std::string& line : CUntrustedTime::ToName()) Logger::getInstance()->Warn(line);
}

// Says which bundles and files (through the application lookups and the readers of deciding
// files, CDecidingFiles) each detected product's version was read from, and, where a product's
// version method passed a bundle or a file over, which and why: a user may plant a copy
// with any identifier or name, or own a folder on the way to a product's fixed file, and the
// version decides which uninstall function runs. A product seen only through what was passed over
// was not detected at all; that is said as well. A bundle whose identifier could not be read is
// passed over by every lookup by identifier, so it is named once, before the products. In every
// log, whatever its level: it says what a removal went by.
void ReportBundlesRead(const std::vector<CAvProduct>& products) {
  size_t room = kPassedOverReportBytes;
  std::vector<PassedOverBundle> unidentified;
  // Those the record did not keep: every lookup by identifier passes over the same ones, so the
  // most any lookup counted on a volume.
  std::vector<CBundleLookupRecord::Unkept> unidentifiedUnkept;
  for (const int32_t productId : CBundleLookupRecord::Products())
    for (const CBundleLookupRecord::Lookup& lookup : CBundleLookupRecord::Of(productId)) {
      for (const PassedOverBundle& entry : lookup.passedOver)
        if (entry.unidentified && std::find(unidentified.begin(), unidentified.end(), entry) == unidentified.end())
          unidentified.push_back(entry);
      for (const CBundleLookupRecord::Unkept& unkept : lookup.unkept) {
        if (!unkept.unidentified) continue;
        auto known = std::find_if(unidentifiedUnkept.begin(), unidentifiedUnkept.end(),
                                  [&unkept](const CBundleLookupRecord::Unkept& u) { return u.volume == unkept.volume; });
        if (known == unidentifiedUnkept.end())
          unidentifiedUnkept.push_back(unkept);
        else
          known->count = std::max(known->count, unkept.count);
      }
    }
  if (!unidentified.empty() || !unidentifiedUnkept.empty()) {
    const std::string line =
        "Bundles passed over by every lookup by identifier: " + PassedOverText(unidentified, room, unidentifiedUnkept);
    Account(line);
  }
  ReportOwnersOverBudget();
  for (const int32_t productId : CBundleLookupRecord::Products()) {
    std::vector<std::string> chosen;
    std::vector<PassedOverBundle> bundlesPassed;
    std::vector<PassedOverBundle> filesPassed;
    std::vector<CBundleLookupRecord::Unkept> bundlesUnkept, filesUnkept;
    bool lookedUpBundles = false;
    for (const CBundleLookupRecord::Lookup& lookup : CBundleLookupRecord::Of(productId)) {
      for (const CBundleLookupRecord::Unkept& unkept : lookup.unkept)
        if (!unkept.unidentified) (lookup.file ? filesUnkept : bundlesUnkept).push_back(unkept);
      lookedUpBundles = lookedUpBundles || !lookup.file;
      if (!lookup.chosen.empty() && std::find(chosen.begin(), chosen.end(), lookup.chosen) == chosen.end())
        chosen.push_back(lookup.chosen);
      std::vector<PassedOverBundle>& passed = lookup.file ? filesPassed : bundlesPassed;
      for (const PassedOverBundle& entry : lookup.passedOver)
        if (!entry.unidentified && std::find(passed.begin(), passed.end(), entry) == passed.end())
          passed.push_back(entry);
    }
    const auto detected = std::find_if(products.begin(), products.end(),
                                       [productId](const CAvProduct& p) { return p.m_productId == productId; });
    // A detected product is named with what its version was read from whether or not anything
    // was passed over; one not detected only when something was.
    if (bundlesPassed.empty() && filesPassed.empty() && bundlesUnkept.empty() && filesUnkept.empty() &&
        (detected == products.end() || chosen.empty()))
      continue;
    std::string from;
    for (const std::string& path : chosen) from += (from.empty() ? "" : ", ") + CStringUtils::Escaped(path);
    if (from.empty()) from = lookedUpBundles ? "no application bundle" : "no file";
    const std::string id = CGeneralUtils::i2a(productId);
    std::string line =
        (detected == products.end() ? "Product " + id + " not detected, read from "
                                    : "Version of " + id + ", " + CGeneralUtils::Shown(detected->m_version) +
                                          " read from ") +
        from;
    if (!bundlesPassed.empty() || !bundlesUnkept.empty())
      line += "; bundles passed over: " + PassedOverText(bundlesPassed, room, bundlesUnkept);
    if (!filesPassed.empty() || !filesUnkept.empty())
      line += "; files passed over: " + PassedOverText(filesPassed, room, filesUnkept);
    Account(line);
  }
}

// Why the framework did not start, on standard error and in the log: its error trail, whose
// first lines name the data file, the folders looked in and the reason (tables.dat missing, an
// archive refused as root and why, a data folder that is no absolute path). Without it a user
// sees only that the start failed, and a listing of nothing would read as "nothing installed".
void ReportStartFailure() {
  int code = 0;
  std::wstring trail;
  Pelux_GetLastErrorInfo(code, trail);
  std::string text = CGeneralUtils::w2c(trail.c_str());
  if (text.empty()) text = "(no error trail)\n";
  const std::string message = "The framework did not start; its error trail:\n" + text;
  std::fflush(stdout);  // the lines before it on a shared terminal come first
  std::fwrite(message.data(), 1, message.size(), stderr);
  Log(message.substr(0, message.size() - 1), 0);
}

std::wstring Decimal(int32_t value) { return CGeneralUtils::c2w(CGeneralUtils::i2a(value).c_str()); }

// The registrations of the six modules, in the order they are made.
int (*const kRegistrations[])() = {Pelux_InitStaticP2p,          Pelux_InitStaticAntivirus,
                                   Pelux_InitStaticFirewall,     Pelux_InitStaticAntiphishing,
                                   Pelux_InitStaticSoftwareProduct, Pelux_InitStaticSystemManagement};
}  // namespace

bool CPelux_Local_Q6::InitPelux() {
  Log("*** Calling InitPelux ***", 1);
  Print("Initializing library...\n");
  Log("Initializing library...", 0);
  if (Pelux_Init() < 0) {
    Print("Pelux_Init() failed!\n");
    Log("Pelux_Init() failed!", 0);
    ReportStartFailure();
    return false;
  }
  for (int (*registration)() : kRegistrations) {
    if (registration() != 0) {
      // The framework stays up; TermPelux releases it.
      Print("Pelux_InitStatic function init failed!\n");
      Log("Pelux_InitStatic function init failed!", 0);
      ReportStartFailure();
      return false;
    }
  }
  return true;
}

bool CPelux_Local_Q6::TermPelux() {
  Log("*** Calling TermPelux ***", 1);
  return Pelux_Deinit() == 0;
}

bool CPelux_Local_Q6::GetInstalledProducts(std::vector<CAvProduct>& products, int32_t productType,
                                           ExclusionListState* exclusionList) {
  Log("*** Calling GetInstalledProducts ***", 1);
  products.clear();
  std::vector<int32_t> interfaces;
  if (productType == 0 || productType == 2) interfaces.push_back(kPeerToPeer);
  if (productType == 0 || productType == 1)
    interfaces.insert(interfaces.end(), std::begin(kSecurityInterfaces), std::end(kSecurityInterfaces));
  bool result = true;
  CBundleLookupRecord::Forget();
  // Every product of the listing is looked up in one round: what root trusts is looked at once.
  const CLookupRound round;
  for (const int32_t& interfaceId : interfaces) {
    if (!GetSecurityInterfaceInstalledProducts(interfaceId, products)) {
      Log("Get Security Interface Installed Products Error: " + CGeneralUtils::i2a(interfaceId), 1);
      result = false;
    }
  }
  ReportBundlesRead(products);
  GetIsUninstallSupportOfAllProducts(products);

  // A list that is set but cannot be used marks nothing; detection still stands, and the
  // caller is told so that it removes nothing on the strength of it.
  ExclusionListState state = ExclusionListState::kNotSet;
  m_exclusionRules.clear();
  if (!g_sExcludedFilePath.empty()) {
    std::vector<CAvProduct> rules;
    if (GetExclusionList(g_sExcludedFilePath, rules, products)) {
      CGeneralUtils::IsExcluded(rules, products);
      m_exclusionRules = rules;
      const bool namesNothing = std::any_of(rules.begin(), rules.end(),
                                            [](const CAvProduct& rule) { return rule.m_namesNoProduct; });
      state = namesNothing ? ExclusionListState::kRuleNamesNoProduct : ExclusionListState::kApplied;
    } else {
      state = ExclusionListState::kUnusable;
    }
  }
  if (exclusionList != nullptr) *exclusionList = state;
  Log("Get All of Security Interface Installed Products Successfully.", 1);
  return result;
}

bool CPelux_Local_Q6::GetSecurityInterfaceInstalledProducts(const int32_t& interfaceId,
                                                            std::vector<CAvProduct>& products) {
  Log("*** Calling GetSecurityInterfaceInstalledProducts ***", 1);
  typeProperty input;
  typeProperty output;
  input.addMapVal(std::wstring(L"Security Interface ID"), static_cast<int>(interfaceId));
  if (Pelux_InvokeMethod(0, -1, 115, L"", &input, &output, nullptr) != 0) {
    Log("Get SecurityInterface Installed Products Faild.", 1);
    return false;
  }
  if (const std::vector<typeProperty>* elements = output.vecElements()) {
    for (const typeProperty& element : *elements) {
      CAvProduct product;
      product.m_securityInterfaceId = interfaceId;
      if (SetProductDetails(element, product)) products.push_back(product);
    }
  }
  Log("Get SecurityInterface Installed Products Successfully.", 1);
  return true;
}

bool CPelux_Local_Q6::SetProductDetails(const typeProperty& element, CAvProduct& product) {
  Log("*** Calling SetProductDetails ***", 1);
  int productId = 0;
  element.getMapVal(std::wstring(L"Product ID"), productId);
  product.m_productId = productId;
  std::wstring version;
  element.getMapVal(std::wstring(L"Product version"), version);
  if (version.empty()) return false;
  product.m_version = version;

  if (!AskNames(productId, product)) return false;

  // Asked also when no product name came back: the record is dropped only afterwards.
  IsExpired(product);
  GetExpirationDate(product);
  IsRTPDisabled(product);
  GetDataFileTime(product);
  GetInstallDir(product);
  return !product.m_productNames.empty();
}

bool CPelux_Local_Q6::GetProductNames(int32_t productId, CAvProduct& names) {
  return AskNames(productId, names) && !names.m_productNames.empty();
}

void CPelux_Local_Q6::IsExpired(CAvProduct& product) {
  Log("*** Calling IsExpired ***", 1);
  typeProperty output;
  const int rc = Ask(product.m_productId, 0, 13, product.m_version, output);
  if (rc >= 0)
    product.m_isExpired = IntegerOf(output) != 0 ? L"1" : L"0";
  else
    product.m_isExpired = rc == kNotSupported ? L"0" : L"-1";
}

void CPelux_Local_Q6::GetExpirationDate(CAvProduct& product) {
  Log("*** Calling GetExpirationDate ***", 1);
  typeProperty output;
  typeTime date;
  if (Ask(product.m_productId, 0, 14, product.m_version, output) < 0 || output.getVal(date) < 0) {
    product.m_expirationDate = L"-1";
    return;
  }
  product.m_expirationDate +=
      Decimal(date.getMonth()) + L"/" + Decimal(date.getDay()) + L"/" + Decimal(date.getYear());
}

void CPelux_Local_Q6::IsRTPDisabled(CAvProduct& product) {
  Log("*** Calling IsRTPDisabled ***", 1);
  const int32_t interfaceId = product.m_securityInterfaceId;
  int32_t methodId;
  if (IsMalwareScanner(interfaceId))
    methodId = 5;
  else if (interfaceId == 11)
    methodId = 1;
  else
    return;
  typeProperty output;
  if (Ask(product.m_productId, interfaceId, methodId, product.m_version, output) < 0)
    product.m_isRTPDisabled = L"-1";
  else
    product.m_isRTPDisabled = IntegerOf(output) != 0 ? L"0" : L"1";
}

void CPelux_Local_Q6::GetDataFileTime(CAvProduct& product) {
  Log("*** Calling GetDataFileTime ***", 1);
  if (!IsMalwareScanner(product.m_securityInterfaceId)) return;
  typeProperty output;
  const int rc = Ask(product.m_productId, product.m_securityInterfaceId, 3, product.m_version, output);
  if (rc < 0) {
    product.m_daysSinceLastUpdate = rc == kNotSupported ? L"-1" : L"-2";
    return;
  }
  typeTime dataFiles;
  typeTime now;
  now.getCurrentTime();
  product.m_daysSinceLastUpdate.clear();
  if (output.getVal(dataFiles) >= 0 && now >= dataFiles && now.subtract(dataFiles) == 0) {
    if (now.getYear() == 65535) {
      now.reset();
      product.m_daysSinceLastUpdate = L"0";
    } else {
      time_t age = 0;
      if (now.convertToTimeT(age) == 0) product.m_daysSinceLastUpdate = Decimal(static_cast<int32_t>(age));
    }
  }
  // Data files dated after now, or a time that could not be converted.
  if (product.m_daysSinceLastUpdate.empty()) product.m_daysSinceLastUpdate = L"-2";
}

void CPelux_Local_Q6::GetInstallDir(CAvProduct& product) {
  Log("*** Calling GetInstallDir ***", 1);
  typeProperty output;
  std::wstring folder;
  if (Ask(product.m_productId, 0, 8, product.m_version, output) < 0 || output.getVecVal(0, folder) < 0)
    folder.clear();
  product.m_installDir = folder;
}

int32_t CPelux_Local_Q6::Uninstallproduct(CAvProduct& product) {
  Log("*** Calling Uninstallproduct ***", 1);
  typeProperty output;
  return Ask(product.m_productId, 0, 7, product.m_version, output);
}

int32_t CPelux_Local_Q6::GetHardwareIdentity(char* buffer, int32_t size) {
  typeProperty output;
  const int rc = Ask(0, 22, 2, L"0", output);
  if (rc < 0) return rc;
  std::wstring identity;
  output.getMapVal(std::wstring(L"Hardware ID"), identity);
  const std::string narrow = CGeneralUtils::w2c(identity.c_str());
  if (buffer != nullptr && size >= 1) {
    const size_t length = std::min(narrow.size(), static_cast<size_t>(size) - 1);
    memcpy(buffer, narrow.data(), length);
    buffer[length] = '\0';
  }
  return rc;
}

bool CPelux_Local_Q6::GetExclusionList(const std::string& path, std::vector<CAvProduct>& rules,
                                       const std::vector<CAvProduct>& detected) {
  Log("*** Calling GetExclusionList ***", 1);
  const std::string shown = CStringUtils::Escaped(path);
  Log("*** with arguments: " + shown + " ***", 1);
  // Read-only, regular file only and without blocking: a list on a read-only mount still
  // protects, and a pipe or device planted at the path cannot hold the uninstaller (root).
  // As root the list decides what root keeps and what it removes, and its lines are echoed: it
  // is read only where root trusts it, never through a link at its name, so that another user's
  // list cannot steer a removal and a link to a file only root may read shows none of its lines.
  std::string content;
  std::string refusal;
  const int error =
      ::geteuid() == 0
          ? CFileUtils::ReadRegularFileRootTrusts(path, content, CFileUtils::kMaxReadSize, refusal)
          : CFileUtils::ReadRegularFile(path, LinkPolicy::FollowLast, content, CFileUtils::kMaxReadSize);
  if (!refusal.empty()) {
    Report("The excluded file path is not trusted by root: " + shown + " (" + CStringUtils::Escaped(refusal) +
           "). As root a list is read only when it has one name and root or an administrator owns it and every "
           "folder above it, and no other user can change them. Please check the option -x and argument.");
    return false;
  }
  if (error != 0) {
    // Each message names the path tried and why: a relative -x lies in the program's folder,
    // which is seldom where its user looked.
    Report((error == ENOENT ? "The excluded file path is not found: " : "The excluded file path cannot be read: ") +
           shown + " (" + WhyNotAList(path, error) + "). Please check the option -x and argument.");
    return false;
  }
  Log("Successfully to read file: " + shown, 1);
  // A list saved as UTF-16 or UTF-32 reads, byte by byte, as rules whose fields are cut at NUL
  // bytes: {}{}{}, which protects every product. Such a list (its byte-order mark, or a NUL
  // anywhere, UTF-16 and UTF-32 text without a mark included) is refused as a whole, with the
  // one thing to do about it.
  if (content.find('\0') != std::string::npos || content.compare(0, 2, "\xFF\xFE") == 0 ||
      content.compare(0, 2, "\xFE\xFF") == 0) {
    Report("ERROR: The exclusion list " + shown +
           " cannot be used: the list is UTF-16 (or holds NUL bytes); save it as UTF-8");
    return false;
  }

  bool illegal = false;
  bool found = false;
  std::vector<CAvProduct> known;  // asked for at the first rule
  bool asked = false;
  size_t start = 0;
  size_t number = 0;  // of the line, from 1
  while (start < content.size()) {
    ++number;
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    start = end + 1;
    CGeneralUtils::Trim(line);  // also drops the carriage return of a CR LF line end
    CAvProduct rule;
    std::string why;
    if (CGeneralUtils::ParseRuleLine(line, rule, why)) {
      found = true;
      // A misspelt name or a wrong letter case is a rule that looks as good as any other and
      // protects nothing: it is named where the user can still mend it, and marked, so that no
      // removal goes ahead on a list that keeps nothing the user wrote it to keep.
      if (!asked) {
        asked = true;
        if (!KnownProducts(known)) known.clear();
      }
      // A detected product is named also by its bundle's name, which the tables do not know: the
      // rule then protects it (the listing marks it, a removal passes it over), so it names it.
      const auto names = [&rule](const CAvProduct& product) { return CGeneralUtils::RuleNamesProduct(rule, product); };
      if (!known.empty() && std::none_of(known.begin(), known.end(), names) &&
          std::none_of(detected.begin(), detected.end(), names)) {
        rule.m_namesNoProduct = true;
        rule.m_listLine = "line " + std::to_string(number) + ": " + CGeneralUtils::ShownLine(line);
        const std::string message = rule.m_listLine + " names no product in the tables; it protects nothing";
        Print(message + "\n");
        Log(message, 0);
      } else {
        Print("Product/s will be excluded: " + CGeneralUtils::RuleText(rule) + "\n");
      }
      rules.push_back(rule);
    } else if (!line.empty()) {
      Report("ERROR: Line - \" " + CGeneralUtils::ShownLine(line) + " \" in exclusion list " + shown +
             " is illegal: line " + std::to_string(number) + " " + why);
      illegal = true;
    }
  }
  if (illegal) {
    Report("ERROR: The format of exclusion list file " + shown + " is invalid");
    return false;
  }
  if (!found) {
    Report("ERROR: The exclusion list " + shown +
           " is empty. Consider adding valid rules or using CLI without -x option.");
    return false;
  }
  return true;
}

bool CPelux_Local_Q6::KnownProducts(std::vector<CAvProduct>& known) {
  std::set<int32_t> ids;
  std::vector<int32_t> interfaces(std::begin(kSecurityInterfaces), std::end(kSecurityInterfaces));
  interfaces.push_back(kPeerToPeer);
  for (const int32_t interfaceId : interfaces) {
    typeProperty input;
    typeProperty output;
    input.addMapVal(std::wstring(L"Security Interface ID"), static_cast<int>(interfaceId));
    if (Pelux_InvokeMethod(0, -1, 102, L"", &input, &output, nullptr) != 0) return false;
    if (const std::vector<typeProperty>* elements = output.vecElements()) {
      for (const typeProperty& element : *elements) {
        int id = 0;
        if (element.getVal(id) >= 0) ids.insert(id);
      }
    }
  }
  for (const auto& entry : PXController::getInstance()->m_database.m_entries) ids.insert(entry.first);
  for (const int32_t id : ids) {
    CAvProduct names;
    if (GetProductNames(id, names)) known.push_back(names);
  }
  return true;
}

void CPelux_Local_Q6::GetIsUninstallSupportOfAllProducts(std::vector<CAvProduct>& products) {
  Log("*** Calling GetIsUninstallSupportOfAllProducts ***", 1);
  // Each start folder is searched once for the whole listing, not once per product: the bundles
  // in it are the same for all of them.
  CGeneralUtils::AppBundleScans scans;
  // What the search for each product's bundle passed over is named as detection's lookups are: a
  // bundle whose identifier could not be read once, before the products it was passed over for.
  std::vector<PassedOverBundle> unidentified;
  std::vector<std::string> lines;
  size_t room = kPassedOverReportBytes;
  for (CAvProduct& product : products) {
    UninstallFunction uninstall = nullptr;
    std::wstring bundleId;
    const std::string about = CGeneralUtils::i2a(product.m_productId) + ", " + CGeneralUtils::Shown(product.m_version);
    if (PXController::getInstance()->queryUninstallFunction(product.m_productId, product.m_version, uninstall,
                                                            bundleId) < 0) {
      product.m_isUninstallSupported = false;
      Log("Check result: Uninstall not support for: " + about, 1);
      continue;
    }
    product.m_isUninstallSupported = true;
    // The bundle found replaces the detected folder, also when none was found.
    std::vector<PassedOverBundle> passedOver;
    const std::string path =
        CGeneralUtils::FindAppPath(CGeneralUtils::w2c(bundleId.c_str()),
                                   CGeneralUtils::w2c(product.m_installDir.c_str()), scans, &passedOver);
    std::vector<PassedOverBundle> ofProduct;
    for (const PassedOverBundle& bundle : passedOver) {
      std::vector<PassedOverBundle>& into = bundle.unidentified ? unidentified : ofProduct;
      if (std::find(into.begin(), into.end(), bundle) == into.end()) into.push_back(bundle);
    }
    // A product listed under several interfaces is searched for each time, and named once.
    const std::string start = "Bundle of " + CGeneralUtils::i2a(product.m_productId) + " for its name and folder: " +
                              (path.empty() ? std::string("none") : CStringUtils::Escaped(path)) +
                              "; bundles passed over: ";
    if (!ofProduct.empty() && std::none_of(lines.begin(), lines.end(), [&start](const std::string& line) {
          return line.compare(0, start.size(), start) == 0;
        }))
      lines.push_back(start + PassedOverText(ofProduct, room));
    product.m_installDir = CGeneralUtils::c2w(path.c_str());
    const std::string name = CGeneralUtils::FindName(path);
    if (!name.empty()) {
      // The bundle is found by a loose identifier match, so it may be one another user made:
      // its name is shown, but the names detected stay for the exclusion list.
      if (product.m_detectedProductNames.empty()) product.m_detectedProductNames = product.m_productNames;
      const std::wstring wideName = CGeneralUtils::c2w(name.c_str());
      if (product.m_productNames.empty())
        product.m_productNames.push_back(wideName);
      else
        product.m_productNames[0] = wideName;
    }
    Log("Check result: uninstall support for: " + about, 1);
  }
  if (!unidentified.empty())
    lines.insert(lines.begin(),
                 "Bundles passed over by the search for products' bundles: " + PassedOverText(unidentified, room));
  for (const std::string& line : lines) {
    Account(line);
  }  ReportOwnersOverBudget();
}
