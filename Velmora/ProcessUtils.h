// Command execution and processes: running programs with their output captured, finding,
// pausing, resuming and ending other processes.
//
// No outside text ever reaches a shell here except in CreateProcessWithInputAndOutputRedirection,
// whose job is to run a whole command line. Every other run starts the program directly
// (fork/exec with an argument vector); the redirection files are opened by the code (a file
// that cannot be opened gives the exit status 1, as under a shell), an argument that begins with
// "~" is expanded to the home folder as a shell would (except in ExecuteVerbatimToText), and a
// program that cannot be started ends with the exit status 127, as under a shell. Children that
// get no input have /dev/null as standard input, and they inherit no descriptor the library
// opened. The process-status tool is always /bin/ps.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "Sync.h"

namespace Pelux {

// The argument record of the background command thread; the thread owns it and frees it.
struct inputForExecuteToSafeText {
  inputForExecuteToSafeText();

  std::wstring command;            // program to run
  std::wstring args;               // its arguments joined with single blanks
  std::vector<std::wstring> argv;  // the same arguments one by one; when empty, `args` is split
                                   // at blanks
};

// The background command thread's function: runs the record's program with the record's
// arguments (standard input, output and error output on /dev/null), waits for it, frees the
// record. Returns null.
void* ExecuteSafeToTextThread(void* record);

}  // namespace Pelux

using Pelux::inputForExecuteToSafeText;
using Pelux::ExecuteSafeToTextThread;

class CProcessUtils {
 public:
  // The process lock that serialises the locked command runs. State 0 (not created) at load;
  // when it is not created, the runs go ahead without it (the failed enter and leave are
  // recorded in the calling thread's error trail).
  static CriticalSection critSecTmp;

  // Create or destroy critSecTmp. Return 0.
  static int32_t InitCritSec();
  static int32_t DestroyCritSec();

  // Suspend the calling thread. Return 0.
  static int32_t SleepCurrentProcess(unsigned int seconds);
  static int32_t SleepCurrentProcessMicro(unsigned int microseconds);

  // A backslash before every character other than A-Z, a-z, 0-9, "/", ".", "-", "_", "=" and
  // "~". Returns 0.
  static int32_t EscapeForCommandLineForExecuteSafe(const std::wstring& text,
                                                    std::wstring& escaped);
  // A backslash before "$" and "\" only. Returns 0.
  static int32_t EscapeForCommandLine(const std::wstring& text, std::wstring& escaped);

