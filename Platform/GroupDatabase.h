// The group and password databases as root's trust rule reads them: the platform's
// administrators' group (on the Mac the group "admin", gid 80, whose members can become root
// anyway, so that what one of them installed root may trust as its own), who belongs to a group
// as the kernel sees it, and whose home folder a folder is.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace velplatform {

// The group and password databases as one check needs them, each read at most once, when first
// asked. A database is read only when its walk reaches the end and gives root's entry (uid 0,
// gid 0), which every readable one holds: a walk that yields nothing is a database that could
// not be read, never one that lists no one. Membership is by gid, never by a group's name: a process gets every gid whose entries
// list its user's name (whatever the entry is called, in any of several entries of one gid) and
// its user's own group from the password database. One uid may have several password entries,
// each with its own name and group, and the system logs the user in by whichever it meets: a
// uid is a member only by every entry it has.
class GroupDatabase {
 public:
  // The gid of the entry named "admin" (the first, when several are); false when there is none
  // (then no user but root is an administrator).
  bool AdministratorsGid(gid_t& gid);
  // Whether the user `uid` belongs to `gid` whichever of its password entries it logs in by:
  // each entry with that uid has `gid` as its own group, or an entry of `gid` lists its name.
  // False for a uid the password database does not know, or when that database cannot be read
  // whole (an entry not seen may be one that does not belong).
  bool IsMember(uid_t uid, gid_t gid);
  // Every user that belongs to `gid`: each password entry whose own group it is, and each name an
  // entry of `gid` lists. False when a listed name is unknown to the password database or a
  // database cannot be read: then who belongs is not known.
  bool Members(gid_t gid, std::vector<uid_t>& uids);
  // The uids of the password entries whose home folder is `home` (both taken without a trailing
  // "/"). False when the password database cannot be read whole (PasswordsUnreadable).
  bool HomeOwners(const std::string& home, std::vector<uid_t>& uids);
  // Why the password (group) database cannot be read: "the password database cannot be read:
  // /etc/passwd: No such file or directory", "... cannot be read: its walk broke off: <why>";
  // empty when it was read whole.
  std::string PasswordsUnreadable();
  std::string GroupsUnreadable();

 private:
  struct User {
    std::string name;
    uid_t uid;
    gid_t gid;
    std::string home;
  };
  bool ReadGroups();
  bool ReadUsers();

  bool m_groupsRead = false, m_groupsKnown = false;
  std::string m_groupsUnreadable, m_usersUnreadable;
  bool m_hasAdministrators = false;
  gid_t m_administrators = 0;
  std::map<gid_t, std::vector<std::string>> m_listed;  // names listed, over every entry of a gid
  bool m_usersRead = false, m_usersKnown = false;
  std::vector<User> m_users;
};

}  // namespace velplatform
