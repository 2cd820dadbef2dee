// The product-tool helpers every implementation module shares: running another vendor's
// programs, the checks that decide whether root may run one, and the plain path pieces and path
// arguments handed to them.
//
// Texts read from other products' files never reach a shell: programs run by absolute path with
// an argument vector. The library runs as root on behalf of other processes, so a program that
// lies where root does not trust it is not run as root (IsTrustedFolderChain, MayRunAsRoot).
#pragma once

#include <string>
#include <vector>

namespace Pelux {
namespace tools {

// A program that could not be started ends with this status.
const int kNotStartedStatus = 127;

// True for a non-empty name without "/" and other than "." and "..": safe to join into a path.
bool IsPlainPathPiece(const std::wstring& piece);

// Runs a program by its absolute path with an argument vector; `output` receives its standard
// output and `exitCode` its exit status. 0, or -1 when it cannot be run or could not be started
// (exit status 127): a missing program is a failure, never an answer. As root, a program that
// fails MayRunAsRoot is not run (-1): another user could have put anything there. When -1 and
// `why` is given, it says why no run ended: "is not run as root: <reason>" or "could not be
// started".
int RunTool(const std::wstring& program, const std::vector<std::wstring>& args,
            std::wstring& output, int& exitCode, std::string* why = nullptr);
int RunTool(const std::wstring& program, const std::vector<std::wstring>& args,
            std::wstring& output);

// True for an executable regular file (links followed).
bool IsExecutableFile(const std::wstring& path);

// Runs an executable file with an argument vector; `output` receives its standard output. False,
// `output` left alone, when the file is no executable, fails MayRunAsRoot, the run fails or the
// program could not be started (exit status 127); any other exit status is none of the caller's
// concern.
bool RunExecutable(const std::wstring& program, const std::vector<std::wstring>& args,
                   std::wstring& output);

// The system's standard command folders, in the order they are searched. The caller's own PATH
// is not consulted: the library runs as root on behalf of other processes.
extern const wchar_t* const kCommandFolders[5];

// The first of the command folders that holds `name` as a file `usable` accepts; empty when none
// does. As root, a folder that fails IsTrustedFolderChain (e.g. a /usr/local/bin another user
// may write) is passed over.
std::wstring FindInCommandFolders(const wchar_t* name, bool (*usable)(const std::wstring& path));

// A path given to a tool as one argument, "./" put before it when it begins with one of
// `ambiguous` (by default an option's "-" and the home-folder form's "~"), so that the tool never
// reads it as anything else.
std::wstring PathArgument(const std::wstring& path, const wchar_t* ambiguous = L"-~");

// True when root trusts what stands at the absolute `path` (CFileUtils::IsTrustedByRoot: the
// entry, a regular file or a folder and never a link, and every folder from "/" down to it
// belong to root or an administrator and are writable by no one else; a sticky folder above,
// as /tmp, may be writable by others). A path with "." or ".." components is refused. When
// false and `why` is given, it names the component refused and the reason.
bool IsTrustedFolderChain(const std::string& path, std::string* why = nullptr);
bool IsTrustedFolderChain(const std::wstring& path);

// True when the calling process may run the program at `path`: always when it is not root,
// otherwise only when IsTrustedFolderChain passes for it, so that a tool an administrator
// installed runs and another user's never does. A refusal is logged with its reason, and given
// in `why` when asked for.
bool MayRunAsRoot(const std::wstring& path, std::string* why = nullptr);

// True when the calling process may start the application bundle at `bundle` (hand it to
// `open`): always when it is not root, otherwise only when root trusts the bundle and every
// folder above it (IsTrustedFolderChain) and everything the bundle holds
// (CFileUtils::IsTrustedBundleTree): the system starts whatever the bundle holds, and root does
// not start what another user could change. A refusal heads the calling thread's error trail
// (and so the log), naming the bundle and the first path that failed and why; the caller fails.
bool MayStartAsRoot(const std::wstring& bundle);

}  // namespace tools
}  // namespace Pelux
