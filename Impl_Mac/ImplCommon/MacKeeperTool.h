// MacKeeper's command line, shared by the modules that ask it (antivirus, antiphishing): the
// application is found in the bundle map by its identifier "com.zeobit.MacKeeper" and its
// executable inside the bundle is run with "-", "--command" and the name of one command.
//
// Bundles under /Applications may belong to users. As root, the executable runs only when it
// and every folder from "/" down to it are root's or an administrator's and writable by no one
// else (IsTrustedFolderChain); otherwise the product is treated as missing and nothing runs.
#pragma once

#include <string>
#include <vector>

namespace Pelux {
namespace tools {

// The arguments that ask the command line one command.
std::vector<std::wstring> MacKeeperCommandArguments(const wchar_t* command);

// The executable of the application in the bundle map. 0 with the path; -6 with `executable`
// untouched when the application is not in the map or, as root, fails the root-only check (the
// refusal is logged). No funnel.
int FindMacKeeperExecutable(std::wstring& executable);

// Finds the executable and runs it with `arguments`; `reply` receives its standard output. 0;
// -6 as FindMacKeeperExecutable, nothing run; -1 when the run fails. `executable` is set once
// found. No funnel.
int AskMacKeeper(const std::vector<std::wstring>& arguments, std::wstring& executable,
                 std::wstring& reply);

}  // namespace tools
}  // namespace Pelux
