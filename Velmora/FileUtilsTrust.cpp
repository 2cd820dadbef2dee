// CFileUtils: what root trusts (a path, a bundle, all a bundle holds), a file read by that rule,
// which of several bundles stands for one thing, and the record of what the lookups took and
// passed over.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Acl.h"
#include "FileUtils.h"
#include "FileUtilsEntries.h"
#include "FileUtilsPlacer.h"
#include "GroupDatabase.h"

namespace {

using velplatform::AclWriters;

// Who root trusts besides itself, looked up once for one check: each database is read at most
// once, and only when an owner or a group is met that needs it.
class TrustedOwners {
 public:
  // `caller`, when not root, is trusted as root is: for what the caller makes for itself alone.
  explicit TrustedOwners(uid_t caller = 0) : m_caller(caller) {}

  // Root, and a member of the administrators' group, who can become root anyway. A member is
  // whoever the kernel gives the group's gid, whatever entry lists it, by every password entry
  // of its uid: the user may log in by any of them.
  bool IsOwner(uid_t uid) {
    if (uid == 0 || uid == m_caller) return true;
    gid_t administrators;
    if (!m_groups.AdministratorsGid(administrators)) return false;
    auto known = m_owners.find(uid);
    if (known == m_owners.end()) known = m_owners.emplace(uid, m_groups.IsMember(uid, administrators)).first;
    return known->second;
  }

  // Why write by the group `gid` is not trusted (empty when it is). Only root's group and the
  // administrators' may write, and root's only while every member is root or an administrator:
  // a user listed in gid 0 writes wherever gid 0 may. A member of the administrators' group is an
  // administrator by that very membership.
  std::string GroupRefusal(gid_t gid, const char* how) {
    const std::string refused = "is writable by group " + std::to_string(gid) + how;
    gid_t administrators;
    if (m_groups.AdministratorsGid(administrators) && gid == administrators) return std::string();
    if (gid != 0) return refused;
    auto known = m_groupRefusals.find(gid);
    if (known != m_groupRefusals.end()) return known->second.empty() ? known->second : refused + known->second;
    std::string reason;
    std::vector<uid_t> members;
    if (!m_groups.Members(gid, members)) {
      reason = ", whose members cannot all be known";
      std::string unreadable = m_groups.GroupsUnreadable();
      if (unreadable.empty()) unreadable = m_groups.PasswordsUnreadable();
      if (!unreadable.empty()) reason += ": " + unreadable;
    } else {
      for (uid_t member : members) {
        if (IsOwner(member)) continue;
        reason = ", which holds uid " + std::to_string(member) + ", neither root nor an administrator";
        break;
      }
    }
    m_groupRefusals.emplace(gid, reason);
    return reason.empty() ? reason : refused + reason;
  }

  // What follows a uid that IsOwner refused: whether that user is an administrator is not known
  // when a database that says so cannot be read, and then that database is named.
  std::string NotAnOwner() {
    gid_t administrators;
    std::string unreadable = m_groups.GroupsUnreadable();
    if (unreadable.empty() && m_groups.AdministratorsGid(administrators)) unreadable = m_groups.PasswordsUnreadable();
    return unreadable.empty() ? ", neither root nor an administrator" : ", not known to be an administrator: " + unreadable;
  }

  // Why an entry of this status is not trusted for its owner (empty when it is).
  std::string OwnerRefusal(const struct stat& st) {
    if (IsOwner(st.st_uid)) return std::string();
    return "belongs to uid " + std::to_string(st.st_uid) + NotAnOwner();
  }
  // Why an entry of this status and access ACL is not trusted whatever lies above or below it
  // (empty when it is): another owner, or write by anyone else. With an ACL the mode's group bits
  // are only its mask: the owning group writes by its own entry, and each named user or group
  // with write (not masked off) writes as well. `stickyAbove` for a sticky folder above another
  // entry: there no one may rename or remove an entry they do not own, so others' write is taken,
  // and root's group's as well whoever its members are (/tmp is root's group's and everyone's,
  // mode 1777); the entry below is judged by its own owner and writers.
  std::string Refusal(const struct stat& st, const AclWriters& acl, bool stickyAbove) {
    std::string refusal = OwnerRefusal(st);
    if (!refusal.empty()) return refusal;
    if ((acl.extended ? acl.ownerGroup : (st.st_mode & S_IWGRP) != 0) && !(stickyAbove && st.st_gid == 0)) {
      refusal = GroupRefusal(st.st_gid, "");
      if (!refusal.empty()) return refusal;
    }
    for (uid_t user : acl.users)
      if (!IsOwner(user))
        return "is writable by uid " + std::to_string(user) + " through its ACL" + NotAnOwner();
    for (gid_t group : acl.groups) {
      if (stickyAbove && group == 0) continue;
      refusal = GroupRefusal(group, " through its ACL");
      if (!refusal.empty()) return refusal;
    }
    if ((st.st_mode & S_IWOTH) != 0 && !stickyAbove) return "is writable by others";
    return std::string();
  }

