// The uninstall scripts' extraction folders: each a fresh private folder in the temporary folder
// that records the run that made it, removed when its script has run, also when a signal ends
// the run, and removed by a later run when its maker has ended without removing it (SIGKILL).
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace scriptfolder {

// The temporary folder the extraction folders lie in, and the name each has there: the prefix
// and six letters or digits.
extern const char kTemporaryFolder[];
extern const char kNamePrefix[];
// The file in each folder that names its maker: "<process id> <start time>\n", the start time
// as velplatform::ProcessStartTime gives it.
extern const char kMakerRecord[];

// One extraction folder, made by Make and removed with what was extracted into it when the
// object goes. While it stands, a signal that ends the run (EndRunsOnSignals) removes it too.
class ExtractionFolder {
 public:
  ExtractionFolder() = default;
  ~ExtractionFolder();
  ExtractionFolder(const ExtractionFolder&) = delete;
  ExtractionFolder& operator=(const ExtractionFolder&) = delete;

  // Makes kTemporaryFolder/purgona.XXXXXX (0700, a name no one can guess) with the maker's
  // record in it; `entries` are the names extraction may make there, removed with it. False
  // with the reason in `why` ("no private folder in /tmp: <reason>", "<folder> cannot be
  // opened: ...", "<folder>: the record of its maker cannot be written: ...").
  bool Make(const std::vector<std::string>& entries, std::string& why);
  const std::string& Path() const { return m_path; }
  int Descriptor() const { return m_descriptor; }

 private:
  std::string m_path;
  std::string m_name;
  int m_parent = -1;  // the temporary folder
  int m_descriptor = -1;
  std::vector<std::string> m_entries;
};

// For a program (purgona): SIGINT, SIGTERM, SIGHUP and SIGQUIT, each unless the program was
// started ignoring it, end the run cleanly: the uninstall script running (its process group,
// ScriptStarted) is sent the same signal and waited for, the extraction folder standing is
// removed, and the program ends by the signal. The handler does only what may be done in one.
void EndRunsOnSignals();

// Holds back the signals above in the calling thread until the object goes: for the steps that
// start a script or change what the handler would remove.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  // In a child forked while they were held, before it starts a program: the signals' handlers
  // undone (the child must not remove the folder) and the mask the parent had put back.
  void InChild() const;

 private:
  sigset_t m_before;
};

// The uninstall script's process from the moment it is started (with the signals held, so that
// none comes between the start and this) until it has been waited for. Where the signals end
// the run, the script is made the leader of a process group of its own (here and by InChild).
void ScriptStarted(pid_t process);
void ScriptEnded();

// Removes the extraction folders that earlier runs left in the temporary folder: each a folder
// (never a link) of the caller's (root's for root), mode 0700, of the name's pattern, whose
// record names a maker that no longer runs (a process of that id started at another time is
// not its maker). Another user's folder, a link, a folder without a readable record and one
// whose maker runs are left alone. Removed by descriptors, taking no link inside. The paths
// removed.
std::vector<std::string> RemoveLeftFolders();

}  // namespace scriptfolder