  // Runs `command` with `args` (each one argument) under critSecTmp, standard input from
  // `inFile` (/dev/null when null or empty), standard output to `outFile` and error output to
  // `errFile` (each /dev/null when null or empty; a file is created, or emptied when it is the
  // caller's own regular file of one name, never opened through a link; an error file
  // that is the output file shares its one opening, so both streams land in the order
  // written). 0 with `exitCode` set when the program ended normally (127 when it could not be
  // started), -1 when it was ended by a signal or no child could be started (`exitCode`
  // untouched). A caller that passes `endingSignal` gets the signal that ended the program
  // there (0 when none), and a run ended by a signal then counts as run (0). No funnel.
  static int32_t ExecuteSafeToFile(const std::wstring& command,
                                   const std::vector<std::wstring>& args, int& exitCode,
                                   const std::wstring* outFile = nullptr,
                                   const std::wstring* errFile = nullptr,
                                   const std::wstring* inFile = nullptr,
                                   int* endingSignal = nullptr);
  // What a bounded run keeps to. Zero (or false) for no bound.
  struct RunLimits {
    // The run is ended once it has lasted this long.
    int timeLimitSeconds = 0;
    // The output file receives at most this many bytes; what comes after is read and dropped, so
    // the program runs on as it would (to its end or to the time limit) and no file grows past it.
    unsigned long long outputCap = 0;
    // The program starts a process group of its own. Ending the run ends the whole group, and
    // when the program ends, whatever it started that still runs in its group is ended too.
    bool ownProcessGroup = false;
    // Every process the program started is ended at the run's end, also one that left its group
    // (a new session, a double fork): each that descends from the caller by parent and was not
    // there before the run. Orphans stay in that tree only when the caller reaps them
    // (velplatform::AdoptOrphanedDescendants); the caller starts no other process meanwhile.
    bool endDescendants = false;
    // Set (non-zero) by the caller's signal handler: the run is ended as at the time limit.
    const volatile std::sig_atomic_t* stop = nullptr;
  };
  // How a bounded run went, beside its exit status.
  struct RunReport {
    bool timedOut = false;        // the time limit ended it
    bool outputCut = false;       // it wrote more than the cap
    bool stopped = false;         // `stop` was set and ended it
    unsigned straysEnded = 0;     // processes it left running (in its group, or below the caller
                                  // with `endDescendants`) that were ended
    std::vector<int> straysRunning;  // such processes that could not be ended: they still run
    int writeError = 0;           // errno of the output file's first failed write (its output lost from there)
    int startError = 0;           // errno of the exec that failed (exit status 127)
    unsigned long long outputBytes = 0;  // kept in the output file
  };
  // Runs `command` with `args` (each one argument) as ExecuteSafeToFile does, standard input on
  // /dev/null, standard output and error output through one pipe into `outFile` (created 0600, or
  // emptied when it is the caller's own regular file of one name, never through a link), within
  // `limits`. Ending means SIGTERM, up to two seconds for
  // it to take, then SIGKILL, to the program's group (`ownProcessGroup`) or to the program; what
  // it left running is then ended one process at a time the same way, in rounds, until none is
  // left or a bound of rounds is reached (what still runs then is named in the report). 0
  // with `exitCode` (127 when it could not be started, `report.startError` saying why) or
  // `*endingSignal` set, the signal's number, also for a run the time limit ended; -1 when no
  // child could be started or the output file cannot be opened (errno in `report.writeError`).
  // No funnel.
  static int32_t ExecuteSafeToFileWithin(const std::wstring& command,
                                         const std::vector<std::wstring>& args, int& exitCode,
                                         const std::wstring& outFile, const RunLimits& limits,
                                         RunReport& report, int& endingSignal);
  // ExecuteSafeToFileWithin with the output written to the open file `output`, which stays the
  // caller's: a temporary file it made, never opened again by name (CTempFile). Nothing but a
  // failed write is reported of the file.
  static int32_t ExecuteSafeToDescriptorWithin(const std::wstring& command,
                                               const std::vector<std::wstring>& args,
                                               int& exitCode, int output,
                                               const RunLimits& limits, RunReport& report,
                                               int& endingSignal);
  // ExecuteSafeToFile with standard input on /dev/null, standard output written to the open
  // file `output` and error output to `error` (each /dev/null when -1; the same descriptor for
  // both: one open file, both land in the order written), which stay the caller's, as
  // ExecuteSafeToDescriptorWithin.
  static int32_t ExecuteSafeToDescriptor(const std::wstring& command,
                                         const std::vector<std::wstring>& args, int& exitCode,
                                         int output, int error, int* endingSignal = nullptr);
  // The same with the streams exchanged as text through temporary files of the call's own.
  // Null `out` or `err`: the stream is discarded; `err == out`: both streams go to one file
  // through one opening, read once into `out`. Null `in`: no input; otherwise its text is the
  // input and `*in`
  // receives the input file's content read back afterwards. -1 (funnel where a temporary file
  // fails) when the temporary files cannot be made, written or removed. With `endingSignal` a
  // program ended by a signal counts as run: 0, its output read, `*endingSignal` the signal's
  // number (0 when it exited) and `exitCode` untouched.
  static int32_t ExecuteSafeToText(const std::wstring& command,
                                   const std::vector<std::wstring>& args, int& exitCode,
                                   std::wstring* out = nullptr, std::wstring* err = nullptr,
                                   std::wstring* in = nullptr, int* endingSignal = nullptr);
  // ExecuteSafeToText for arguments that are data (file paths): every word reaches the program
  // exactly as given, a leading "~" included. No input.
  static int32_t ExecuteVerbatimToText(const std::wstring& command,
                                       const std::vector<std::wstring>& args, int& exitCode,
                                       std::wstring* out = nullptr, std::wstring* err = nullptr);
  // Runs a whole command line with `sh -c` ("$" and "\" escaped first; only the line reaches
  // the shell), standard input from `inputFile` when it is not empty (opened by the code).
  // Non-empty `output` names a file that receives both streams through one opening; the run is
  // locked and the result is 0 for exit status 0, otherwise -10. Empty
  // `output`: both streams are captured into `output` (UTF-8), result 0 whatever the exit
  // status, -10 when the shell cannot be started. No funnel.
  static int32_t CreateProcessWithInputAndOutputRedirection(const std::wstring& commandLine,
                                                            const std::wstring& inputFile,
                                                            std::wstring& output);
  // Starts the program at the absolute path `program` with `args` (each one argument, passed
  // exactly as given) so that it outlives the call: a double fork with a new session, the
  // middle child reaped at once, so the caller never holds a child of it. Standard streams on
  // /dev/null. 0 once the program has started, -1 when it could not be started (funnel).
  static int32_t StartDetached(const std::wstring& program, const std::vector<std::wstring>& args);