  // Why the home folder `home`, whose owner is `owner`, is not that user's own (empty when it
  // is): the password database must give it as the home of an entry of that uid. Whoever merely
  // owns a folder where a home is looked for (one $HOME names, say) is not its user.
  std::string HomeRefusal(const std::string& home, uid_t owner) {
    std::vector<uid_t> users;
    if (!m_groups.HomeOwners(home, users)) return "cannot be matched to its user: " + m_groups.PasswordsUnreadable();
    if (users.empty()) return "is the home folder of no user in the password database";
    if (std::find(users.begin(), users.end(), owner) != users.end()) return std::string();
    std::string named;
    for (uid_t user : users) named += (named.empty() ? "uid " : " or uid ") + std::to_string(user);
    return "belongs to uid " + std::to_string(owner) + ", not to " + named + " whose home folder it is";
  }

  // Whether the folder of this status is /Volumes, where the Mac mounts what a user attaches and
  // a volume's files may say any owner.
  bool IsVolumesFolder(const struct stat& st) {
    if (!m_volumesRead) {
      m_volumesRead = true;
      m_hasVolumes = ::lstat("/Volumes", &m_volumes) == 0 && S_ISDIR(m_volumes.st_mode);
    }
    return m_hasVolumes && st.st_dev == m_volumes.st_dev && st.st_ino == m_volumes.st_ino;
  }

 private:
  uid_t m_caller;
  velplatform::GroupDatabase m_groups;
  std::map<uid_t, bool> m_owners;
  std::map<gid_t, std::string> m_groupRefusals;
  bool m_volumesRead = false, m_hasVolumes = false;
  struct stat m_volumes;
};

bool Refuse(std::string* why, const std::string& path, const std::string& reason) {
  if (why != nullptr) *why = path + " " + reason;
  return false;
}

// A file system mounted nosuid is one the system took from a user (the Mac mounts so what a user
// attaches): an image the user built may say root owns every file on it.
bool OnUsersFileSystem(const std::string& path) {
  struct statvfs fs;
  return ::statvfs(path.c_str(), &fs) != 0 || (fs.f_flag & ST_NOSUID) != 0;
}

bool TrustedPath(const std::string& path, TrustedOwners& owners, std::string* why) {
  if (path.empty() || path[0] != '/') return Refuse(why, path, "is not an absolute path");
  std::string walked = path;
  int hops = 0;
  std::string::size_type end = 0;  // the examined prefix is walked[0, end), "/" first
  bool inVolumes = false;          // the folder above the prefix is /Volumes
  dev_t device = 0;                // the file system of the folder above; judged when it changes
  bool deviceJudged = false;
  for (;;) {
    const std::string prefix = end == 0 ? std::string("/") : walked.substr(0, end);
    std::string::size_type next = walked.find_first_not_of('/', end);
    const bool last = next == std::string::npos;
    // "name/" is resolved by the kernel as a folder, a link at it followed: the name is judged
    // as one above would be, except that it is the entry itself, so a sticky bit gives nothing.
    const bool asFolder = last && end < walked.size();
    if (inVolumes) return Refuse(why, prefix, "lies on a volume under /Volumes");
    struct stat st;
    if (::lstat(prefix.c_str(), &st) != 0)
      return Refuse(why, prefix, std::string("cannot be examined: ") + std::strerror(errno));
    if (S_ISLNK(st.st_mode)) {
      // A folder above that is root's own link in a folder root trusts (as /bin on a system
      // whose programs live under /usr) is followed, and its target walked from "/" again;
      // anyone else's link, an administrator's too, or a link as the last component is refused.
      if ((last && !asFolder) || st.st_uid != 0) return Refuse(why, prefix, "is a link");
      if (++hops > 16) return Refuse(why, prefix, "leads through too many links");
      char target[4096];
      const ssize_t length = ::readlink(prefix.c_str(), target, sizeof target - 1);
      if (length <= 0) return Refuse(why, prefix, "is a link that cannot be read");
      std::string resolved(target, static_cast<size_t>(length));
      if (resolved[0] != '/') resolved = prefix.substr(0, prefix.rfind('/') + 1) + resolved;
      walked = resolved + walked.substr(end);
      end = 0;
      continue;
    }
    if (last && !asFolder ? !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) : !S_ISDIR(st.st_mode))
      return Refuse(why, prefix, last && !asFolder ? "is not a regular file or folder" : "is not a folder");
    if (!deviceJudged || st.st_dev != device) {
      if (OnUsersFileSystem(prefix)) return Refuse(why, prefix, "lies on a file system mounted nosuid");
      device = st.st_dev;
      deviceJudged = true;
    }
    AclWriters acl;
    std::string error;
    if (!velplatform::ReadAclWriters(prefix, acl, error)) return Refuse(why, prefix, "cannot be examined: " + error);
    const std::string refusal = owners.Refusal(st, acl, !last && (st.st_mode & S_ISVTX) != 0);
    if (!refusal.empty()) return Refuse(why, prefix, refusal);
    if (last) return true;
    inVolumes = owners.IsVolumesFolder(st);
    end = walked.find('/', next);
    if (end == std::string::npos) end = walked.size();
  }
}

