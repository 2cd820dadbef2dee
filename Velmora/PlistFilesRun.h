// Property-list files read at most once a run: what each file gave, kept until the run ends.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "CoreFoundation.h"
#include "FileUtils.h"

// A run lasts from Pelux_Init to Pelux_Deinit. Within it every property-list file the readers
// take (a bundle's Info.plist, a preference pane's, a product's preferences) is read by one of
// two rules, chosen on the descriptor opened by root's rule for what decides for it
// (CFileUtils::IsTrustedByRoot, TrustRefusal):
//  - A file root does not take (its owner neither root nor an administrator, or a folder above it
//    others may write) is read and parsed at most once a run, whatever it gave: it is known by
//    its device and inode, which its owner cannot move, never by its change time, size or mode,
//    which they can (a chmod or utimensat loop, a link made and removed). A user can plant any
//    number of names for one file of the largest size a property list may have, and root looks
//    bundles up many times a run; nothing such a file holds decides anything (it names a bundle
//    passed over), so its first content stands for the run.
//  - A file root takes is read again at every call and its bytes compared with those kept: only a
//    change of content is parsed again. A rewrite of the same size within one tick of a coarse
//    file-system clock leaves every time and size as it was, and root's own files are few and
//    small.
// One entry is kept per file: a later read replaces it. Files root does not take cost their
// owner's budget: past kBudgetFiles files or kBudgetBytes bytes parsed in a run, that owner's
// further files are passed over (error kOverBudget, no failure of the file's own), and the owner
// is named once (OwnersToName). Running as another user than root every file is one taken:
// nothing the caller reads is another user's to move against it.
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
    // empty when it can be, when nothing stands at the name and when its owner is over budget.
    std::string failure;
  };

  // What one owner who is neither root nor an administrator may have parsed in a run.
  static constexpr unsigned kBudgetFiles = 1000;
  static constexpr unsigned long long kBudgetBytes = 16ull << 20;
  // Read::error for a file passed over because its owner is over budget.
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

  // The owners whose files were passed over for their budget in this run and not given by an
  // earlier call: each is given once a run, for a listing that names them once.
  static std::vector<uid_t> OwnersToName();
  // "Property lists of uid 1001 passed over: ...", the words an owner over budget is named in.
  static std::string OverBudgetText(uid_t owner);

  // How many times a file's bytes were parsed since the process began, in or outside a run (a
  // read of root's file that found the bytes kept is not counted); what lets a test see that the
  // run read one file once.
  static unsigned long long FilesRead();
};
