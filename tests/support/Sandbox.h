// The test sandbox: runs a piece of a test in a child process inside a private mount namespace,
// over a writable overlay of "/" (changes go to a throw-away tmpfs) with chroot into it, and in a
// PID namespace of its own with its own /proc: the body sees and signals only the processes it
// started, whatever else runs on the machine (another build's tests included). Inside, a test
// lays out a Mac-shaped tree (/Applications, /Library, /Users/<name>/Library, ...) and fake
// commands at their absolute paths, then calls the library. Nothing outside the namespaces
// changes. The entering itself is sandboxcore::EnterSandbox (SandboxCore.h), which programs
// other than the tests link too.
//
// GoogleTest assertions made inside the body are printed by the child; the parent records a
// failure when the child failed, crashed, or the machine refused the namespace.
#pragma once

#include <functional>
#include <string>
#include <vector>
#include <sys/types.h>

namespace testsupport {

// Runs `body` in the sandbox and waits for it. Returns true when the child finished cleanly and
// with no failed assertion; otherwise records a GoogleTest failure in the caller and returns false.
bool RunInSandbox(const std::function<void()>& body);

// The prefix of the scratch folders this process makes in the machine's /tmp for its sandboxes
// (each is removed when its sandbox ends).
std::string SandboxScratchPrefix();

// Inside a sandbox: the entries of /tmp, less the ones that lead to the project's own source and
// build folders (shown there when the project lies under /tmp). Outside a sandbox it lists the
// machine's /tmp the same way.
std::vector<std::string> SandboxTmpEntries();

// Runs `body` in a plain child process that has given up root (uid/gid `uid`, default nobody),
// for the "not permitted" paths. Same reporting as RunInSandbox.
bool RunAsUnprivileged(const std::function<void()>& body, uid_t uid = 65534);

// Helpers for building the tree inside the sandbox (they work outside it too, on real paths).
// WriteFile creates missing parent folders; mode applies to the file.
void WriteFile(const std::string& path, const std::string& content, mode_t mode = 0644);
void MakeDirs(const std::string& path, mode_t mode = 0755);
std::string ReadFile(const std::string& path);

// A fake command: an executable /bin/sh script at `path` with `script` as its body. The body
// may record its arguments, e.g. `echo "$@" >> /tmp/calls`.
void FakeCommand(const std::string& path, const std::string& script);

// A Mac-shaped application bundle: <appPath>/Contents/Info.plist (XML) with the given bundle
// identifier and short version, and any extra raw XML key/value lines for the dictionary.
void MakeAppBundle(const std::string& appPath, const std::string& bundleId,
                   const std::string& shortVersion, const std::string& extraPlistXml = "");

// The Mac's own layout of /Applications: the group "admin" (kAdministratorsGid, as on the Mac)
// in the sandbox's group database with the user "macadmin" (kAdministratorUid) as its member,
// and /Applications owned by root and that group, mode 0775, so that an administrator may drag
// bundles into it. Call it once, before laying out bundles.
const uid_t kAdministratorUid = 502;
const gid_t kAdministratorsGid = 80;
void LayOutMacApplications();

// Inside the sandbox: adds the user `name` (uid `uid`, own group `gid`) with the home folder
// `home` to the password database, as the Mac's directory gives a user who logs in; a home root
// takes as a user's own must be given so.
void AddUser(const std::string& name, uid_t uid, gid_t gid, const std::string& home);

// A bundle as an administrator installs it by dragging it into /Applications: MakeAppBundle,
// then the bundle and everything in it the administrator's (group admin, no group write).
void MakeAdministratorsBundle(const std::string& appPath, const std::string& bundleId,
                              const std::string& shortVersion, const std::string& extraPlistXml = "");

// Gives `path` the access ACL written as `text` in the short text form ("u::rwx,u:1001:rwx,
// g::r-x,m::rwx,o::r-x"); throws when the file system refuses it.
void SetAccessAcl(const std::string& path, const std::string& text);

// Inside the sandbox: mounts an empty file system at `path` (made if missing) as the Mac mounts
// what a user attaches, nosuid; whatever is written on it then says any owner it is given.
void MountUsersVolume(const std::string& path);
// Inside a sandbox: a file system of `size` bytes (tmpfs's size option, "1M") over /tmp, for a
// temporary folder that fills up. The project's own folders under /tmp (a checkout or build
// there) are put back into it, so the programs under test and their fixtures stay reachable.
void MountSmallTmp(const std::string& size);

// Writes /System/Library/CoreServices/SystemVersion.plist with the given ProductVersion.
void SetSystemVersion(const std::string& productVersion);

}  // namespace testsupport
