// The calls of the registered functions as the shipped tables bind them, and the bundle
// identifiers they may look up.
#include "RegistryCalls.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>

#include <tinyxml.h>

#include "DbUtils.h"
#include "Pelux.h"
#include "Runtime.h"
#include "ShippedFixture.h"
#include "SoftwareVersion.h"
#include "StringUtils.h"

namespace shippedtables {

namespace {

// Rows per part: about 20 seconds of calls.
const int kRowsPerPart = 50;

// `size` bytes at `offset` of the open file `fd` ("" when they cannot be read).
std::string ReadAt(int fd, uint64_t offset, uint64_t size) {
  std::string bytes(size, '\0');
  return size > 0 && ::pread(fd, &bytes[0], size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size)
             ? bytes
             : std::string();
}

// The read-only data (the .rodata section, where the code's text constants lie) of the ELF
// file at `path`; empty when it has none.
std::string ReadOnlyData(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string();
  std::string data;
  Elf64_Ehdr header;
  const std::string head = ReadAt(fd, 0, sizeof header);
  if (!head.empty()) std::memcpy(&header, head.data(), sizeof header);
  if (!head.empty() && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
      header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_shentsize == sizeof(Elf64_Shdr) &&
      header.e_shstrndx < header.e_shnum) {
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    const std::string table = ReadAt(fd, header.e_shoff, header.e_shnum * sizeof(Elf64_Shdr));
    if (!table.empty()) {
      std::memcpy(sections.data(), table.data(), table.size());
      const Elf64_Shdr& names = sections[header.e_shstrndx];
      for (const Elf64_Shdr& section : sections)
        if (ReadAt(fd, names.sh_offset + section.sh_name, 8) == std::string(".rodata\0", 8)) {
          data = ReadAt(fd, section.sh_offset, section.sh_size);
          break;
        }
    }
  }
  ::close(fd);
  return data;
}

// The bundle identifiers the library's code names (its wide and narrow text constants).
std::set<std::string> LibraryBundleIds() {
  Dl_info info{};
  std::set<std::string> ids;
  if (::dladdr(reinterpret_cast<void*>(&Pelux_Init), &info) == 0 || info.dli_fname == nullptr) return ids;
  const std::string bytes = ReadOnlyData(info.dli_fname);
  for (size_t width : {sizeof(wchar_t), sizeof(char)}) {
    std::string run;
    for (size_t i = 0; i + width <= bytes.size(); i += width) {
      bool printable = bytes[i] > ' ' && bytes[i] < 0x7F;
      for (size_t k = 1; k < width && printable; ++k) printable = bytes[i + k] == '\0';
      if (printable) {
        run += bytes[i];
        continue;
      }
      if (LooksLikeBundleId(run)) ids.insert(run);
      run.clear();
    }
  }
  return ids;
}

}  // namespace

void PrintTo(const Share& share, std::ostream* out) {
  *out << share.module << " part " << share.index + 1 << " of " << share.parts;
}

// The native modules the shipped tables name (a "$" module holds scripts), each in parts by the
// number of rows that bind its functions.
std::vector<Share> TableShares() {
  TiXmlDocument document;
  document.Parse(SourceDataFile("tables_mac.xml").c_str());
  std::map<std::string, std::string> moduleOfImpl;
  std::map<std::string, std::string> moduleNames;
  for (const TiXmlElement* row : Rows(document, "Modules", "Module"))
    moduleNames[Attr(row, "ModuleId")] = Attr(row, "ModuleName");
  for (const TiXmlElement* row : Rows(document, "Implementations", "Implementation"))
    moduleOfImpl[Attr(row, "ImplId")] = moduleNames[Attr(row, "ModuleId")];
  std::map<std::string, int> rowsOf;
  for (const TiXmlElement* row : Rows(document, "ImplementationsForMethods", "ImplForMethod"))
    ++rowsOf[moduleOfImpl[Attr(row, "ImplId")]];
  std::vector<Share> shares;
  for (const TiXmlElement* row : Rows(document, "Modules", "Module")) {
    const std::string name = Attr(row, "ModuleName");
    if (name.empty() || name[0] == '$') continue;
    const int parts = std::max(1, (rowsOf[name] + kRowsPerPart - 1) / kRowsPerPart);
    for (int index = 0; index < parts; ++index) shares.push_back({name, index, parts});
  }
  return shares;
}

// The shipped rows binding each function of `module`, by function name.
std::multimap<std::string, Call> RowCalls(const std::string& module, const TiXmlDocument& document) {
  std::set<std::string> moduleIds;
  for (const TiXmlElement* row : Rows(document, "Modules", "Module"))
    if (Attr(row, "ModuleName") == module) moduleIds.insert(Attr(row, "ModuleId"));
  std::map<std::string, std::string> functionOfImpl;
  for (const TiXmlElement* row : Rows(document, "Implementations", "Implementation"))
    if (moduleIds.count(Attr(row, "ModuleId")) != 0) functionOfImpl[Attr(row, "ImplId")] = Attr(row, "ImplName");
  std::multimap<std::string, Call> calls;
  for (const TiXmlElement* row : Rows(document, "ImplementationsForMethods", "ImplForMethod")) {
    const auto function = functionOfImpl.find(Attr(row, "ImplId"));
    if (function == functionOfImpl.end()) continue;
    Call call;
    call.function = function->second;
    call.productId = std::atoi(Attr(row, "ProdId").c_str());
    call.interfaceId = std::atoi(Attr(row, "SecIntId").c_str());
    call.methodId = std::atoi(Attr(row, "MethodId").c_str());
    call.version = Attr(row, "BottomVer").empty() ? "0" : Attr(row, "BottomVer");
    call.inputIds = Attr(row, "InputIds");
    call.where = module + " " + call.function + " (product " + Attr(row, "ProdId") + ", interface " +
                 Attr(row, "SecIntId") + ", method " + Attr(row, "MethodId") + ", line " +
                 std::to_string(row->Row()) + ")";
    calls.emplace(call.function, call);
  }
  return calls;
}

// One call per shipped row that binds a function of the share's module, and a call with every
// id 0 for a registered function no row binds. The functions are the registry's.
std::vector<Call> CallsOf(const Share& share, const TiXmlDocument& document) {
  const std::multimap<std::string, Call> rowCalls = RowCalls(share.module, document);
  std::vector<Call> calls;
  int place = 0;
  for (const std::wstring& wide : Pelux::rtLdrItemNamesStatic(CStringUtils::StringToWString(share.module))) {
    if (place++ % share.parts != share.index) continue;
    const std::string function = CStringUtils::WStringToString(wide);
    const auto bound = rowCalls.equal_range(function);
    for (auto it = bound.first; it != bound.second; ++it) calls.push_back(it->second);
    if (bound.first == bound.second) {
      Call call;
      call.function = function;
      call.where = share.module + " " + function + " (no row)";
      calls.push_back(call);
    }
  }
  return calls;
}

// Runs the call as the dispatcher would, with the row's table inputs; reports "rc\noutput".
std::string Invoke(const std::string& module, const Call& call) {
  void* address = nullptr;
  if (Pelux::rtLdrItemAddressStatic(CStringUtils::StringToWString(module),
                                    CStringUtils::StringToWString(call.function), address) < 0)
    return "unregistered";
  typeProperty input;
  if (!call.inputIds.empty()) CDbUtils::getInputs(CStringUtils::StringToWString(call.inputIds), &input);
  const Pelux::CSoftwareVersion version(CStringUtils::StringToWString(call.version));
  typeProperty output;
  const int rc = reinterpret_cast<ImplementationFunction>(address)(
      call.productId, call.interfaceId, call.methodId, &version, &input, &output);
  return std::to_string(rc) + "\n" + CStringUtils::WStringToString(output.toString());
}

// Whether `text` has the shape of a bundle identifier: three or more dot-separated parts of
// letters, digits and dashes, the first all lower case.
bool LooksLikeBundleId(const std::string& text) {
  if (text.size() < 5 || text.size() > 100) return false;
  size_t parts = 1;
  bool lowerFirst = true;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') {
      if (i == 0 || text[i - 1] == '.' || i + 1 == text.size()) return false;
      ++parts;
    } else if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') {
      return false;
    } else if (parts == 1 && !std::islower(static_cast<unsigned char>(c))) {
      lowerFirst = false;
    }
  }
  return parts >= 3 && lowerFirst;
}

std::set<std::string> BundleIdsOf(const std::string& module, const TiXmlDocument& document) {
  std::set<std::string> inputIds;
  for (const auto& entry : RowCalls(module, document)) {
    std::istringstream ids(entry.second.inputIds);
    for (std::string id; std::getline(ids, id, ',');) inputIds.insert(id);
  }
  std::set<std::string> bundleIds = LibraryBundleIds();
  for (const TiXmlElement* row : Rows(document, "Inputs", "Input"))
    if (inputIds.count(Attr(row, "InputId")) != 0 && LooksLikeBundleId(Attr(row, "InputValue")))
      bundleIds.insert(Attr(row, "InputValue"));
  return bundleIds;
}

}  // namespace shippedtables
