// Stand-in for the application registry: bundle lookup over the application folders and the
// default URL-scheme handlers of the user's preferences.
#include "LaunchServices.h"
#include "LaunchServicesIndex.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "CFHeld.h"
#include "FileUtils.h"
#include "PlistFilesRun.h"
#include "StringUtils.h"
#include "UntrustedTime.h"
#include "UserDomain.h"

namespace {

// Bundles are looked for down to this many levels below an application folder.
const int kScanDepth = 4;

const char kHandlersFile[] =
    "/Library/Preferences/com.apple.LaunchServices/com.apple.launchservices.secure.plist";

// The UTF-8 text of a string; false for a null reference or a text that cannot be converted.
bool Utf8Of(CFTypeRef value, std::string& out) {
  if (value == nullptr || CFGetTypeID(value) != CFStringGetTypeID()) return false;
  CFStringRef str = static_cast<CFStringRef>(value);
  CFIndex length = CFStringGetLength(str);
  CFIndex needed = 0;
  if (CFStringGetBytes(str, CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false, nullptr, 0, &needed) != length)
    return false;
  std::vector<UInt8> bytes((size_t)needed + 1);
  CFStringGetBytes(str, CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false, bytes.data(), needed, &needed);
  out.assign(reinterpret_cast<const char*>(bytes.data()), (size_t)needed);
  return true;
}

bool EqualFolded(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
    if (x >= 'A' && x <= 'Z') x = (unsigned char)(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = (unsigned char)(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// What a file or folder was when it was last read. A folder's listing changes only with its
// modification time (an entry added, removed or renamed over) and a file's text only with its
// own; the inode and change time catch a file or folder replaced by another one.
struct Stamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  timespec ctime{};
};

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool Before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool SameStamp(const Stamp& a, const Stamp& b) {
  return a.dev == b.dev && a.ino == b.ino && a.size == b.size && SameTime(a.mtime, b.mtime) &&
         SameTime(a.ctime, b.ctime);
}

// File times are this coarse on the coarsest file system a volume may hold (two seconds): a
// change within that window after a read could leave the times as they were.
const time_t kTimeGrain = 2;

// The stamp of a file or folder from its status. `settled` tells whether the stamp may stand
// for what is read now: only a file or folder whose times lie more than the grain in the past
// is remembered, so any later change gives it other times.
Stamp StampOf(const struct stat& st, bool& settled) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  now.tv_sec -= kTimeGrain;
  Stamp stamp;
  stamp.dev = st.st_dev;
  stamp.ino = st.st_ino;
  stamp.size = st.st_size;
  stamp.mtime = st.st_mtim;
  stamp.ctime = st.st_ctim;
  settled = Before(st.st_mtim, now) && Before(st.st_ctim, now);
  return stamp;
}

// The folder `name` of the open folder `folder` (found at `path`), opened never through a link
// nor onto another file system; -1 when there is none. Root walks folders other users own: a link
// there could lead anywhere, and a user may mount on a folder of theirs (a bundle they installed
// in /Applications) a file system whose server never answers. Such a folder is named left out
// (CUntrustedTime::EnterFolder); a disk an administrator mounted in an application folder is too.
int OpenFolderAt(int folder, const std::string& name, const std::string& path) {
  return CUntrustedTime::EnterFolder(folder, name, path, false);
}

// Whether the entry `name` of the open folder `folder` is a folder, or where something is
// mounted (then entering it names it): told without asking a file system mounted there, which
// a stat of the name would.
bool FolderOrMountAt(int folder, const char* name) {
  struct stat st;
  const int error = CFileUtils::StatAtOnItsFileSystem(folder, name, st);
  return error == EXDEV || (error == 0 && S_ISDIR(st.st_mode));
}

// One entry of a folder listing: its name and whether it is a folder itself (not a link).
struct Entry {
  std::string name;
  bool folder = false;
};

// One "*.app" entry a walk of an application folder met: any kind of entry, for a lookup by
// name takes the name alone.
struct Bundle {
  std::string path;
  std::string folder;  // the folder it lies in
  std::string name;
  // Its identifier, or (the path of `unread` set) why none could be read; read only by a walk
  // for a lookup by identifier or in a run.
  std::string id;
  PassedOverBundle unread;
  // Whether it is looked at again on each lookup of a run: root trusts it and every folder
  // above, or the process is not root.
  bool again = false;
  // One not looked at again, as root judged it the first time a lookup offered it: why root
  // does not trust it, or (judged, no refusal) that it does. A user who gives thousands of
  // bundles the identifier of a product so costs root one judgement of each a run.
  bool judged = false;
  std::string refusal;
};

// A folder a walk listed that is looked at again on each lookup of a run, with what it was.
struct Watched {
  std::string path;
  bool top = false;  // the application folder itself, opened as named (root's link there taken)
  Stamp stamp;       // all zero: nothing stood there
};

// What one walk of an application folder found.
struct Walk {
  std::vector<Bundle> bundles;  // in the order bundles are taken (BundleComesFirst)
  std::vector<Watched> watched;
  // A watched folder's times were too recent for a later change to give it other times.
  bool unsettled = false;
  // The walk stopped at the run's bound of entries in folders root does not trust
  // (CUntrustedWalk).
  bool cut = false;
  // The lookup round that last found what the walk watched as walked (CLookupRound).
  unsigned long long round = 0;
};

// The folder listings the searches read, remembered for the whole process: every lookup would
// otherwise list the same folders again, so a listing of many products cost in the square of
// their number. Each is used only while its stamp is unchanged, checked again on every use. Within a run
// the application folders' walks are kept as well (CApplicationIndex).
struct Remembered {
  std::mutex lock;
  std::map<std::string, std::pair<Stamp, std::vector<Entry>>> listings;
  // The run's index: each application folder's walk, by its path (CApplicationIndex).
  bool running = false;
  std::map<std::string, Walk> walks;
  // Walks made and Info.plist files opened, by application folder, since the process began.
  std::map<std::string, std::pair<unsigned long long, unsigned long long>> counts;
};

Remembered& Memory() {
  static Remembered* memory = new Remembered;  // never destroyed: lookups may run at exit
  return *memory;
}

// The entries of the open folder `folder` (found at `path`) in the order the system lists
// them, at most `limit` of them: past it the listing is read no further (a user's folder may
// hold millions), `cut` is set when an entry was left, and the listing is not remembered. False
// when it cannot be listed. Holds Memory().lock.
bool ListFolder(int folder, const std::string& path, std::vector<Entry>& entries, size_t limit = SIZE_MAX,
                bool* cut = nullptr) {
  struct stat st;
  if (fstat(folder, &st) != 0) return false;
  bool settled = false;
  const Stamp stamp = StampOf(st, settled);
  auto& listings = Memory().listings;
  auto known = listings.find(path);
  if (known != listings.end() && SameStamp(known->second.first, stamp)) {
    const std::vector<Entry>& all = known->second.second;
    entries.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(limit, all.size())));
    if (cut != nullptr && entries.size() < all.size()) *cut = true;
    return true;
  }
  const int copy = dup(folder);  // the listing's own, closed with it
  DIR* dir = copy < 0 ? nullptr : fdopendir(copy);
  if (dir == nullptr) {
    if (copy >= 0) close(copy);
    return false;
  }
  entries.clear();
  bool whole = true;
  while (struct dirent* entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    if (entries.size() >= limit) {
      whole = false;
      if (cut != nullptr) *cut = true;
      break;
    }
    Entry e;
    e.name = entry->d_name;
    e.folder = FolderOrMountAt(folder, entry->d_name);
    entries.push_back(std::move(e));
  }
  closedir(dir);
  if (settled && whole)
    listings[path] = {stamp, entries};
  else if (known != listings.end())
    listings.erase(known);
  return true;
}

