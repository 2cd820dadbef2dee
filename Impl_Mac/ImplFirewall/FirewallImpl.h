// What every firewall implementation function shares: its shape, the policy document's Rule
// element, the root check, the ipfw rule list and the grep runs over it, and the bundle-version
// reader of the single-product functions.
//
// An implementation function is exported with C linkage under its own name, keeps no state
// between calls and starts no threads. It gets the product id, the security-interface id, the
// method id, the product version, the input (the caller's map, into which the dispatcher has
// merged the table row's defaults) and the output, and returns 0 or a negative result code,
// each failure passing the error funnel where it arises. The functions that only switch a
// firewall or add rules leave the output alone.
//
// Commands run by absolute path with an argument vector; a program that could not be started
// is a failure, never an answer. Names and values read from files other users control reach
// the policy document only escaped, so that a quote in an application's path cannot add a rule.
#pragma once

#include <string>
#include <vector>

#include "ErrorInfo.h"
#include "Pelux.h"
#include "Pelux_Defs.h"
#include "ProductTables.h"
#include "ProductTools.h"
#include "Property.h"
#include "SoftwareVersion.h"

// Declares (or, followed by a body, defines) an implementation function with C linkage.
#define PELUX_FIREWALL_IMPL(name)                                                            \
  extern "C" PELUX_API int name(                                                            \
      [[maybe_unused]] int productId, [[maybe_unused]] int securityInterfaceId,             \
      [[maybe_unused]] int methodId, [[maybe_unused]] const Pelux::CSoftwareVersion* version, \
      [[maybe_unused]] typeProperty* input, [[maybe_unused]] typeProperty* output)

namespace Pelux {
namespace firewall {

using namespace ::Pelux::tools;

// The tools the ipfw functions run.
extern const wchar_t kIpfw[];    // "/sbin/ipfw"
extern const wchar_t kSysctl[];  // "/usr/sbin/sysctl"

// ---- policy document ----

extern const wchar_t kPolicyBegin[];  // "<FWPolicy>"
extern const wchar_t kPolicyEnd[];    // "</FWPolicy>"

// One Rule element's attributes, in the order they are written.
struct PolicyRule {
  std::wstring name;
  std::wstring type;
  std::wstring value;
  std::wstring protocol;
  std::wstring allow;
};

// How a producer closes the element: " />" (built-in firewall, ipfw) or "/>" and a line feed
// (NetBarrier).
enum class RuleEnd { kBlankSlash, kSlashLineFeed };

// The Rule element, each value with "&", "<", ">", '"' and "'" escaped.
std::wstring RuleElement(const PolicyRule& rule, RuleEnd end = RuleEnd::kBlankSlash);

// ---- root ----

// 0 when the process runs as root; -32 through the funnel otherwise. Comes before any command.
int RequireRoot();

// ---- the ipfw rule list ----

// The output of "ipfw list". 0, or -1 when ipfw cannot be run or could not be started; its exit
// status is not looked at.
int ListIpfwRules(std::wstring& list);
// The non-empty lines of a text.
std::vector<std::wstring> Lines(const std::wstring& text);
// The decimal value of the text before a line's first blank (the rule number).
int RuleNumber(const std::wstring& line);
// The words of a text split on blanks, empty words dropped.
std::vector<std::wstring> Words(const std::wstring& text);

// Runs /usr/bin/grep with `args` over `text` as its standard input. 0 with `status` (0 a line
// matched, 1 none did) and, when `matched` is given, the lines written; -1 when grep could not
// be started or ended with another status (an error of its own), which must not read as
// "no line matched".
int Grep(const std::vector<std::wstring>& args, const std::wstring& text, int& status,
         std::wstring* matched = nullptr);

// ---- application bundles ----

// The text value of a tree's tagged entry without its two-character tag (empty when shorter).
std::wstring Untagged(const std::wstring& text);

// The application LaunchServices finds for `bundleId` and the "CFBundleExecutable" of its
// Info.plist. 0, or -1.
int ApplicationExecutable(const std::wstring& bundleId, std::wstring& executable);

// Appends short version + "." + bundle version of the Info.plist of the application found for
// `bundleId`; when `executable` is given, the application's "CFBundleExecutable" must be that
// name (another application registered under the identifier is not the product). 0, or -1.
int AppendBundleVersion(const wchar_t* bundleId, const wchar_t* executable, typeProperty* output);

}  // namespace firewall
}  // namespace Pelux
