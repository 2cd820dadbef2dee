// Root's one bound of time a run for looking at what it does not trust: each look is made by a
// child process that the run reads from until the bound is spent and then leaves behind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// A volume a user attaches, or a file system a user mounts on a folder of theirs, may be served
// by a program of theirs that never answers: a process that asks it anything waits in the kernel,
// where no signal ends it once the request was taken (not SIGKILL either), and a process with
// such a thread cannot end. What root looks at of other owners' volumes, folders and files is
// therefore looked at by a child process (Look): it does the work and writes what it finds to a
// socket, the caller reads that while the run's time lasts, and past it the child is sent SIGKILL
// and never waited for. The child keeps none of the caller's descriptors (a run lock, a log,
// standard output): a child that cannot end holds no turn and keeps no reader of the output
// waiting. Only data crosses back, through the socket: nothing the child does after the bound
// touches the caller's memory.
// The time is one bound a run (BeginRun to EndRun; kBound), spent by the time the caller waits
// on children, whatever the number of volumes, folders or files: once it is spent, or once a
// volume did not answer, further looks at that volume (or, once spent, at anything root does not
// trust) are not made, and what each left out is named once (ToName). Outside a run each look
// has a bound of its own. Thread-safe.
class CUntrustedTime {
 public:
  static constexpr std::chrono::seconds kBound{5};

  static void BeginRun();
  // Forgets the run's volumes that did not answer and what is left to name.
  static void EndRun();

  // What the run's looks left out, each not given by an earlier call, in words for a listing and a
  // log: "The volume /Volumes/Slow did not answer within 5 s ...: left out: ...", "Left out, the
  // 5 s ... being spent: ...". Texts escaped.
  static std::vector<std::string> ToName();
  // The folder `name` of the open folder `parent`, found at `path`, for a walk in-process: opened
  // never onto another file system (CFileUtils::OpenAtOnItsFileSystem), a link at the name
  // followed only with `followLink` and on the same file system. Where one is mounted there, -1
  // (EXDEV) without asking it, and `path` is named left out once with what ToName gives (in a
  // run; outside one, not at all); a link leading onto another is -1 (EXDEV), not named.
  static int EnterFolder(int parent, const std::string& name, const std::string& path, bool followLink);
  // How many looks were started since the process began (a child each): what lets a test see
  // that a silent volume is not looked at again.
  static unsigned long long Started();

  // One look at `volume` (the volume or folder that is not asked again in the run once it did not
  // answer) for `what` (words, escaped, for what is left out when it does not): `work` runs in a
  // child process with the descriptor it writes what it finds to (and reads requests from, for a
  // look that serves them), then the child ends.
  class Look {
   public:
    // Starts the child, unless the run's time is spent or `volume` did not answer earlier in the
    // run (then Started() is false and `what` is named left out).
    // `named` is how the volume is named ("The volume /Volumes/Slow"), escaped.
    Look(const std::string& volume, const std::string& named, const std::string& what,
         const std::function<void(int out)>& work);
    // Ends the child (SIGKILL) unless it has ended, and reaps it only once it has.
    ~Look();
    Look(const Look&) = delete;
    Look& operator=(const Look&) = delete;

    bool Started() const { return m_pid > 0; }
    // Reads up to `size` bytes of what the child wrote; 0 at its end, or once the run's time is
    // spent (Answered() then false, and the volume named as one that did not answer).
    size_t Read(char* into, size_t size);
    // Reads what the child writes until its end; Answered() tells whether that came.
    std::string ReadAll();
    // Sends `bytes` to the child (a look that serves requests reads them from its descriptor);
    // false when it cannot take them now.
    bool Send(const std::string& bytes);
    // Whether the child's output ended before the run's time did (a child that ended early,
    // by a crash or a failed write, ends its output too: what it wrote says whether it is whole).
    bool Answered() const { return m_ended && !m_silent; }

   private:
    void Silent();

    std::string m_volume;
    std::string m_named;
    std::string m_what;
    pid_t m_pid = -1;
    int m_socket = -1;
    bool m_ended = false;
    bool m_silent = false;
    std::chrono::steady_clock::duration m_waited{0};  // outside a run, of the look's own bound
  };

  // Writes `bytes` whole to a look's descriptor; false when the caller stopped reading.
  static bool Write(int out, const std::string& bytes);

  // What a child writes as fields, each its length and its bytes, so that the caller takes only
  // whole ones of what came before the bound: Put appends `field` to `into`; Take takes the field
  // at `at` of `from` into `field` and moves `at` past it, false (nothing moved) when none whole
  // stands there.
  static void Put(std::string& into, const std::string& field);
  static bool Take(const std::string& from, size_t& at, std::string& field);
};
