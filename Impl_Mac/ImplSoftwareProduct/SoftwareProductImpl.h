// What the software-product functions share: their shape, the table parameters of the common
// functions, and the readers of parameters, property-list values and Spotlight results that
// several of them use.
//
// An implementation function is exported with C linkage under its own name, keeps no state
// between calls and starts no threads. Texts read from parameters or other products' files never
// reach a shell: programs run by absolute path with an argument vector, and a value joined into
// a path must be a plain name (IsPlainPathPiece).
#pragma once

#include <string>
#include <vector>

#include "ErrorInfo.h"
#include "ImplementationFunction.h"
#include "Pelux.h"
#include "Pelux_Defs.h"
#include "ProductTables.h"
#include "ProductTools.h"
#include "Property.h"
#include "SoftwareVersion.h"

// Declares (or, followed by a body, defines) an implementation function with C linkage.
#define PELUX_SOFTWARE_PRODUCT_IMPL(name) PELUX_IMPLEMENTATION_FUNCTION(name)

namespace Pelux {
namespace softwareproduct {

using namespace ::Pelux::tools;

// ---- table parameters ----
extern const wchar_t kBundleVersionKey[];  // "BUNDLE_VERSION_KEY"
extern const wchar_t kIgnoreNames[];       // "IGNORE_NAMES"
extern const wchar_t kProcessName[];       // "PROCESS_NAME"
extern const wchar_t kProcessRequired[];   // "PROCESS_REQUIRED"
extern const wchar_t kProcessAny[];        // "PROCESS_ANY"
extern const wchar_t kAppName[];           // "APP_NAME"
extern const wchar_t kAppId[];             // "APP_ID"

// ---- outputs ----
extern const wchar_t kIsRunning[];       // "IsRunning"
extern const wchar_t kProductMainExe[];  // "ProductMainExe"

// A text parameter of the call's input map: 0, or the lookup's code (-4 for an input that is
// no map or a value that is no text, -6 for a missing one).
int ReadParameter(const typeProperty* input, const wchar_t* key, std::wstring& value);
// A text parameter, empty when it cannot be read.
std::wstring OptionalParameter(const typeProperty* input, const wchar_t* key);

// A path cut after its last "/", which stays ("/Applications/Ex.app" gives "/Applications/").
std::wstring FolderOf(const std::wstring& path);

// A property-list value without its two-character type tag.
std::wstring Untagged(const std::wstring& value);
// The text under `key` of a property-list tree, without its tag. 0, or the lookup's code.
int TreeText(const typeProperty& tree, const std::wstring& key, std::wstring& value);

// Every copy of the application the Spotlight parameters of `parameters` name, in Spotlight's
// order. 0; the search's code when it fails; -1 when it finds nothing.
int FindCopies(const typeProperty* parameters, std::vector<std::wstring>& paths);
// The same for a bundle identifier under the attribute "kMDItemCFBundleIdentifier".
int FindCopiesOfBundle(const wchar_t* bundleId, std::vector<std::wstring>& paths);

// Cuts the (untagged) version text a copy's Info.plist holds down to the product's version.
typedef std::wstring (*VersionCut)(const std::wstring& value);
// The versions of every copy Spotlight finds ("BUNDLE_ID", "BUNDLE_ID_KEY"), read from each
// copy's Contents/Info.plist under "BUNDLE_VERSION_KEY", untagged and cut (null `cut`: kept
// whole), each appended to
// `output`. With "IGNORE_NAMES" given, a copy whose CFBundleName is one of its items fails the
// call with -1 (the versions of the copies before it stay in `output`). 0; -1 without the
// version key or when a copy's plist lacks it; the search's or the plist reader's code.
int WriteBundleVersions(const typeProperty* input, typeProperty& output, VersionCut cut);

// Brings the application bundle at `path` to the front with the system's `open`: -1 when the
// bundle has no Contents/Info.plist, root may not start it (MayStartAsRoot) or `open` cannot be
// started, else 0 whatever it answered.
int OpenApplication(const std::wstring& path);

}  // namespace softwareproduct
}  // namespace Pelux
