// The uninstaller's exclusion list: the input is the content of a list file, read through the
// adapter and matched against products named after its own rules (also with a name no strict
// conversion narrows, and with Unicode blanks planted in the names), its versions (and numbers
// past 32 bits) checked against the uninstall table's ranges, read again with each space typed
// as another Unicode blank, which must give the same verdict and rules, and read by the second
// front, which must give the same verdict and rules. A valid list is UTF-8 text: no rule holds a
// field that is not text (once read as the empty field, which protects every product).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AvProduct.h"
#include "FuzzSupport.h"
#include "Pelux_Local_Q6.h"
#include "PurgonaUnistall.h"
#include "PXController.h"
#include "PurgonaUtils.h"
#include "StringUtils.h"
#include "UninstallTable.h"

using fuzzsupport::Fail;

namespace {

// Blanks a user may type for a space: Option-Space, an em space, an ideographic space, a
// zero-width space, a byte-order mark, a line separator, the Ogham space mark.
const wchar_t kBlanks[] = {0xA0, 0x2003, 0x3000, 0x200B, 0xFEFF, 0x2028, 0x1680};
const size_t kBlankCount = sizeof kBlanks / sizeof kBlanks[0];

// The text with a blank after each character, the blanks taken in turn from `next`.
std::wstring WithBlanks(const std::wstring& text, size_t& next) {
  std::wstring spread;
  for (const wchar_t c : text) {
    spread += c;
    spread += kBlanks[next++ % kBlankCount];
  }
  return spread;
}

// The list with each ASCII space written as one of the blanks in turn.
std::string SpacesAsBlanks(const std::string& content) {
  std::string typed;
  size_t next = 0;
  for (const char c : content) {
    if (c != ' ') {
      typed += c;
      continue;
    }
    std::string blank;
    CStringUtils::EncodeUtf8Strict(std::wstring(1, kBlanks[next++ % kBlankCount]), blank);
    typed += blank;
  }
  return typed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The list's messages go to standard output; the fuzzer's own report goes to standard error.
  static FILE* quiet = std::freopen("/dev/null", "w", stdout);
  (void)quiet;
  fuzzsupport::TempFile file(data, size, ".txt");
  if (!file.ok()) return 0;
  std::vector<CAvProduct> rules;
  const bool valid = CPelux_Local_Q6().GetExclusionList(file.path(), rules);
  if (valid && rules.empty()) Fail("A valid list without a rule");
  const std::string content(reinterpret_cast<const char*>(data), size);
  if (valid && (content.find('\0') != std::string::npos || content.compare(0, 2, "\xFF\xFE") == 0 ||
                content.compare(0, 2, "\xFE\xFF") == 0))
    Fail("A list saved as UTF-16 or holding a NUL taken as valid");
  std::vector<CAvProduct> products;
  for (const CAvProduct& rule : rules) {
    if (rule.m_vendorNames.size() != 1 || rule.m_productNames.size() != 1) Fail("A rule without one pattern each");
    std::string narrow;
    for (const std::wstring* field : {&rule.m_vendorNames[0], &rule.m_productNames[0], &rule.m_version})
      if (!CStringUtils::EncodeUtf8Strict(*field, narrow)) Fail("A rule field that is not text");
    // A product named by the rule's own patterns, its version the rule's prefix and more: the
    // rule matches it whatever the patterns hold.
    CAvProduct product;
    product.m_vendorNames = rule.m_vendorNames;
    product.m_productNames = rule.m_productNames;
    product.m_version = rule.m_version + L".1";
    products.push_back(product);
    // The same with half a surrogate pair after each name: a name that cannot be narrowed
    // strictly must match all the same.
    for (std::wstring& name : product.m_vendorNames) name += static_cast<wchar_t>(0xD83D);
    for (std::wstring& name : product.m_productNames) name += static_cast<wchar_t>(0xDE00);
    products.push_back(product);
    // The rule's names with blanks between their characters: blanks are dropped on the names'
    // side as on the rule's.
    size_t next = rules.size();
    product.m_vendorNames = {WithBlanks(rule.m_vendorNames[0], next)};
    product.m_productNames = {WithBlanks(rule.m_productNames[0], next)};
    products.push_back(product);
  }
  // A version a rule names and the table files under a row: that row's range meets the rule's
  // version, so a rule naming the row's product guards its function. The versions tried are
  // each rule's own, with a part after it, and with its last number run on past 32 bits, and
  // every other rule's (so the input reaches any number, 4 against 4294967301 say); the first
  // rules only, to bound the pairs.
  static std::vector<PXVersionUninstall> rows = [] {
    std::vector<PXVersionUninstall> all;
    for (size_t i = 0; i < kUninstallRowCount; ++i)
      all.emplace_back(kUninstallRows[i].bottomVersion, kUninstallRows[i].topVersion, nullptr, L"");
    return all;
  }();
  const size_t paired = std::min<size_t>(rules.size(), 16);
  std::vector<std::wstring> versions;
  for (size_t i = 0; i < paired; ++i)
    for (const wchar_t* after : {L"", L".1", L"99999999999"}) versions.push_back(rules[i].m_version + after);
  for (size_t i = 0; i < paired; ++i) {
    for (const std::wstring& version : versions) {
      if (!CGeneralUtils::IsVersionNamedByRule(rules[i].m_version, version)) continue;
      for (PXVersionUninstall& row : rows)
        if (row.boundsContain(version) && !row.boundsMeetRule(rules[i].m_version))
          Fail("A rule names a version a row holds, but the row's range does not meet the rule");
    }
  }
  if (valid) {
    CGeneralUtils::IsExcluded(rules, products);
    for (const CAvProduct& product : products)
      if (!product.m_isExcluded) Fail("A rule does not match the product named after it");
  }
  // The same list with its spaces typed as other blanks reads as the same rules.
  if (content.find(' ') != std::string::npos) {
    const std::string typedContent = SpacesAsBlanks(content);
    fuzzsupport::TempFile typed(reinterpret_cast<const uint8_t*>(typedContent.data()), typedContent.size(), ".txt");
    if (typed.ok()) {
      std::vector<CAvProduct> typedRules;
      if (CPelux_Local_Q6().GetExclusionList(typed.path(), typedRules) != valid)
        Fail("Spaces typed as other blanks change a list's verdict");
      if (typedRules.size() != rules.size()) Fail("Spaces typed as other blanks change a list's rules");
      for (size_t i = 0; i < rules.size(); ++i)
        if (CGeneralUtils::RuleText(typedRules[i]) != CGeneralUtils::RuleText(rules[i]))
          Fail("Spaces typed as other blanks change a list's rules");
    }
  }
  // One front for the whole run: it starts (or fails to start) the framework once.
  static PurgonaUnistall* front = new PurgonaUnistall();
  std::vector<CAvProduct> frontRules;
  const bool frontValid = front->GetExclusionList(file.path(), frontRules);
  if (frontValid != valid) Fail("The two fronts give a list different verdicts");
  if (frontRules.size() != rules.size()) Fail("The two fronts read different rules");
  for (size_t i = 0; i < rules.size(); ++i)
    if (CGeneralUtils::RuleText(frontRules[i]) != CGeneralUtils::RuleText(rules[i]))
      Fail("The two fronts read different rules");
  fuzzsupport::EndInput();
  return 0;
}
