// The sandbox's namespaces and mounts, with no test framework in them, for the test programs and
// for any other program that wants to lay out a Mac-shaped machine and run programs in it.
//
// Inside: a private mount namespace over a writable overlay of "/" (changes go to a throw-away
// tmpfs), the machine's /dev and /sys, a fresh /tmp, the folders the caller asks to see, a PID
// namespace of its own with its own /proc (a process inside sees and can signal only the
// processes started inside), and chroot into the overlay. Nothing outside changes.
#pragma once

#include <string>
#include <vector>

namespace sandboxcore {

// Exit codes with which the processes of a sandbox leave, besides the inner process's own.
constexpr int kSandboxRefused = 90;      // the machine refused a namespace or a mount
constexpr int kSandboxNotCleaned = 92;   // the scratch folder could not be removed
constexpr int kSandboxSignalBase = 128;  // + N: the inner process died of signal N

// Enters a fresh sandbox. Returns true in a new process inside it, which goes on with the
// caller's code: pid 2 of the new PID namespace, whose pid 1 only reaps the orphans and, once
// the inner process has ended, takes every process left inside down with it.
//
// The calling process never returns from an entry that got that far: it stays outside, waits
// for the inner process, removes the scratch folder and leaves (_exit) with the inner process's
// exit code, kSandboxSignalBase + N when a signal ended it, or kSandboxRefused when the machine
// refused the sandbox (message on stderr). Returns false, with a message on stderr and nothing
// left behind, only when the scratch folder or the first child cannot be made.
//
// `scratchPrefix`: the start of the scratch folder's path (a mount point in the machine's /tmp,
// e.g. "/tmp/tool-sandbox."; mkdtemp completes it). `shownFolders`: absolute paths of folders
// the sandbox shows as they are, under a writable layer of their own (for folders that the
// overlay of "/" misses: on another mount, or under /tmp); missing ones are skipped.
bool EnterSandbox(const std::string& scratchPrefix, const std::vector<std::string>& shownFolders);

}  // namespace sandboxcore