// The CFBundleIdentifier of the bundle `name` of the open folder `folder` (found at `bundle`),
// or empty. The bundle, its Contents and its Info.plist are taken never through a link, the
// Info.plist a regular file only. Where its Contents or Info.plist stands but cannot be read
// as one, `unread` is set to the bundle and why: a lookup by identifier passes it over,
// whatever it looks for. `opened` counts the Info.plist files opened. Holds Memory().lock.
std::string BundleIdentifierOf(int folder, const std::string& name, const std::string& bundle,
                               PassedOverBundle& unread, unsigned long long& opened) {
  const int bundleFolder = OpenFolderAt(folder, name, bundle);
  const int contents = bundleFolder < 0 ? -1 : OpenFolderAt(bundleFolder, "Contents", bundle + "/Contents");
  const int contentsError = errno;
  struct stat st;
  // Where a file system is mounted on Contents it was named left out, and is not asked.
  if (bundleFolder >= 0 && contents < 0 && contentsError != ENOENT && contentsError != EXDEV &&
      fstatat(bundleFolder, "Contents", &st, AT_SYMLINK_NOFOLLOW) == 0)
    unread = UnreadBundle(bundle, bundle + "/Contents",
                          S_ISLNK(st.st_mode)   ? std::string("is a link")
                          : S_ISDIR(st.st_mode) ? std::string("cannot be opened: ") + strerror(contentsError)
                                                : std::string("is not a folder"),
                          true);
  if (bundleFolder >= 0) close(bundleFolder);
  if (contents < 0) return std::string();
  const std::string path = bundle + "/Contents/Info.plist";
  // Read once a run, whatever it gives: it may be one of many names a user gave one file of a
  // property list's largest size.
  ++opened;
  CPlistFilesRun::Read read = CPlistFilesRun::ReadAt(contents, "Info.plist", LinkPolicy::NoFollow);
  close(contents);
  CFHeld list(read.list);
  if (!read.failure.empty()) unread = UnreadBundle(bundle, path, read.failure, true);
  std::string id;
  if (list.ref == nullptr || CFGetTypeID(list.ref) != CFDictionaryGetTypeID() ||
      !Utf8Of(CFDictionaryGetValue(static_cast<CFDictionaryRef>(list.ref), CFSTR("CFBundleIdentifier")), id))
    id.clear();
  return id;
}

