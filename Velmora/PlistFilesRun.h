// Property-list files read at most once a run: what each file gave, kept until the run ends.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "CoreFoundation.h"
#include "FileUtils.h"

// A run lasts from Pelux_Init to Pelux_Deinit. Within it every property-list file the readers
// take (a bundle's Info.plist, a preference pane's, a product's preferences) is read by one of
// two rules, chosen on the descriptor opened by root's rule for what decides for it
// (CFileUtils::IsTrustedByRoot, TrustRefusal):
//  - A file root does not take (its owner neither root nor an administrator, a folder above it
//    others may write, or a user's volume) is read and parsed at most once a run, whatever it
//    gave: it is known by its device and inode, which its owner cannot move, never by its change
//    time, size or mode, which they can (a chmod or utimensat loop, a link made and removed). A
//    user can plant any number of names for one file of the largest size a property list may
//    have, and root looks bundles up many times a run; nothing such a file holds decides
//    anything (it names a bundle passed over), so its first content stands for the run.
//  - A file root takes is known by its path. It is answered from memory when its device, inode,
//    size and times are those of the read kept and its times lay more than kTimeGrain before
//    that read began: any later write gives it other times, even on the coarsest file-system
//    clock. Otherwise its bytes are read and compared with those kept, and only a change of
//    content is parsed again: a rewrite of the same size within one clock tick leaves every
//    time and size as they were. Root's rule is asked again in each lookup round (CLookupRound).
// One entry is kept per path: a file replaced at a path it was read by is dropped once no path
// read in the run leads to it, so a long run holds what its paths hold now. Files root does not
// take share one budget a run, however many users, groups and volumes put them there: a user
// who attaches sixteen volumes, or writes in sixteen folders, would otherwise buy sixteen
// budgets. Past kBudgetFiles files, kBudgetBytes bytes or kBudgetObjects values parsed (a value
// is what a list makes: 16 MiB of `<true/>` is two million of them), every further file root
// does not take is passed over (error kOverBudget, no failure of the file's own), and who can
// have put each one there (CFileUtils::PlacerOf: a user's volume, or the user, group or everyone
// who can write a folder on the way or the file) is named once (BudgetsToName). Running as
// another user than root every file is one taken: nothing the caller reads is another user's to
// move against it.
// Thread-safe; outside a run every call reads the file.
class CPlistFilesRun {
 public:
  // What one file gave.
  struct Read {
    // 0 when the file was read; else why not, as CFileUtils::ReadRegularFile says it (ELOOP for
    // a link not followed, EINVAL for no regular file, EFBIG over the cap), or kOverBudget.
    int error = 0;
    // The property list (a reference of the caller's, null when the file held none).
    CFPropertyListRef list = nullptr;
    // Why the file cannot be taken, in CFileUtils::ReadFailure's words or kNotAPropertyList;
    // empty when it can be, when nothing stands at the name and when it is over the run's budget.
    std::string failure;
  };

  // What all the files that users, groups, volumes or everyone can have put where root reads
  // them may have parsed in a run, together.
  static constexpr unsigned kBudgetFiles = 1000;
  static constexpr unsigned long long kBudgetBytes = 16ull << 20;
  static constexpr unsigned long long kBudgetObjects = 250000;
  // Read::error for a file passed over because the run's budget of files root does not take is spent.
  static const int kOverBudget;

  // Reads the property list `name` of the open folder `folder` (AT_FDCWD and a path for a path)
  // as a regular file of at most CFileUtils::kMaxPropertyListSize bytes, a link at the name
  // followed only with LinkPolicy::FollowLast.
  static Read ReadAt(int folder, const std::string& name, LinkPolicy links);

  // Forgets what the run read of the file at `path`, which the library has just written.
  static void Forget(const std::string& path);

  static void BeginRun();
  // Forgets every file read in the run, and every budget.
  static void EndRun();

  // A file root takes whose times lie within this many seconds of its last read may change
  // without changing them: the coarsest clock a volume's file system keeps.
  static constexpr long kTimeGrain = 2;