  // Starts a thread that runs `command` with `args` (output discarded), sleeps `waitSeconds`,
  // then joins the thread (`waitForEnd`) or detaches it. 0; -1 (funnel) when the thread cannot
  // be started.
  static int32_t POSIX_CreateChildProcess(std::wstring command, std::vector<std::wstring> args,
                                          int waitSeconds, bool waitForEnd);

  // ---- processes ----
  // The process list is that of "ps" with the options "wwx" (the calling user's processes,
  // `currentUserOnly`) or "wwax" (all users'), one line of process id and command line per
  // process. A process matches when its command line holds the name as plain text (case
  // sensitive); command lines holding "grep" never match. With `lastComponentOnly` the name is
  // cut to the text after its last "/" that is not its final character.

  // An empty name would match every process: the calls that take a name refuse it with -3, and
  // so they do a name (after the cut) of slashes alone, which every path holds.

  // The first match: 0 with `pid` set, -10 with `pid` -1 when there is none or no list.
  static int32_t GetProcessIdByName(const std::wstring& name, int& pid, bool currentUserOnly,
                                    bool lastComponentOnly);
  // Appends every match to `pids` (not cleared). 0 (also when no list could be made).
  static int32_t GetProcessIdListByName_MAC(const std::wstring& name, std::vector<int>& pids,
                                            bool currentUserOnly, bool lastComponentOnly);
  // The first process whose command line holds `pattern`, passed through a temporary file:
  // 0, -6 when none matches, -10 when no list or no temporary file, or the read's code.
  static int32_t GetFirstProcessIdByMatchingCommand(const std::wstring& pattern, int& pid,
                                                    bool currentUserOnly);
  // The output of "ps" run with `options` split at blanks (empty when it cannot run). 0.
  static int32_t GetProcessListing_MAC(std::wstring& listing, std::string options);

  // SIGTERM, up to `timeoutMs` ms of checks every 10 ms, then SIGKILL. -3 for a pid below 2;
  // a process that no longer exists counts as success; -1 for any other failure to signal.
  // `signalSent` becomes 1 once SIGTERM was delivered.
  static int32_t TerminateProcessByProcessID_MAC(int pid, int& signalSent, int timeoutMs);
  // Ends the first process of the name, pass by pass, up to 16 passes (then -1). Never the
  // calling process, and each process at most once: one the call has signalled (still listed
  // while it ends, or as a zombie) or could not signal is passed over in later passes, so 16
  // passes end 16 processes. One that cannot be signalled makes the result -1 once no other
  // process of the name is left. Funnel.
  static int32_t TerminateAllProcessesByEXE_MAC(const std::wstring& name, int& signalSent,
                                                int timeoutMs, bool currentUserOnly);
  // ---- processes by executable ----
  // A process matches when the last component of its executable's path (/proc/<pid>/exe)
  // holds the name's last component as plain text. Its arguments never count, so a process
  // cannot pass itself off as another by what it was started with; the calling process never
  // matches. A name empty after the last-path cut, or still holding a "/" (as "/" does),
  // gives -3.

  // Appends every match to `pids` (not cleared), in process-id order. 0.
  static int32_t GetProcessIdListByExecutableName(const std::wstring& name,
                                                  std::vector<int>& pids, bool currentUserOnly);
  // TerminateAllProcessesByEXE_MAC over the processes matched by executable. Funnel.
  static int32_t TerminateAllProcessesByExecutableName(const std::wstring& name, int& signalSent,
                                                       int timeoutMs, bool currentUserOnly);

  // SIGSTOP or SIGCONT: -3 for a pid below 2, 0 also when the process no longer exists.
  static int32_t PauseProcessByProcessID_MAC(int& pid);
  static int32_t ResumeProcessByProcessID_MAC(int& pid);
  // Pause or resume every process of the name (never the calling process). Funnel.
  static int32_t PauseAllProcessesByEXE_MAC(const std::wstring& name, bool currentUserOnly);
  static int32_t ResumeAllProcessesByEXE_MAC(const std::wstring& name, bool currentUserOnly);

  // ---- this process's own signals ----
  // Installs `action` for `signal` unless the process was started ignoring it (nohup's SIGHUP,
  // SIGINT of a job a script started in the background), which then stays ignored: whoever
  // started the program asked that the signal not end it. True when the action was installed.
  static bool CatchUnlessIgnored(int signal, const struct sigaction& action);
};
