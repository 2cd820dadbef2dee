// The platform's administrators' group: on the Mac the group "admin" (gid 80), whose members can
// become root anyway, so that what one of them installed root may trust as its own.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace velplatform {

struct AdministratorsGroup {
  gid_t gid = 0;
  std::vector<std::string> members;  // the names the group database lists for it
};

// The group named "admin" in the group database; false when there is no such group (then no
// user but root is an administrator).
bool FindAdministratorsGroup(AdministratorsGroup& group);

// Whether the user `uid` belongs to the group: its own group in the password database is the
// group, or the group lists its name. A user the password database does not know is none.
bool IsAdministrator(uid_t uid, const AdministratorsGroup& group);

}  // namespace velplatform