// Whether the open file or folder `descriptor` is one root trusts by itself (owner, write bits,
// ACL); what lies above is the caller's to know.
bool TrustedEntry(int descriptor) {
  struct stat st;
  return fstat(descriptor, &st) == 0 && CFileUtils::TrustRefusal(descriptor, st).empty();
}

// One walk of an application folder. A folder entered below one looked at again is looked at
// again itself only when root trusts it; below one that is not, nothing is.
struct Walker {
  bool identify = false;  // read each bundle's identifier
  bool asRoot = false;
  Walk walk;
  unsigned long long opened = 0;
  CUntrustedWalk untrusted;  // the run's bound of entries listed in folders root does not trust
  // Shown each bundle as it is met, when set: what a walk made in a child process hands back.
  std::function<void(const Bundle&)> met;

  void Watch(int folder, const std::string& path, bool top) {
    struct stat st;
    if (fstat(folder, &st) != 0) {
      walk.unsettled = true;
      return;
    }
    bool settled = false;
    Watched watched;
    watched.path = path;
    watched.top = top;
    watched.stamp = StampOf(st, settled);
    walk.watched.push_back(watched);
    if (!settled) walk.unsettled = true;
  }

  // Walks the open folder `folder` (found at `path`, `depth` below the application folder);
  // folders are entered from their parent's descriptor, never through a link. Holds
  // Memory().lock.
  void Folder(int folder, const std::string& path, int depth, bool again) {
    std::vector<Entry> entries;
    const bool bounded = asRoot && !again;
    if (!ListFolder(folder, path, entries, bounded ? untrusted.Left() : SIZE_MAX, &walk.cut)) return;
    if (bounded) untrusted.Take(entries.size());
    for (const Entry& entry : entries) {
      const std::string child = path + "/" + entry.name;
      int opened = -1;
      bool childAgain = false;
      if (entry.folder && again) {
        opened = OpenFolderAt(folder, entry.name, child);
        childAgain = opened >= 0 && (!asRoot || TrustedEntry(opened));
      }
      const bool isBundle = fnmatch("*.app", entry.name.c_str(), 0) == 0;
      if (isBundle) {
        Bundle bundle;
        bundle.path = child;
        bundle.folder = path;
        bundle.name = entry.name;
        // Root trusts the bundle whole (its Contents and Info.plist too), or its identifier is
        // another user's to change and is read once a run.
        bundle.again = childAgain && (!asRoot || CFileUtils::IsTrustedBundle(child));
        // Its Info.plist is one more entry of the bound.
        if (identify && bounded && untrusted.Left() == 0) {
          walk.cut = true;
        } else if (identify) {
          if (bounded) untrusted.Take(1);
          bundle.id = BundleIdentifierOf(folder, entry.name, child, bundle.unread, this->opened);
        }
        if (met) met(bundle);
        walk.bundles.push_back(std::move(bundle));
      }
      // Past the bound a folder root does not trust is not entered: it could hold any number.
      // Nor is a bundle in one: a bundle root never takes holds none it takes, and its listings
      // would cost root two of each of a user's thousands of bundles.
      if (depth < kScanDepth && entry.folder && !(bounded && (isBundle || untrusted.Left() == 0))) {
        if (opened < 0) opened = OpenFolderAt(folder, entry.name, child);
        if (opened >= 0) {
          if (childAgain) Watch(opened, child, false);
          Folder(opened, child, depth + 1, childAgain);
        }
      }
      if (opened >= 0) close(opened);
    }
  }