// Who besides root and the administrators writes the entry of this status and access ACL by
// the rule of TrustedOwners::Refusal: its owner, a named user, its group or a named group, or
// everyone; kNobody when no one else does. `owners` too when only the entries below a sticky
// folder matter: then its owner alone.
fileutils::Placer WriterOf(const struct stat& st, const AclWriters& acl, TrustedOwners& owners, bool ownerOnly) {
  fileutils::Placer placer;
  auto found = [&placer](fileutils::Placer::Kind kind, unsigned long long id) {
    placer.kind = kind;
    placer.id = id;
    return placer;
  };
  if (!owners.IsOwner(st.st_uid)) return found(fileutils::Placer::kUser, st.st_uid);
  if (ownerOnly) return placer;
  if ((acl.extended ? acl.ownerGroup : (st.st_mode & S_IWGRP) != 0) && !owners.GroupRefusal(st.st_gid, "").empty())
    return found(fileutils::Placer::kGroup, st.st_gid);
  for (uid_t user : acl.users)
    if (!owners.IsOwner(user)) return found(fileutils::Placer::kUser, user);
  for (gid_t group : acl.groups)
    if (!owners.GroupRefusal(group, "").empty()) return found(fileutils::Placer::kGroup, group);
  if ((st.st_mode & S_IWOTH) != 0) return found(fileutils::Placer::kAnyone, 0);
  return placer;
}

// The rule for what lies inside a user's home: `path` below `home`, each component from `home`
// down examined with lstat, owned by `owner`, no link, no write by group or others.
bool TrustedBelowHome(const std::string& path, const std::string& home, uid_t owner, std::string* why) {
  std::string::size_type end = home.size();
  for (;;) {
    const std::string prefix = path.substr(0, end);
    struct stat st;
    if (::lstat(prefix.c_str(), &st) != 0)
      return Refuse(why, prefix, std::string("cannot be examined: ") + std::strerror(errno));
    if (S_ISLNK(st.st_mode)) return Refuse(why, prefix, "is a link");
    const std::string::size_type next = path.find_first_not_of('/', end);
    const bool last = next == std::string::npos;
    if (last ? !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) : !S_ISDIR(st.st_mode))
      return Refuse(why, prefix, last ? "is not a regular file or folder" : "is not a folder");
    if (st.st_uid != owner)
      return Refuse(why, prefix, "belongs to uid " + std::to_string(st.st_uid) + ", not to the home's owner uid " +
                                     std::to_string(owner));
    AclWriters acl;
    std::string error;
    if (!velplatform::ReadAclWriters(prefix, acl, error)) return Refuse(why, prefix, "cannot be examined: " + error);
    // With an ACL the mode's group bits are only its mask: the owning group writes by its own
    // entry, and any named user but the owner or any named group is one more writer.
    if (acl.extended ? acl.ownerGroup : (st.st_mode & S_IWGRP) != 0)
      return Refuse(why, prefix, "is writable by group " + std::to_string(st.st_gid));
    for (uid_t user : acl.users)
      if (user != owner) return Refuse(why, prefix, "is writable by uid " + std::to_string(user) + " through its ACL");
    if (!acl.groups.empty())
      return Refuse(why, prefix, "is writable by group " + std::to_string(acl.groups[0]) + " through its ACL");
    if ((st.st_mode & S_IWOTH) != 0) return Refuse(why, prefix, "is writable by others");
    if (last) return true;
    end = path.find('/', next);
    if (end == std::string::npos) end = path.size();
  }
}

