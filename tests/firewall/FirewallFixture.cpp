#include "FirewallFixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "FirewallStaticMap.h"
#include "Sandbox.h"
#include "TestHelpers.h"

namespace fwtest {

namespace {

const char kLog[] = "/tmp/fixture-firewall.log";
const char kIpfwState[] = "/var/db/fixture-ipfw";
const char kSysctlState[] = "/var/db/fixture-sysctl";

// Every call is logged before anything else, so that a run that should not have happened shows.
// The rules are kept with plain numbers; the listing pads them.
const char kIpfwScript[] = R"SH(state=/var/db/fixture-ipfw
rules=$state/rules
[ -n "$FIXTURE_UNLOGGED" ] || echo "ipfw $*" >> /tmp/fixture-firewall.log
if [ -e "$state/fail" ]; then
  case "$*" in "$(cat "$state/fail")"*) rm -f "$state/fail"; exit 1 ;; esac
fi
touch "$rules"
case "$1" in
list)
  { cat "$rules"; echo "65535 allow ip from any to any"; } | sort -s -n -k1,1 |
    while read -r number words; do printf '%05d %s\n' "$number" "$words"; done ;;
add)
  shift
  case "$1" in
    [0-9]*) number=$(($1 + 0)); shift ;;
    *) number=$(awk '$1 + 0 < 65535 && $1 + 0 > n { n = $1 + 0 }
                     END { print n + 100 }' "$rules") ;;
  esac
  echo "$number $*" >> "$rules" ;;
delete)
  number=$(($2 + 0))
  [ "$number" -eq 65535 ] && exit 1
  awk -v n="$number" '$1 + 0 == n { found = 1 } END { exit !found }' "$rules" || exit 1
  awk -v n="$number" '$1 + 0 != n' "$rules" > "$rules.new" && mv "$rules.new" "$rules" ;;
*)
  exit 64 ;;
esac)SH";

const char kSysctlScript[] = R"SH(state=/var/db/fixture-sysctl
echo "sysctl $*" >> /tmp/fixture-firewall.log
if [ -e "$state.fail" ]; then rm -f "$state.fail"; exit 1; fi
case "$1" in
net.inet.ip.fw.enable)
  printf 'net.inet.ip.fw.enable: %s\n' "$(cat "$state")" ;;
-w)
  echo "${2#net.inet.ip.fw.enable=}" > "$state" ;;
*)
  echo "sysctl: unknown oid '$1'" >&2; exit 1 ;;
esac)SH";

std::vector<std::string> FileLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

bool RunWithFirewallFramework(const std::function<void()>& body) {
  return testsupport::RunWithFramework(FIREWALL_TABLES_DIR, Pelux_InitStaticFirewall, body);
}

int Invoke(int productId, int methodId, typeProperty& output, typeProperty* input) {
  return testsupport::InvokeMethod(productId, kFirewall, methodId, output, input, L"0");
}

int CallDirect(ImplementationFunction function, int productId, int methodId, typeProperty& output,
               typeProperty* input) {
  return testsupport::CallWithIds(function, productId, kFirewall, methodId, output, input, L"0");
}

void InstallFakeTools() {
  testsupport::FakeCommand("/sbin/ipfw", kIpfwScript);
  testsupport::FakeCommand("/usr/sbin/sysctl", kSysctlScript);
  testsupport::FakeCommand("/usr/libexec/FirewallTool",
                           "echo FirewallTool >> /tmp/fixture-firewall.log");
  testsupport::MakeDirs(kIpfwState);
  SetIpfwRules({});
  testsupport::WriteFile(kSysctlState, "0\n");
  ClearToolLog();
}

void SetIpfwRules(const std::vector<std::string>& rules) {
  std::string text;
  for (const std::string& rule : rules) text += rule + "\n";
  testsupport::WriteFile(std::string(kIpfwState) + "/rules", text);
}

std::vector<std::string> ListedIpfwRules() {
  // The test's own look at the rules stays out of the log.
  FILE* listing = ::popen("FIXTURE_UNLOGGED=1 /sbin/ipfw list", "r");
  std::vector<std::string> lines;
  if (listing == nullptr) return lines;
  char buffer[512];
  while (std::fgets(buffer, sizeof(buffer), listing) != nullptr) {
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(line);
  }
  EXPECT_EQ(0, ::pclose(listing));
  return lines;
}

void FailNextIpfwCall(const std::string& prefix) {
  testsupport::WriteFile(std::string(kIpfwState) + "/fail", prefix);
}

void FailNextSysctlCall() { testsupport::WriteFile(std::string(kSysctlState) + ".fail", ""); }

std::string SysctlSwitch() {
  const std::vector<std::string> lines = FileLines(kSysctlState);
  return lines.empty() ? std::string() : lines.front();
}

std::vector<std::string> ToolLog() { return FileLines(kLog); }

void ClearToolLog() { testsupport::WriteFile(kLog, "", 0666); }

std::vector<std::string> ToolCalls(const std::string& tool) {
  std::vector<std::string> calls;
  for (const std::string& line : ToolLog()) {
    if (line == tool) {
      calls.push_back("");
    } else if (line.compare(0, tool.size() + 1, tool + " ") == 0) {
      calls.push_back(line.substr(tool.size() + 1));
    }
  }
  return calls;
}

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

void ExpectStatesOfLists(const std::string& path, int productId, int methodId,
                         const std::vector<ListCase>& cases) {
  for (const ListCase& c : cases) {
    WritePlist(path, "<dict>" + c.dict + "</dict>");
    typeProperty output;
    EXPECT_EQ(c.rc, Invoke(productId, methodId, output)) << c.dict;
    EXPECT_EQ(c.state, Int(output)) << c.dict;
  }
}

typeProperty PortInput(const std::wstring& address, int protocol, int port) {
  typeProperty input;
  input.addMapVal(std::wstring(L"IP"), address);
  input.addMapVal(std::wstring(L"Protocol"), protocol);
  input.addMapVal(std::wstring(L"Port"), port);
  return input;
}

}  // namespace fwtest