  // Walks the application folder at `path` (opened as named).
  void Top(const std::string& path) {
    const bool again = !asRoot || CFileUtils::IsTrustedByRoot(path);
    const int folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
      if (again) walk.watched.push_back({path, true, Stamp()});
      return;
    }
    if (again) Watch(folder, path, true);
    Folder(folder, path, 1, again);
    close(folder);
    if (walk.cut) untrusted.Stopped("Application folder " + CStringUtils::Escaped(path));
    std::stable_sort(walk.bundles.begin(), walk.bundles.end(),
                     [](const Bundle& a, const Bundle& b) { return BundleComesFirst(a.path, b.path); });
  }
};

// Whether root's walk of the application folder at `path` is made by a child process under the
// run's bound of time (CUntrustedTime): a volume under /Volumes is a user's to attach and to
// serve, and a process that waits on one that never answers cannot even end.
bool OnVolume(const std::string& path, bool asRoot) {
  return asRoot && !CBundleLookupRecord::VolumeOf(path).empty();
}

// One bundle as a child's walk hands it back, as fields.
std::string BundleFields(const Bundle& bundle) {
  std::string fields;
  for (const std::string* field : {&bundle.path, &bundle.folder, &bundle.name, &bundle.id, &bundle.unread.path,
                                   &bundle.unread.why})
    CUntrustedTime::Put(fields, *field);
  CUntrustedTime::Put(fields, bundle.unread.unidentified ? "1" : "0");
  return fields;
}

bool BundleOf(const std::string& fields, Bundle& bundle) {
  size_t at = 0;
  std::string unidentified;
  for (std::string* field : {&bundle.path, &bundle.folder, &bundle.name, &bundle.id, &bundle.unread.path,
                             &bundle.unread.why, &unidentified})
    if (!CUntrustedTime::Take(fields, at, *field)) return false;
  bundle.unread.unidentified = unidentified == "1";
  return at == fields.size();
}

