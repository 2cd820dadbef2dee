// The run's index of application bundles: each application folder walked once a run, every
// lookup by identifier or name answered from what that walk found.
#pragma once

#include <string>
#include <vector>

// From BeginRun to EndRun (the framework's run, Pelux_Init to Pelux_Deinit) the application
// lookups (LSFindApplicationForInfo, LSGetApplicationForURL) walk each application folder once
// and keep, for every "*.app" met, its path and its identifier or why it has none. What root
// does not trust is kept as walked for the rest of the run: a folder or bundle another user
// can change is never walked or read again within the run, whatever its owner does to it, so
// the cost of a user's bundles is one walk of them a run, not one a lookup. What root trusts
// is looked at again on each lookup: a folder root trusts whose listing changed (its inode or
// times, or times too recent to tell) has its application folder walked again, and the
// identifier of a bundle root trusts is read again through CPlistFilesRun, so a product root
// installs or updates during a long run is seen; only root or an administrator can cause that.
// What root trusts is looked at once a lookup round (CLookupRound), not once a lookup.
// As root, the walks list entries in folders root does not trust against the run's one bound of
// them (CUntrustedWalk), shared with every other walk of the run whatever the number of
// application folders and volumes: past it no such folder is entered, no further entry of a
// listing is read, and the application folder is named once a run (BoundsToName).
// A process that is not root looks at everything again on each lookup, as outside a run.
// Outside a run every lookup walks the folders. Thread-safe.
class CApplicationIndex {
 public:
  static void BeginRun();
  // Forgets every walk of the run.
  static void EndRun();

  // Where a walk of this run (an application folder's, or another walk drawing on the run's
  // bound) stopped at the bound of entries in folders root does not trust, in words for a
  // listing ("Application folder /Users/bob/Applications walked to the bound ..."), each given
  // once a run (CUntrustedWalk::ToName).
  static std::vector<std::string> BoundsToName();

  // How many times the application folder at `folder` (as the lookups name it, as
  // "/Users/bob/Applications") was walked, and how many Info.plist files the lookups opened in
  // it, since the process began, in or outside a run: what lets a test see that a run walked a
  // user's folder once and opened each of its Info.plist files once.
  static unsigned long long Walks(const std::string& folder);
  static unsigned long long InfoFilesOpened(const std::string& folder);
};