bool TrustedBundle(const std::string& bundle, TrustedOwners& owners, std::string* why) {
  for (const char* inner : {"", "/Contents", "/Contents/Info.plist"})
    if (!TrustedPath(bundle + inner, owners, why)) return false;
  return true;
}

// Whether the link `name` of the open folder `folder`, `depth` levels below the bundle, leads to
// a place inside the bundle. Its target must be relative, climb ("..") only before its first
// name and not above the bundle: a ".." after a name would climb from wherever that name, a
// link itself perhaps, leads. A name that is a link is held to the same rule where it lies.
bool LinkStaysInside(int folder, const char* name, int depth) {
  char target[4096];
  const ssize_t length = ::readlinkat(folder, name, target, sizeof target - 1);
  if (length <= 0 || target[0] == '/') return false;
  int level = depth;
  bool named = false;
  const std::string text(target, static_cast<size_t>(length));
  for (std::string::size_type start = 0; start <= text.size();) {
    std::string::size_type stop = text.find('/', start);
    if (stop == std::string::npos) stop = text.size();
    const std::string piece = text.substr(start, stop - start);
    if (piece == "..") {
      if (named || --level < 0) return false;
    } else if (!piece.empty() && piece != ".") {
      named = true;
    }
    start = stop + 1;
  }
  return true;
}

// Walks the open folder `folder` (at `path`, `depth` levels below the bundle), holding every entry
// to the owner and write rule; `entries` counts what was met. Closes `folder`.
bool TrustedTree(int folder, const std::string& path, int depth, TrustedOwners& owners, size_t& entries,
                 std::string* why) {
  DIR* listing = ::fdopendir(folder);
  if (listing == nullptr) {
    ::close(folder);
    return Refuse(why, path, std::string("cannot be listed: ") + std::strerror(errno));
  }
  bool trusted = true;
  while (trusted) {
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (entry == nullptr) {
      if (errno != 0) trusted = Refuse(why, path, std::string("cannot be listed: ") + std::strerror(errno));
      break;
    }
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    const std::string child = path + "/" + name;
    if (++entries > CFileUtils::kMaxBundleEntries) {
      trusted = Refuse(why, child, "lies past the " + std::to_string(CFileUtils::kMaxBundleEntries) +
                                       " entries a bundle may hold to be trusted");
      break;
    }
    // Looked at through a descriptor opened never onto another file system: a user who owns a
    // folder in the bundle may mount there one whose server never answers, and a stat of the name
    // would wait on it. Such a bundle is not trusted, whoever mounted it.
    struct stat st;
    const int failure = CFileUtils::StatAtOnItsFileSystem(dirfd(listing), name, st);
    if (failure != 0) {
      trusted = Refuse(why, child, failure == EXDEV ? std::string(CFileUtils::kMountedThere)
                                                    : std::string("cannot be examined: ") + std::strerror(failure));
      break;
    }
    // A link's own mode bits mean nothing (no one writes through them): its owner and where it
    // leads are what count.
    AclWriters acl;
    std::string error;
    std::string refusal;
    if (S_ISLNK(st.st_mode))
      refusal = owners.OwnerRefusal(st);
    else if (!velplatform::ReadAclWritersAt(dirfd(listing), name, acl, error))
      refusal = "cannot be examined: " + error;
    else
      refusal = owners.Refusal(st, acl, false);
    if (!refusal.empty()) {
      trusted = Refuse(why, child, refusal);
    } else if (S_ISLNK(st.st_mode)) {
      if (!LinkStaysInside(dirfd(listing), name, depth)) trusted = Refuse(why, child, "is a link out of the bundle");
    } else if (S_ISDIR(st.st_mode)) {
      if (depth + 1 > fileutils::kMaxTreeDepth) {
        trusted = Refuse(why, child, "lies deeper than a bundle may nest to be trusted");
      } else {
        const int opened = ::openat(dirfd(listing), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        trusted = opened >= 0 ? TrustedTree(opened, child, depth + 1, owners, entries, why)
                              : Refuse(why, child, std::string("cannot be opened: ") + std::strerror(errno));
      }
    } else if (!S_ISREG(st.st_mode)) {
      trusted = Refuse(why, child, "is not a regular file, folder or link");
    }
  }
  ::closedir(listing);
  return trusted;
}

}  // namespace