// Root's walk of the application folder `path` on a volume, made by a child process: the
// bundles it met before the run's time was spent (each a field "B" and the bundle's fields), and
// once it is whole "E", whether it stopped at the bound of entries, the Info.plist files it
// opened, and what it spent of the run's budgets (CPlistFilesRun::ChargeSince). What root takes
// of a volume is never looked at again in the run (no bundle on one is root's), so the walk
// holds all a lookup asks of it. A volume that did not answer gives what came before, the walk
// marked stopped, and is named (CUntrustedTime::ToName).
void WalkOnVolume(Walker& walker, const std::string& path) {
  const std::string volume = CBundleLookupRecord::VolumeOf(path);
  const std::string what = "the walk of the application folder " + CStringUtils::Escaped(path);
  CUntrustedTime::Look look(volume, "The volume " + CStringUtils::Escaped(volume), what, [&walker, &path](int out) {
    const std::string before = CPlistFilesRun::Charges();
    walker.met = [out](const Bundle& bundle) {
      std::string field;
      CUntrustedTime::Put(field, "B");
      CUntrustedTime::Put(field, BundleFields(bundle));
      if (!CUntrustedTime::Write(out, field)) ::_exit(0);
    };
    walker.Top(path);
    std::string end;
    CUntrustedTime::Put(end, "E");
    CUntrustedTime::Put(end, walker.walk.cut ? "1" : "0");
    CUntrustedTime::Put(end, std::to_string(walker.opened));
    CUntrustedTime::Put(end, before);
    CUntrustedTime::Put(end, CPlistFilesRun::Charges());
    CUntrustedTime::Write(out, end);
  });
  const std::string found = look.ReadAll();
  bool whole = false;
  size_t at = 0;
  std::string kind, fields;
  while (!whole && CUntrustedTime::Take(found, at, kind)) {
    if (kind == "B" && CUntrustedTime::Take(found, at, fields)) {
      Bundle bundle;
      if (BundleOf(fields, bundle)) walker.walk.bundles.push_back(std::move(bundle));
      continue;
    }
    std::string cut, opened, before, after;
    if (kind != "E" || !CUntrustedTime::Take(found, at, cut) || !CUntrustedTime::Take(found, at, opened) ||
        !CUntrustedTime::Take(found, at, before) || !CUntrustedTime::Take(found, at, after))
      break;
    whole = true;
    walker.walk.cut = cut == "1";
    walker.opened = std::strtoull(opened.c_str(), nullptr, 10);
    CPlistFilesRun::ChargeSince(before, after);
  }
  if (!whole) walker.walk.cut = true;
  std::stable_sort(walker.walk.bundles.begin(), walker.walk.bundles.end(),
                   [](const Bundle& a, const Bundle& b) { return BundleComesFirst(a.path, b.path); });
}

// Whether nothing a walk watched has changed since.
bool StillAsWalked(const Walk& walk) {
  if (walk.unsettled) return false;
  for (const Watched& watched : walk.watched) {
    struct stat st;
    const int status = watched.top ? stat(watched.path.c_str(), &st) : lstat(watched.path.c_str(), &st);
    if (status != 0) {
      if (watched.stamp.ino != 0) return false;
      continue;
    }
    bool settled = false;
    if (!S_ISDIR(st.st_mode) || !SameStamp(watched.stamp, StampOf(st, settled))) return false;
  }
  return true;
}

