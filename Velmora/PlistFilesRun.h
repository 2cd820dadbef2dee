// Property-list files read at most once a run: what each file gave, kept until the run ends.
#pragma once

#include <string>

#include "CoreFoundation.h"
#include "FileUtils.h"

// A run lasts from Pelux_Init to Pelux_Deinit. Within it every property-list file the readers
// take (a bundle's Info.plist, a preference pane's, a product's preferences) is read and parsed
// once, whatever it gave: a file is known by what its opened descriptor names (device, inode,
// size and change time), so a second lookup, another path to it or a hard link of it costs an
// open and an fstat, not a read. A user can plant any number of names for one file of the
// largest size a property list may have, and root looks bundles up many times a run.
// Thread-safe; outside a run every call reads the file.
class CPlistFilesRun {
 public:
  // What one file gave.
  struct Read {
    // 0 when the file was read; else why not, as CFileUtils::ReadRegularFile says it (ELOOP for
    // a link not followed, EINVAL for no regular file, EFBIG over the cap).
    int error = 0;
    // The property list (a reference of the caller's, null when the file held none).
    CFPropertyListRef list = nullptr;
    // Why the file cannot be taken, in CFileUtils::ReadFailure's words or kNotAPropertyList;
    // empty when it can be and when nothing stands at the name.
    std::string failure;
  };

  // Reads the property list `name` of the open folder `folder` (AT_FDCWD and a path for a path)
  // as a regular file of at most CFileUtils::kMaxPropertyListSize bytes, a link at the name
  // followed only with LinkPolicy::FollowLast.
  static Read ReadAt(int folder, const std::string& name, LinkPolicy links);

  // Forgets what the run read of the file at `path`, which the library has just written: a
  // file system whose times are coarse may leave a rewrite of the same size with the times it had.
  static void Forget(const std::string& path);

  static void BeginRun();
  // Forgets every file read in the run.
  static void EndRun();

  // How many times a file's bytes were read and parsed since the process began, in or outside a
  // run; what lets a test see that the run read one file once.
  static unsigned long long FilesRead();
};
