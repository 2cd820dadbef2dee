// Shared pieces of the firewall tests: a framework started inside the sandbox on the firewall
// test tables (tables/tables_mac.xml) with the firewall functions registered, the calls through
// the dispatcher and directly, and the fake system tools.
//
// The fake ipfw keeps its rules in a file, so that a test can list, add and delete rules the way
// the kernel would: "list" prints them sorted by number (five digits, a blank, the rule words)
// with the default rule "65535 allow ip from any to any" last; "add [N] words" appends a rule,
// one without a number getting the highest number below 65535 plus 100; "delete N" removes every
// rule of N and fails with status 1 when N has none or is 65535. The fake sysctl keeps the ipfw
// switch in a file; the fake FirewallTool only records that it ran. Each fake writes one line per
// call ("ipfw <args>", "sysctl <args>", "FirewallTool") to a log in /tmp that everybody may
// write, so that a run by a user who must not run anything would leave its trace too. grep is
// the machine's own.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Pelux.h"
#include "ProductFixtures.h"
#include "Property.h"

namespace fwtest {

// Property lists, running processes and the readers of text, integer and list outputs.
using testsupport::FixtureProcess;
using testsupport::Int;
using testsupport::Text;
using testsupport::Texts;
using testsupport::WritePlist;

// The firewall interface of the test tables and its methods.
const int kFirewall = 1;
enum Method {
  kGetProductVersion = 1,
  kGetModuleVersion = 2,
  kIsFirewallEnabled = 3,
  kSetFirewallState = 4,
  kGetFirewallPolicy = 5,
  kAllowBlockPort = 6
};

// ---- the framework ----

// Inside the sandbox: /Applications made, the data-file folder set to the firewall test tables,
// Pelux_Init and Pelux_InitStaticFirewall. Runs `body` between that and Pelux_Deinit.
bool RunWithFirewallFramework(const std::function<void()>& body);
// Pelux_InvokeMethod on the firewall interface; `output` is replaced by the call's output.
int Invoke(int productId, int methodId, typeProperty& output, typeProperty* input = nullptr);
// Calls an implementation function directly with the ids of a product and method of the test
// tables (so that table parameters are found) and a fresh output.
int CallDirect(ImplementationFunction function, int productId, int methodId, typeProperty& output,
               typeProperty* input = nullptr);
// CallBare: every id 0, no version and a fresh output.
using testsupport::CallBare;

// ---- the fake tools ----

// Lays out the fake ipfw (no rules but the default one), sysctl (switch off) and FirewallTool,
// and an empty log.
void InstallFakeTools();
// Replaces the ipfw rules by these lines ("<number> <words>", any number of digits; the default
// rule is listed by the fake itself).
void SetIpfwRules(const std::vector<std::string>& rules);
// The rules as the fake lists them, the default rule included.
std::vector<std::string> ListedIpfwRules();
// The next call of the fake ipfw whose arguments begin with `prefix` (any call when it is
// empty) ends with status 1 and changes nothing; so does the next call of the fake sysctl.
void FailNextIpfwCall(const std::string& prefix = "");
void FailNextSysctlCall();
// The switch as the fake sysctl holds it ("0" or "1").
std::string SysctlSwitch();
// The lines of the log, and emptying it.
std::vector<std::string> ToolLog();
void ClearToolLog();
// Only the log lines of one tool ("ipfw", "sysctl", "FirewallTool"), without the tool's name.
std::vector<std::string> ToolCalls(const std::string& tool);

std::wstring Wide(const std::string& text);

// One property list and what a state function answers for it: the result code and the int it
// writes (-999 when it writes nothing).
struct ListCase {
  std::string dict;  // the dictionary's inner XML
  int rc;
  int state;
};
// Writes each case's dictionary as the property list at `path` and checks what the method of the
// product answers through the dispatcher.
void ExpectStatesOfLists(const std::string& path, int productId, int methodId,
                         const std::vector<ListCase>& cases);

// An input map holding "IP", "Protocol" and "Port".
typeProperty PortInput(const std::wstring& address, int protocol, int port);

}  // namespace fwtest
