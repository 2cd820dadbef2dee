// Access control lists: who may write an entry besides what its mode bits say.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace velplatform {

// The writers an entry's access ACL adds to its owner and to others. Write on a folder is adding
// and removing its entries. Here the lists are POSIX ACLs; on the Mac the entries of the extended
// ACL that allow writing (or, on a folder, adding a file or subfolder or deleting a child)
// answer the same question.
struct AclWriters {
  // Whether the entry has an ACL beyond its mode. When it has, the mode's group bits are the
  // mask, and the owning group writes only by `ownerGroup`.
  bool extended = false;
  bool ownerGroup = false;     // the owning group may write (the group-object entry, masked)
  std::vector<uid_t> users;    // named users that may write (masked)
  std::vector<gid_t> groups;   // named groups that may write (masked)
};

// Reads the access ACL of the entry at `path`, a link at the last name not followed (a link has
// no ACL of its own: nothing is added). False, with `error` set, when it cannot be read; an entry
// on a file system without ACLs has none.
bool ReadAclWriters(const std::string& path, AclWriters& writers, std::string& error);

// The same for the entry `name` of the open folder `folder`, a link at `name` not followed.
bool ReadAclWritersAt(int folder, const char* name, AclWriters& writers, std::string& error);

// The same for the open entry `descriptor`.
bool ReadAclWritersOf(int descriptor, AclWriters& writers, std::string& error);

}  // namespace velplatform
