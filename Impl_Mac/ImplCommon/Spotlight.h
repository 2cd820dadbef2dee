// The one Spotlight finder of the system: the folders of every application whose bundle attribute
// has a given value, as the Spotlight query tool lists them. The antivirus and software-product
// modules export their own helper names over it.
//
// The query tool gets one argument, the query, and no shell ever sees it; the two values that
// make the query are held to characters that cannot turn it into another query ("||", quotes,
// blanks and parentheses are refused).
#pragma once

#include <string>
#include <vector>

#include "Property.h"

namespace Pelux {
namespace tools {

// The query tool, by its absolute path. Spotlight has no stand-in here: without the tool the
// finder fails, as it does on a Mac whose index is switched off.
extern const wchar_t kSpotlightTool[];      // "/usr/bin/mdfind"
// Keys of the finder's parameter map.
extern const wchar_t kSpotlightBundleId[];  // "BUNDLE_ID": the value looked for
extern const wchar_t kSpotlightBundleIdKey[];  // "BUNDLE_ID_KEY": the attribute behind "kMDItem"

// Replaces `paths` with the lines the query "kMDItem<BUNDLE_ID_KEY> == <BUNDLE_ID>" prints, in
// the tool's order, empty lines dropped; both values are texts of the map `parameters`. As root
// (effective uid 0) only the bundles root trusts are kept (CFileUtils::IsTrustedBundle, the rule
// of the other application lookups): the index lists a bundle in any folder, and another user may
// plant one with any identifier, which must neither add a product root does not have nor give a
// version or a folder. Each bundle dropped is noted as passed over, with the rule's refusal, in
// CBundleLookupRecord, as are the bundles kept, while a product's version method runs. The
// tool's standard output goes into a temporary file of the call's own, removed on every path.
// 0 (also when nothing is found); -1 when a value is missing, not text or holds a character
// outside its set (BUNDLE_ID: letters, digits, ".", "_", "-", "*"; BUNDLE_ID_KEY: letters,
// digits, "_"), when the tool cannot be run or ends with a status other than 0; the codes of
// CFileUtils::GetTempFile and CFileUtils::ReadFromTextFile unchanged. `paths` is left alone on
// failure. Every result passes the error funnel.
int FindApplicationsWithSpotlight(const typeProperty& parameters,
                                  std::vector<std::wstring>& paths);

}  // namespace tools
}  // namespace Pelux