  // Who put the files passed over in this run for its budget (a user, a group, a volume or
  // everyone), each not given by an earlier call, in the words OverBudgetText gives, each once
  // a run, for a listing that names them once.
  static std::vector<std::string> BudgetsToName();
  // "Property lists of uid 1001 passed over: ...", the words a user whose file was passed over
  // for the run's budget is named in.
  static std::string OverBudgetText(uid_t user);

  // How many times a file's bytes were parsed since the process began, in or outside a run (a
  // read of root's file that found the bytes kept is not counted); what lets a test see that the
  // run read one file once.
  static unsigned long long FilesRead();
  // How many times a file's bytes were read, parsed or only compared, since the process began.
  static unsigned long long BytesReads();
  // How many files (by path or, for files root does not take, by device and inode) the run keeps.
  static size_t FilesKept();
  // What the run's files root does not take have cost its budget so far: files, bytes, values.
  struct Spent {
    unsigned files = 0;
    unsigned long long bytes = 0;
    unsigned long long objects = 0;
  };
  static Spent BudgetSpent();

  // What the run's budget and the walks' bound (CUntrustedWalk) hold: what is spent, who is over,
  // where walks stopped. A child process that looks at what root does not trust
  // (CUntrustedTime) spends its copy of them; it hands back Charges() taken before and after, and
  // ChargeSince adds what lies between to the caller's run, so that no number of volumes buys a
  // budget each. Nothing when the texts cannot be read or outside a run.
  static std::string Charges();
  static void ChargeSince(const std::string& before, const std::string& after);
};

// Entries listed in folders root does not trust (another user's, or below one): one bound a run
// that every walk of such folders draws on, the application index's and purgona's bundle
// search alike, whatever the number of application folders, volumes or start folders. A user
// can make a folder hold any number of entries, and nothing in one is ever taken for root.
// Past the bound a walk enters no such folder and reads no further entry of a listing (it does
// not count them), and names where it stopped once a run (ToName). Outside a run each walk has
// a bound of its own. Thread-safe.
class CUntrustedWalk {
 public:
  static constexpr size_t kBound = 10000;

  CUntrustedWalk();
  // How many more entries the walk may list.
  size_t Left() const;
  // Takes `entries` of what is left (no more than Left()).
  void Take(size_t entries);
  // Takes one more entry; false when none is left, and the walk is then cut (Cut()).
  bool TakeOne();
  // Whether the walk stopped at the bound: an entry was left, or a folder not entered for it.
  bool Cut() const { return m_cut; }
  void SetCut() { m_cut = true; }
  // The walk stopped at the bound; `what` names where ("Application folder /Users/bob/
  // Applications", escaped), named once a run.
  void Stopped(const std::string& what);
  // How many entries the walks listed in folders root does not trust since the process began,
  // in or outside a run: what lets a test see that the bound holds.
  static unsigned long long Listed();
  // The folders where a walk of the run stopped at the bound, not given by an earlier call, in
  // words for a listing ("Application folder /Users/bob/Applications walked to the bound ...").
  static std::vector<std::string> ToName();

 private:
  bool m_inRun;
  size_t m_own = kBound;  // outside a run
  bool m_cut = false;
};

// A round of lookups: from the first CLookupRound made on a thread to the end of the last (nested
// rounds are one), as the detection of every product of a listing. In one round root's rule and
// what root trusts (its folders' listings, its bundles' identifiers, its files) are looked at
// once, not once a lookup: a listing of n products so costs in proportion to n, not to its
// square. What root changes during a round is seen by the next. Outside any round each call is
// a round of its own.
class CLookupRound {
 public:
  CLookupRound();
  ~CLookupRound();
  CLookupRound(const CLookupRound&) = delete;
  CLookupRound& operator=(const CLookupRound&) = delete;

  // The calling thread's round: the open one's number, or outside any a number no call had.
  static unsigned long long Current();
};