bool CFileUtils::IsTrustedByRoot(const std::string& path, std::string* why) {
  TrustedOwners owners;
  return TrustedPath(path, owners, why);
}

bool CFileUtils::IsTrustedInHome(const std::string& path, const std::string& home, std::string* why) {
  std::string folder = home;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.size() < 2 || folder[0] != '/') return Refuse(why, home, "is not an absolute path of a home folder");
  if (path.compare(0, folder.size(), folder) != 0 || (path.size() > folder.size() && path[folder.size()] != '/'))
    return Refuse(why, path, "does not lie in " + folder);
  TrustedOwners owners;
  const std::string above = folder.substr(0, std::max<std::string::size_type>(folder.rfind('/'), 1));
  if (!TrustedPath(above, owners, why)) return false;
  struct stat st;
  if (::lstat(folder.c_str(), &st) != 0)
    return Refuse(why, folder, std::string("cannot be examined: ") + std::strerror(errno));
  const std::string refusal = owners.HomeRefusal(folder, st.st_uid);
  if (!refusal.empty()) return Refuse(why, folder, refusal);
  return TrustedBelowHome(path, folder, st.st_uid, why);
}

std::string CFileUtils::TrustRefusal(int descriptor, const struct stat& status) {
  AclWriters acl;
  std::string error;
  if (!velplatform::ReadAclWritersOf(descriptor, acl, error)) return "cannot be examined: " + error;
  TrustedOwners owners;
  return owners.Refusal(status, acl, false);
}

std::string CFileUtils::OthersMayReplaceEntries(int folder) {
  struct stat st;
  if (::fstat(folder, &st) != 0) return std::string("cannot be examined: ") + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "is not a folder";
  TrustedOwners owners(::geteuid());
  std::string refusal = owners.OwnerRefusal(st);
  if (!refusal.empty() || (st.st_mode & S_ISVTX) != 0) return refusal;
  AclWriters acl;
  std::string error;
  if (!velplatform::ReadAclWritersOf(folder, acl, error)) return "cannot be examined: " + error;
  return owners.Refusal(st, acl, false);
}

bool CFileUtils::IsTrustedOwner(uid_t uid) {
  TrustedOwners owners;
  return owners.IsOwner(uid);
}

fileutils::Placer fileutils::PlacerOf(const std::string& path, PlacerMemory* memory) {
  Placer nobody;
  if (path.empty() || path[0] != '/') return nobody;
  // A folder on the way already judged decides without a call on any folder above it: only a
  // folder no one else writes is passed on the way to one kept, and thousands of a user's files
  // in one folder would otherwise cost each a status and an ACL of every folder above.
  if (memory != nullptr && !memory->empty()) {
    const auto top = memory->find("/");
    if (top != memory->end()) return top->second;
    for (std::string::size_type end = path.find('/', 1); end != std::string::npos; end = path.find('/', end + 1)) {
      const auto known = memory->find(path.substr(0, end));
      if (known != memory->end()) return known->second;
    }
  }
  TrustedOwners owners;
  dev_t device = 0;
  bool top = true;
  bool inVolumes = false;
  // Who may add an entry to the sticky folder just walked, besides its owner.
  Placer stickyWriters;
  for (std::string::size_type end = 0;;) {
    const std::string prefix = end == 0 ? std::string("/") : path.substr(0, end);
    const std::string::size_type next = path.find_first_not_of('/', end);
    const bool last = next == std::string::npos;
    if (memory != nullptr && !last) {
      const auto known = memory->find(prefix);
      if (known != memory->end()) return known->second;
    }
    struct stat st;
    if (::lstat(prefix.c_str(), &st) != 0) return nobody;
    // The owners a user's volume gives are the user's to write: the volume is the only one known
    // to have put its files there.
    if (inVolumes || ((top || st.st_dev != device) && OnUsersFileSystem(prefix))) {
      Placer volume;
      volume.kind = Placer::kVolume;
      volume.id = st.st_dev;
      volume.where = prefix;
      if (memory != nullptr) memory->emplace(prefix, volume);
      return volume;
    }
    top = false;
    device = st.st_dev;
    AclWriters acl;
    std::string error;
    if (!S_ISLNK(st.st_mode) && !velplatform::ReadAclWriters(prefix, acl, error)) return nobody;
    const bool sticky = !last && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0;
    // A link's mode means nothing: its owner alone made it.
    Placer writer = WriterOf(st, acl, owners, sticky || S_ISLNK(st.st_mode));
    if (writer.kind == Placer::kNobody && last && st.st_nlink > 1) writer = stickyWriters;
    if (writer.kind != Placer::kNobody && memory != nullptr && !last && !S_ISLNK(st.st_mode))
      memory->emplace(prefix, writer);
    if (writer.kind != Placer::kNobody || last || S_ISLNK(st.st_mode)) return writer;
    stickyWriters = sticky ? WriterOf(st, acl, owners, false) : Placer();
    inVolumes = owners.IsVolumesFolder(st);
    end = path.find('/', next);
    if (end == std::string::npos) end = path.size();
  }
}

