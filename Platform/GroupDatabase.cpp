// The administrators' group, group membership and home folders' users from the group and password
// databases.
#include "GroupDatabase.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace velplatform {

namespace {

const char kAdministratorsGroupName[] = "admin";
// The local files the system's databases begin with, where root's own entries live.
const char kPasswordFile[] = "/etc/passwd";
const char kGroupFile[] = "/etc/group";
// A database entry that needs more than this is taken as none.
const size_t kMaxEntryBuffer = 1 << 20;

// The databases are walked through one cursor per process: two walks at once would skip entries.
std::mutex g_walk;

// Calls the reentrant database call `call(entry, buffer, size, found)` with a buffer grown while
// it is too small; 0 with the entry found (in `entry`, its texts in `buffer`) or null at the end,
// or the error.
template <typename Entry, typename Call>
int LookUp(Call call, Entry& entry, std::vector<char>& buffer, Entry*& found) {
  if (buffer.empty()) buffer.resize(16384);
  for (;;) {
    found = nullptr;
    const int rc = call(&entry, buffer.data(), buffer.size(), &found);
    if (rc == ERANGE && buffer.size() < kMaxEntryBuffer) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    return rc == ENOENT ? 0 : rc;  // the walk's end
  }
}

// Walks one whole database with its process-wide cursor (`open`, `next` through LookUp,
// `close`), handing each entry to `visit`; 0, or the error the walk broke off with before the
// end.
template <typename Entry, typename Next, typename Visit>
int WalkDatabase(void (*open)(), Next next, void (*close)(), Visit visit) {
  std::lock_guard<std::mutex> hold(g_walk);
  open();
  Entry entry;
  std::vector<char> buffer;
  int error = 0;
  for (;;) {
    Entry* found = nullptr;
    error = LookUp(next, entry, buffer, found);
    if (error != 0 || found == nullptr) break;
    visit(*found);
  }
  close();
  return error;
}

// Why a database whose walk ended with `error`, or without the entry of `root` (which every
// readable database holds), cannot be read; empty when it was read. The system's walk says no
// more than "the end" when its local file is missing or unreadable, so that file is asked why.
std::string Unreadable(const char* database, int error, bool sawRoot, const char* file, const char* root) {
  std::string why;
  if (error != 0) {
    why = std::string("its walk broke off: ") + std::strerror(error);
  } else if (!sawRoot) {
    why = std::string("it gives no entry for ") + root;
    const int descriptor = ::open(file, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    char byte;
    if (descriptor < 0 || ::read(descriptor, &byte, 1) < 0) why = std::string(file) + ": " + std::strerror(errno);
    if (descriptor >= 0) ::close(descriptor);
  }
  return why.empty() ? why : std::string("the ") + database + " database cannot be read: " + why;
}

// `path` without the "/" it may end in ("/" itself stays).
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

bool GroupDatabase::ReadGroups() {
  if (m_groupsRead) return m_groupsKnown;
  m_groupsRead = true;
  bool sawRoot = false;
  const int error = WalkDatabase<struct group>(::setgrent, getgrent_r, ::endgrent, [&](const struct group& found) {
    sawRoot = sawRoot || found.gr_gid == 0;
    if (!m_hasAdministrators && found.gr_name != nullptr && std::strcmp(found.gr_name, kAdministratorsGroupName) == 0) {
      m_hasAdministrators = true;
      m_administrators = found.gr_gid;
    }
    std::vector<std::string>& listed = m_listed[found.gr_gid];
    for (char** member = found.gr_mem; member != nullptr && *member != nullptr; ++member)
      listed.emplace_back(*member);
  });
  m_groupsUnreadable = Unreadable("group", error, sawRoot, kGroupFile, "gid 0");
  m_groupsKnown = m_groupsUnreadable.empty();
  return m_groupsKnown;
}

bool GroupDatabase::ReadUsers() {
  if (m_usersRead) return m_usersKnown;
  m_usersRead = true;
  bool sawRoot = false;
  const int error = WalkDatabase<struct passwd>(::setpwent, getpwent_r, ::endpwent, [&](const struct passwd& found) {
    sawRoot = sawRoot || found.pw_uid == 0;
    m_users.push_back({found.pw_name != nullptr ? found.pw_name : "", found.pw_uid, found.pw_gid,
                       WithoutTrailingSlashes(found.pw_dir != nullptr ? found.pw_dir : "")});
  });
  m_usersUnreadable = Unreadable("password", error, sawRoot, kPasswordFile, "root (uid 0)");
  m_usersKnown = m_usersUnreadable.empty();
  return m_usersKnown;
}

std::string GroupDatabase::PasswordsUnreadable() {
  ReadUsers();
  return m_usersUnreadable;
}

std::string GroupDatabase::GroupsUnreadable() {
  ReadGroups();
  return m_groupsUnreadable;
}

bool GroupDatabase::AdministratorsGid(gid_t& gid) {
  ReadGroups();  // a database that breaks off midway still names the group if it was met
  gid = m_administrators;
  return m_hasAdministrators;
}

bool GroupDatabase::IsMember(uid_t uid, gid_t gid) {
  if (!ReadUsers()) return false;
  ReadGroups();  // a name not seen listed only makes one member fewer
  const auto listed = m_listed.find(gid);
  bool known = false;
  for (const User& user : m_users) {
    if (user.uid != uid) continue;
    known = true;
    if (user.gid == gid) continue;
    if (user.name.empty() || listed == m_listed.end() ||
        std::find(listed->second.begin(), listed->second.end(), user.name) == listed->second.end())
      return false;
  }
  return known;
}

bool GroupDatabase::Members(gid_t gid, std::vector<uid_t>& uids) {
  uids.clear();
  if (!ReadGroups() || !ReadUsers()) return false;
  for (const User& user : m_users)
    if (user.gid == gid) uids.push_back(user.uid);
  const auto listed = m_listed.find(gid);
  if (listed == m_listed.end()) return true;
  for (const std::string& name : listed->second) {
    bool known = false;
    for (const User& user : m_users) {
      if (user.name != name) continue;
      known = true;
      uids.push_back(user.uid);
    }
    if (!known) return false;
  }
  return true;
}

bool GroupDatabase::HomeOwners(const std::string& home, std::vector<uid_t>& uids) {
  uids.clear();
  if (!ReadUsers()) return false;
  const std::string folder = WithoutTrailingSlashes(home);
  for (const User& user : m_users)
    if (!user.home.empty() && user.home == folder) uids.push_back(user.uid);
  return true;
}

}  // namespace velplatform
