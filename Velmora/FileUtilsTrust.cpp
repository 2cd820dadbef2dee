// CFileUtils: what root trusts (a path, a bundle, all a bundle holds), which of several bundles
// stands for one thing, and the record of what the lookups took and passed over.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "AdminGroup.h"
#include "FileUtils.h"
#include "FileUtilsEntries.h"

namespace {

// Who root trusts besides itself, looked up once for one check: the group database is read once,
// the password database once for each owner met.
class TrustedOwners {
 public:
  TrustedOwners() : m_hasGroup(velplatform::FindAdministratorsGroup(m_group)) {}

  // Root, and a member of the administrators' group, who can become root anyway.
  bool IsOwner(uid_t uid) {
    if (uid == 0) return true;
    if (!m_hasGroup) return false;
    auto known = m_members.find(uid);
    if (known == m_members.end()) known = m_members.emplace(uid, velplatform::IsAdministrator(uid, m_group)).first;
    return known->second;
  }
  // Root's group and the administrators' group; any other group may hold a user.
  bool MayGroupWrite(gid_t gid) const { return gid == 0 || (m_hasGroup && gid == m_group.gid); }

  // Why an entry of this status is not trusted for its owner (empty when it is).
  std::string OwnerRefusal(const struct stat& st) {
    if (IsOwner(st.st_uid)) return std::string();
    return "belongs to uid " + std::to_string(st.st_uid) + ", neither root nor an administrator";
  }
  // Why an entry of this status is not trusted whatever lies above or below it (empty when it
  // is): another owner, or write by anyone else. `othersMayWrite` for a sticky folder above.
  std::string Refusal(const struct stat& st, bool othersMayWrite) {
    const std::string owner = OwnerRefusal(st);
    if (!owner.empty()) return owner;
    if ((st.st_mode & S_IWGRP) != 0 && !MayGroupWrite(st.st_gid))
      return "is writable by group " + std::to_string(st.st_gid);
    if ((st.st_mode & S_IWOTH) != 0 && !othersMayWrite) return "is writable by others";
    return std::string();
  }

 private:
  velplatform::AdministratorsGroup m_group;
  bool m_hasGroup;
  std::map<uid_t, bool> m_members;
};

bool Refuse(std::string* why, const std::string& path, const std::string& reason) {
  if (why != nullptr) *why = path + " " + reason;
  return false;
}

bool TrustedPath(const std::string& path, TrustedOwners& owners, std::string* why) {
  if (path.empty() || path[0] != '/') return Refuse(why, path, "is not an absolute path");
  std::string walked = path;
  int hops = 0;
  std::string::size_type end = 0;  // the examined prefix is walked[0, end), "/" first
  for (;;) {
    const std::string prefix = end == 0 ? std::string("/") : walked.substr(0, end);
    std::string::size_type next = walked.find_first_not_of('/', end);
    const bool last = next == std::string::npos;
    struct stat st;
    if (::lstat(prefix.c_str(), &st) != 0)
      return Refuse(why, prefix, std::string("cannot be examined: ") + std::strerror(errno));
    if (S_ISLNK(st.st_mode)) {
      // A folder above that is root's own link in a folder root trusts (as /bin on a system
      // whose programs live under /usr) is followed, and its target walked from "/" again;
      // anyone else's link, an administrator's too, or a link as the last component is refused.
      if (last || st.st_uid != 0) return Refuse(why, prefix, "is a link");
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
    if (last ? !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) : !S_ISDIR(st.st_mode))
      return Refuse(why, prefix, last ? "is not a regular file or folder" : "is not a folder");
    const std::string refusal = owners.Refusal(st, !last && (st.st_mode & S_ISVTX) != 0);
    if (!refusal.empty()) return Refuse(why, prefix, refusal);
    if (last) return true;
    end = walked.find('/', next);
    if (end == std::string::npos) end = walked.size();
  }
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
    if ((st.st_mode & S_IWGRP) != 0) return Refuse(why, prefix, "is writable by group " + std::to_string(st.st_gid));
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
    struct stat st;
    if (::fstatat(dirfd(listing), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      trusted = Refuse(why, child, std::string("cannot be examined: ") + std::strerror(errno));
      break;
    }
    // A link's own mode bits mean nothing (no one writes through them): its owner and where it
    // leads are what count.
    const std::string refusal = S_ISLNK(st.st_mode) ? owners.OwnerRefusal(st) : owners.Refusal(st, false);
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
  return TrustedBelowHome(path, folder, st.st_uid, why);
}

std::string CFileUtils::TrustRefusal(const struct stat& status) {
  TrustedOwners owners;
  return owners.Refusal(status, false);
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

// ---- which bundle is taken ----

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

bool CBundleLookupRecord::Recording() { return t_recording; }

void CBundleLookupRecord::Note(const Lookup& lookup) {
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