bool CFileUtils::IsTrustedBundle(const std::string& bundle, std::string* why) {
  TrustedOwners owners;
  return TrustedBundle(bundle, owners, why);
}

bool CFileUtils::IsTrustedBundleTree(const std::string& bundle, std::string* why) {
  TrustedOwners owners;
  if (!TrustedBundle(bundle, owners, why)) return false;
  // The bundle's folder was found trusted by name; only root or an administrator can have
  // replaced it since, and the walk below goes by descriptor alone.
  const int folder = ::open(bundle.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return Refuse(why, bundle, std::string("cannot be opened: ") + std::strerror(errno));
  size_t entries = 0;
  return TrustedTree(folder, bundle, 0, owners, entries, why);
}

int CFileUtils::ReadRegularFileRootTrusts(const std::string& path, std::string& bytes, unsigned long long maxSize,
                                          std::string& refusal, struct stat* info) {
  refusal.clear();
  struct stat st;
  const int descriptor = OpenRegularFile(path, O_RDONLY, LinkPolicy::NoFollow, &st);
  if (descriptor < 0 && errno != ELOOP) return errno;
  // A link at the name is never followed, whoever's it is: the walk names it, or a folder above
  // that is not trusted either.
  if (!IsTrustedByRoot(path, &refusal) || descriptor < 0) {
    if (refusal.empty()) refusal = path + " is a link";
    if (descriptor >= 0) ::close(descriptor);
    return EPERM;
  }
  std::string replaced = TrustRefusal(descriptor, st);
  // Anyone may make a second name of any file in a folder they may write (the sticky
  // /Users/Shared): a name root trusts may then stand for a file only root may read, whose lines
  // root would echo. Counted on the descriptor read, so no name swapped in later escapes it.
  if (replaced.empty() && st.st_nlink != 1) replaced = "has " + std::to_string(st.st_nlink) + " names (hard links)";
  if (!replaced.empty()) {
    ::close(descriptor);
    refusal = path + " " + replaced;
    return EPERM;
  }
  if (info != nullptr) *info = st;
  return ReadOpenFile(descriptor, st, bytes, maxSize);
}

// ---- which bundle is taken ----

PassedOverBundle UnreadBundle(const std::string& bundle, const std::string& file, const std::string& failure,
                              bool unidentified) {
  return {bundle, "not read: " + file + " " + failure, unidentified};
}

bool BundleComesFirst(const std::string& a, const std::string& b) {
  const auto depthA = std::count(a.begin(), a.end(), '/');
  const auto depthB = std::count(b.begin(), b.end(), '/');
  return depthA != depthB ? depthA < depthB : a < b;  // std::string compares bytes unsigned
}

CTrustedBundleChoice::CTrustedBundleChoice() : m_asRoot(::geteuid() == 0) {}

bool CTrustedBundleChoice::Offer(const std::string& path) {
  std::string why;
  if (m_asRoot && !CFileUtils::IsTrustedBundle(path, &why)) {
    m_passedOver.push_back({path, "not trusted: " + why});
  } else if (!m_chosen.empty()) {
    m_passedOver.push_back({path, "met after " + m_chosen});
  } else {
    m_chosen = path;
  }
  return !m_chosen.empty();
}

// ---- the record of the lookups ----

namespace {

struct LookupRecord {
  std::mutex lock;
  std::map<int32_t, std::vector<CBundleLookupRecord::Lookup>> byProduct;
};

LookupRecord& Record() {
  static LookupRecord* record = new LookupRecord;  // never destroyed: lookups may run at exit
  return *record;
}

thread_local bool t_recording = false;
thread_local int32_t t_product = 0;
thread_local CBundleLookupRecord::Capture* t_capture = nullptr;

}  // namespace

CBundleLookupRecord::Scope::Scope(int32_t productId) : m_previous(t_product), m_wasActive(t_recording) {
  {
    std::lock_guard<std::mutex> hold(Record().lock);
    Record().byProduct.erase(productId);
  }
  t_product = productId;
  t_recording = true;
}

CBundleLookupRecord::Scope::~Scope() {
  t_product = m_previous;
  t_recording = m_wasActive;
}

CBundleLookupRecord::Capture::Capture() : m_previous(t_capture) { t_capture = this; }

CBundleLookupRecord::Capture::~Capture() { t_capture = m_previous; }

bool CBundleLookupRecord::Recording() { return t_recording || t_capture != nullptr; }

std::string CBundleLookupRecord::VolumeOf(const std::string& path) {
  const std::string volumes = "/Volumes/";
  if (path.compare(0, volumes.size(), volumes) != 0 || path.size() == volumes.size()) return std::string();
  return path.substr(0, path.find('/', volumes.size()));
}

namespace {

// The lookup as the record keeps it: its passed-over entries past kKeptBytes counted, not kept.
CBundleLookupRecord::Lookup Kept(const CBundleLookupRecord::Lookup& given) {
  CBundleLookupRecord::Lookup kept = given;
  size_t bytes = 0;
  size_t entries = 0;
  while (entries < kept.passedOver.size() &&
         bytes + kept.passedOver[entries].path.size() + kept.passedOver[entries].why.size() <=
             CBundleLookupRecord::kKeptBytes) {
    bytes += kept.passedOver[entries].path.size() + kept.passedOver[entries].why.size();
    ++entries;
  }
  for (size_t i = entries; i < kept.passedOver.size(); ++i) {
    const PassedOverBundle& bundle = kept.passedOver[i];
    const std::string volume = CBundleLookupRecord::VolumeOf(bundle.path);
    auto counted = std::find_if(kept.unkept.begin(), kept.unkept.end(), [&](const CBundleLookupRecord::Unkept& u) {
      return u.volume == volume && u.unidentified == bundle.unidentified;
    });
    if (counted == kept.unkept.end()) counted = kept.unkept.insert(kept.unkept.end(), {volume, bundle.unidentified, 0});
    ++counted->count;
  }
  kept.passedOver.resize(entries);
  return kept;
}

}  // namespace

void CBundleLookupRecord::Note(const Lookup& given) {
  const Lookup lookup = Kept(given);
  if (t_capture != nullptr &&
      std::find(t_capture->m_lookups.begin(), t_capture->m_lookups.end(), lookup) == t_capture->m_lookups.end())
    t_capture->m_lookups.push_back(lookup);
  if (!t_recording) return;
  std::lock_guard<std::mutex> hold(Record().lock);
  std::vector<Lookup>& lookups = Record().byProduct[t_product];
  if (std::find(lookups.begin(), lookups.end(), lookup) == lookups.end()) lookups.push_back(lookup);
}

std::vector<CBundleLookupRecord::Lookup> CBundleLookupRecord::Of(int32_t productId) {
  std::lock_guard<std::mutex> hold(Record().lock);
  auto found = Record().byProduct.find(productId);
  return found == Record().byProduct.end() ? std::vector<Lookup>() : found->second;
}

std::vector<int32_t> CBundleLookupRecord::Products() {
  std::lock_guard<std::mutex> hold(Record().lock);
  std::vector<int32_t> products;
  for (const auto& entry : Record().byProduct) products.push_back(entry.first);
  return products;
}

void CBundleLookupRecord::Forget() {
  std::lock_guard<std::mutex> hold(Record().lock);
  Record().byProduct.clear();
}