// The application folder at `path` as a lookup sees it: in a run from the run's index (walked
// again only where StillAsWalked says a folder changed, a bundle looked at again read again,
// each once a lookup round), otherwise walked now into `own`, its identifiers read only when
// `identify`. Holds Memory().lock.
Walk& WalkOf(const std::string& path, bool identify, Walk& own) {
  Remembered& memory = Memory();
  auto& counts = memory.counts[path];
  const bool asRoot = geteuid() == 0;
  const unsigned long long round = CLookupRound::Current();
  auto known = memory.walks.find(path);
  if (memory.running && known != memory.walks.end() && known->second.round == round) return known->second;
  if (!memory.running || known == memory.walks.end() || !StillAsWalked(known->second)) {
    Walker walker;
    walker.identify = identify || memory.running;
    walker.asRoot = asRoot;
    if (OnVolume(path, asRoot))
      WalkOnVolume(walker, path);
    else
      walker.Top(path);
    ++counts.first;
    counts.second += walker.opened;
    if (!memory.running) {
      own = std::move(walker.walk);
      return own;
    }
    walker.walk.round = round;
    return memory.walks[path] = std::move(walker.walk);
  }
  known->second.round = round;
  // What root trusts may be changed by root during the run: its identifier is read again,
  // through the run's reader, which decides whether what it read before still stands. The walk
  // in a run reads every identifier, so the round's first lookup reads them whatever it asks.
  {
    for (Bundle& bundle : known->second.bundles) {
      if (!bundle.again) continue;
      bundle.unread = PassedOverBundle();
      bundle.id.clear();
      const int folder = open(bundle.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (folder < 0) continue;
      bundle.id = BundleIdentifierOf(folder, bundle.name, bundle.path, bundle.unread, counts.second);
      close(folder);
    }
  }
  return known->second;
}

// What an application search looks for: a bundle identifier, or else the bundle's file name.
struct Wanted {
  bool byId = false;
  std::string text;

  bool matches(const Bundle& bundle) const {
    if (!byId) return bundle.name == text;
    return !bundle.id.empty() && EqualFolded(bundle.id, text);
  }
};

std::vector<std::string> ApplicationFolders() {
  std::vector<std::string> folders{"/Applications"};
  std::string home = velplatform::UserHomeFolder();
  if (!home.empty()) folders.push_back(home + "/Applications");
  // The names only: whether one is a folder is asked of the volume mounted there, which may
  // never answer; its walk, under the run's bound of time, finds out.
  std::vector<std::string> volumes;
  if (DIR* listing = opendir("/Volumes")) {
    while (const struct dirent* entry = readdir(listing))
      if (entry->d_name[0] != '.') volumes.push_back(entry->d_name);
    closedir(listing);
  }
  std::sort(volumes.begin(), volumes.end());
  for (const std::string& v : volumes) folders.push_back("/Volumes/" + v + "/Applications");
  return folders;
}

// The bundle that stands for what is wanted: the application folders in their order, in each the
// bundles in the order BundleComesFirst gives; as root, the first root trusts, wherever it is
// met (CTrustedBundleChoice). While a product's version method runs, every folder is searched and
// what was taken and passed over is noted in CBundleLookupRecord.
OSStatus FindApplication(const Wanted& wanted, FSRef* outAppRef, CFURLRef* outAppURL) {
  const CLookupRound round;  // one lookup is one round at least
  const bool noting = CBundleLookupRecord::Recording();
  CTrustedBundleChoice choice;
  {
    std::lock_guard<std::mutex> hold(Memory().lock);
    bool done = false;
    const bool asRoot = geteuid() == 0;
    for (const std::string& folder : ApplicationFolders()) {
      Walk own;
      for (Bundle& bundle : WalkOf(folder, wanted.byId, own).bundles) {
        if (!wanted.matches(bundle)) {
          if (wanted.byId && !bundle.unread.path.empty()) choice.PassOver(bundle.unread);
          continue;
        }
        if (asRoot && !bundle.again && !bundle.judged) {
          bundle.judged = true;
          if (CFileUtils::IsTrustedBundle(bundle.path, &bundle.refusal)) bundle.refusal.clear();
        }
        if (asRoot && !bundle.again && !bundle.refusal.empty()) {
          // As CTrustedBundleChoice::Offer passes over a bundle root does not trust.
          choice.PassOver({bundle.path, "not trusted: " + bundle.refusal});
          done = !choice.Chosen().empty() && !noting;
        } else {
          done = choice.Offer(bundle.path) && !noting;
        }
        if (done) break;
      }
      if (done) break;
    }
  }
  if (noting && (!choice.Chosen().empty() || !choice.PassedOver().empty()))
    CBundleLookupRecord::Note({wanted.text, choice.Chosen(), choice.PassedOver()});
  const std::string& found = choice.Chosen();
  if (found.empty()) return kLSApplicationNotFoundErr;
  if (outAppRef != nullptr) {
    if (found.size() >= sizeof outAppRef->path) return kLSApplicationNotFoundErr;
    memcpy(outAppRef->path, found.c_str(), found.size() + 1);
  }
  if (outAppURL != nullptr) {
    CFHeld text(CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(found.data()),
                                        (CFIndex)found.size(), kCFStringEncodingUTF8, false));
    *outAppURL = text.ref == nullptr ? nullptr
                                     : CFURLCreateWithFileSystemPath(kCFAllocatorDefault, static_cast<CFStringRef>(text.ref),
                                                                     kCFURLPOSIXPathStyle, true);
    if (*outAppURL == nullptr) return kLSUnknownErr;
  }
  return noErr;
}

std::string HandlersPath() {
  std::string home = velplatform::UserHomeFolder();
  return home.empty() ? std::string() : home + kHandlersFile;
}

