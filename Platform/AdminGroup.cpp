// The administrators' group from the group and password databases.
#include "AdminGroup.h"

#include <grp.h>
#include <pwd.h>

#include <algorithm>
#include <cerrno>

namespace velplatform {

namespace {

const char kAdministratorsGroupName[] = "admin";
// A database entry that needs more than this is taken as none.
const size_t kMaxEntryBuffer = 1 << 20;

// Calls the reentrant database lookup `call(entry, buffer, size, found)` with a buffer grown
// while it is too small; the entry found (in `entry`, its texts in `buffer`) or null.
template <typename Entry, typename Call>
Entry* LookUp(Call call, Entry& entry, std::vector<char>& buffer) {
  buffer.resize(16384);
  for (;;) {
    Entry* found = nullptr;
    const int rc = call(&entry, buffer.data(), buffer.size(), &found);
    if (rc == ERANGE && buffer.size() < kMaxEntryBuffer) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    return rc == 0 ? found : nullptr;
  }
}

}  // namespace

bool FindAdministratorsGroup(AdministratorsGroup& group) {
  struct group entry;
  std::vector<char> buffer;
  const struct group* found = LookUp(
      [](struct group* e, char* b, size_t n, struct group** f) { return getgrnam_r(kAdministratorsGroupName, e, b, n, f); },
      entry, buffer);
  if (found == nullptr) return false;
  group.gid = found->gr_gid;
  group.members.clear();
  for (char** member = found->gr_mem; member != nullptr && *member != nullptr; ++member)
    group.members.emplace_back(*member);
  return true;
}

bool IsAdministrator(uid_t uid, const AdministratorsGroup& group) {
  struct passwd entry;
  std::vector<char> buffer;
  const struct passwd* found = LookUp(
      [uid](struct passwd* e, char* b, size_t n, struct passwd** f) { return getpwuid_r(uid, e, b, n, f); }, entry,
      buffer);
  if (found == nullptr) return false;
  if (found->pw_gid == group.gid) return true;
  const std::string name = found->pw_name != nullptr ? found->pw_name : "";
  return !name.empty() && std::find(group.members.begin(), group.members.end(), name) != group.members.end();
}

}  // namespace velplatform
