// Access control lists: the writers of an entry read from its POSIX access ACL with libacl.
#include "Acl.h"

#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velplatform {

namespace {

const char kAccessAclAttribute[] = "system.posix_acl_access";

// The name by which the kernel reaches the open descriptor itself: libacl reads ACLs by name
// or by a descriptor opened for reading, and an entry met in a walk is neither reopened by its
// path nor opened for reading (a device may act on open).
std::string DescriptorName(int descriptor) { return "/proc/self/fd/" + std::to_string(descriptor); }

bool Failed(std::string& error, const char* what) {
  error = std::string(what) + ": " + std::strerror(errno);
  return false;
}

// Whether an attribute lookup's -1 means only that there is no ACL.
bool NoAcl() { return errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP; }

// Fills `writers` from the ACL of the open descriptor `entry` (any kind of descriptor).
bool ReadFullAcl(int entry, AclWriters& writers, std::string& error) {
  struct stat st;
  if (::fstat(entry, &st) != 0) return Failed(error, "cannot be examined");
  if (S_ISLNK(st.st_mode)) return true;  // a link has no ACL
  acl_t acl = ::acl_get_file(DescriptorName(entry).c_str(), ACL_TYPE_ACCESS);
  if (acl == nullptr) {
    if (NoAcl()) return true;
    return Failed(error, "its ACL cannot be read");
  }
  bool maskWrites = true;  // no mask entry: nothing is masked
  bool groupObject = false;
  std::vector<uid_t> users;
  std::vector<gid_t> groups;
  int extra = 0;  // entries beyond owner, owning group and others
  acl_entry_t item;
  for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(acl, which, &item) == 1; which = ACL_NEXT_ENTRY) {
    acl_tag_t tag;
    acl_permset_t permissions;
    if (::acl_get_tag_type(item, &tag) != 0 || ::acl_get_permset(item, &permissions) != 0) {
      ::acl_free(acl);
      return Failed(error, "its ACL cannot be read");
    }
    const bool writes = ::acl_get_perm(permissions, ACL_WRITE) == 1;
    if (tag == ACL_MASK) {
      ++extra;
      maskWrites = writes;
    } else if (tag == ACL_GROUP_OBJ) {
      groupObject = writes;
    } else if (tag == ACL_USER || tag == ACL_GROUP) {
      ++extra;
      void* qualifier = ::acl_get_qualifier(item);
      if (qualifier == nullptr) {
        ::acl_free(acl);
        return Failed(error, "its ACL cannot be read");
      }
      if (writes && tag == ACL_USER) users.push_back(*static_cast<uid_t*>(qualifier));
      if (writes && tag == ACL_GROUP) groups.push_back(*static_cast<gid_t*>(qualifier));
      ::acl_free(qualifier);
    }
  }
  ::acl_free(acl);
  writers.extended = extra > 0;
  if (!writers.extended) return true;
  writers.ownerGroup = groupObject && maskWrites;
  if (maskWrites) {
    writers.users = users;
    writers.groups = groups;
  }
  return true;
}

// Fills `writers` for the entry `name` of `folder` (AT_FDCWD: `name` is a path), opened for its
// ACL alone without following a link.
bool ReadAt(int folder, const char* name, AclWriters& writers, std::string& error) {
  const int entry = ::openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (entry < 0) return Failed(error, "cannot be opened");
  const bool read = ReadFullAcl(entry, writers, error);
  ::close(entry);
  return read;
}

}  // namespace

// Most entries have no ACL: one attribute lookup, at the name and without following a link,
// says so before anything is opened.
bool ReadAclWriters(const std::string& path, AclWriters& writers, std::string& error) {
  writers = AclWriters();
  if (::lgetxattr(path.c_str(), kAccessAclAttribute, nullptr, 0) < 0)
    return NoAcl() ? true : Failed(error, "its ACL cannot be read");
  return ReadAt(AT_FDCWD, path.c_str(), writers, error);
}

bool ReadAclWritersAt(int folder, const char* name, AclWriters& writers, std::string& error) {
  writers = AclWriters();
  const std::string inFolder = DescriptorName(folder) + "/" + name;
  if (::lgetxattr(inFolder.c_str(), kAccessAclAttribute, nullptr, 0) < 0)
    return NoAcl() ? true : Failed(error, "its ACL cannot be read");
  return ReadAt(folder, name, writers, error);
}

bool ReadAclWritersOf(int descriptor, AclWriters& writers, std::string& error) {
  writers = AclWriters();
  if (::fgetxattr(descriptor, kAccessAclAttribute, nullptr, 0) < 0)
    return NoAcl() ? true : Failed(error, "its ACL cannot be read");
  return ReadFullAcl(descriptor, writers, error);
}

}  // namespace velplatform