// The "LSHandlers" entries of the preferences (borrowed from `prefs`), or null.
CFArrayRef HandlerEntries(CFTypeRef prefs) {
  if (prefs == nullptr || CFGetTypeID(prefs) != CFDictionaryGetTypeID()) return nullptr;
  CFTypeRef handlers = CFDictionaryGetValue(static_cast<CFDictionaryRef>(prefs), CFSTR("LSHandlers"));
  if (handlers == nullptr || CFGetTypeID(handlers) != CFArrayGetTypeID()) return nullptr;
  return static_cast<CFArrayRef>(handlers);
}

// Whether a handler entry is the one of `scheme`.
bool IsEntryOf(CFTypeRef entry, const std::string& scheme) {
  if (entry == nullptr || CFGetTypeID(entry) != CFDictionaryGetTypeID()) return false;
  std::string text;
  return Utf8Of(CFDictionaryGetValue(static_cast<CFDictionaryRef>(entry), CFSTR("LSHandlerURLScheme")), text) &&
         EqualFolded(text, scheme);
}

// The handler bundle identifier of a scheme from the preferences, or null (a new reference).
CFStringRef HandlerOf(const std::string& scheme) {
  std::string path = HandlersPath();
  if (path.empty()) return nullptr;
  CFHeld prefs(velplatform::ReadPropertyListFile(path));
  CFArrayRef entries = HandlerEntries(prefs.ref);
  for (CFIndex i = 0; i < CFArrayGetCount(entries); ++i) {
    CFTypeRef entry = CFArrayGetValueAtIndex(entries, i);
    if (!IsEntryOf(entry, scheme)) continue;
    CFTypeRef id = CFDictionaryGetValue(static_cast<CFDictionaryRef>(entry), CFSTR("LSHandlerRoleAll"));
    if (id == nullptr || CFGetTypeID(id) != CFStringGetTypeID() || CFStringGetLength(static_cast<CFStringRef>(id)) == 0)
      return nullptr;
    return static_cast<CFStringRef>(CFRetain(id));
  }
  return nullptr;
}

// `dict` with `key` set to `value` (a new dictionary).
CFDictionaryRef WithValue(CFDictionaryRef dict, CFStringRef key, CFTypeRef value) {
  CFIndex count = dict == nullptr ? 0 : CFDictionaryGetCount(dict);
  std::vector<const void*> keys((size_t)count), values((size_t)count);
  if (count > 0) CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
  bool replaced = false;
  for (CFIndex i = 0; i < count; ++i) {
    if (CFEqual(keys[(size_t)i], key)) {
      values[(size_t)i] = value;
      replaced = true;
    }
  }
  if (!replaced) {
    keys.push_back(key);
    values.push_back(value);
  }
  return CFDictionaryCreate(kCFAllocatorDefault, keys.data(), values.data(), (CFIndex)keys.size(),
                            &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
}

// What LSFindApplicationForInfo is asked for: the identifier, or else the name; false when
// neither is a non-empty text.
bool WantedOf(CFStringRef bundleId, CFStringRef name, Wanted& wanted) {
  if (bundleId != nullptr) {
    wanted.byId = true;
    return Utf8Of(bundleId, wanted.text) && !wanted.text.empty();
  }
  return name != nullptr && Utf8Of(name, wanted.text) && !wanted.text.empty();
}

}  // namespace

void CApplicationIndex::BeginRun() {
  Remembered& memory = Memory();
  std::lock_guard<std::mutex> hold(memory.lock);
  memory.walks.clear();
  memory.running = true;
}

void CApplicationIndex::EndRun() {
  Remembered& memory = Memory();
  std::lock_guard<std::mutex> hold(memory.lock);
  memory.walks.clear();
  memory.running = false;
}

std::vector<std::string> CApplicationIndex::BoundsToName() { return CUntrustedWalk::ToName(); }

unsigned long long CApplicationIndex::Walks(const std::string& folder) {
  Remembered& memory = Memory();
  std::lock_guard<std::mutex> hold(memory.lock);
  const auto counted = memory.counts.find(folder);
  return counted == memory.counts.end() ? 0 : counted->second.first;
}

unsigned long long CApplicationIndex::InfoFilesOpened(const std::string& folder) {
  Remembered& memory = Memory();
  std::lock_guard<std::mutex> hold(memory.lock);
  const auto counted = memory.counts.find(folder);
  return counted == memory.counts.end() ? 0 : counted->second.second;
}

OSStatus LSFindApplicationForInfo(UInt32, CFStringRef inBundleID, CFStringRef inName, FSRef* outAppRef,
                                  CFURLRef* outAppURL) {
  Wanted wanted;
  if (!WantedOf(inBundleID, inName, wanted)) return paramErr;
  return FindApplication(wanted, outAppRef, outAppURL);
}

CFStringRef LSCopyDefaultHandlerForURLScheme(CFStringRef inURLScheme) {
  std::string scheme;
  if (!Utf8Of(inURLScheme, scheme) || scheme.empty()) return nullptr;
  return HandlerOf(scheme);
}

OSStatus LSGetApplicationForURL(CFURLRef inURL, LSRolesMask, FSRef* outAppRef, CFURLRef* outAppURL) {
  std::string text;
  if (inURL == nullptr || !Utf8Of(CFURLGetString(inURL), text)) return paramErr;
  size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0) return kLSApplicationNotFoundErr;
  CFHeld handler(HandlerOf(text.substr(0, colon)));
  Wanted wanted;
  wanted.byId = true;
  if (handler.ref == nullptr || !Utf8Of(handler.ref, wanted.text)) return kLSApplicationNotFoundErr;
  return FindApplication(wanted, outAppRef, outAppURL);
}

OSStatus LSSetDefaultHandlerForURLScheme(CFStringRef inURLScheme, CFStringRef inHandlerBundleID) {
  std::string scheme, id;
  if (!Utf8Of(inURLScheme, scheme) || scheme.empty() || !Utf8Of(inHandlerBundleID, id) || id.empty())
    return paramErr;
  std::string path = HandlersPath();
  if (path.empty()) return kLSUnknownErr;

  CFHeld prefs(velplatform::ReadPropertyListFile(path));
  struct stat st;
  if (prefs.ref == nullptr && stat(path.c_str(), &st) == 0) return kLSUnknownErr;  // unreadable: keep it
  CFDictionaryRef root = prefs.ref != nullptr && CFGetTypeID(prefs.ref) == CFDictionaryGetTypeID()
                             ? static_cast<CFDictionaryRef>(prefs.ref)
                             : nullptr;
  if (prefs.ref != nullptr && root == nullptr) return kLSUnknownErr;

  CFArrayRef entries = HandlerEntries(root);
  std::vector<const void*> kept;
  std::vector<CFTypeRef> made;  // new entries, released once the array holds them
  bool found = false;
  for (CFIndex i = 0; i < CFArrayGetCount(entries); ++i) {
    CFTypeRef entry = CFArrayGetValueAtIndex(entries, i);
    if (!found && IsEntryOf(entry, scheme)) {
      made.push_back(WithValue(static_cast<CFDictionaryRef>(entry), CFSTR("LSHandlerRoleAll"), inHandlerBundleID));
      kept.push_back(made.back());
      found = true;
    } else {
      kept.push_back(entry);
    }
  }
  if (!found) {
    const void* keys[] = {CFSTR("LSHandlerURLScheme"), CFSTR("LSHandlerRoleAll")};
    const void* values[] = {inURLScheme, inHandlerBundleID};
    made.push_back(CFDictionaryCreate(kCFAllocatorDefault, keys, values, 2, &kCFTypeDictionaryKeyCallBacks,
                                      &kCFTypeDictionaryValueCallBacks));
    kept.push_back(made.back());
  }
  CFHeld array(CFArrayCreate(kCFAllocatorDefault, kept.data(), (CFIndex)kept.size(), &kCFTypeArrayCallBacks));
  for (CFTypeRef m : made) CFRelease(m);
  CFHeld updated(WithValue(root, CFSTR("LSHandlers"), array.ref));
  if (updated.ref == nullptr) return kLSUnknownErr;
  if (velplatform::WritePropertyListFile(path, updated.ref) != 0) return kLSUnknownErr;
  return noErr;
}
