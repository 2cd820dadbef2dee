// Who can have put a file where root reads it, by the trust rule's judgement of writers and
// volumes: what a budget of root's is charged to, whatever owner the file claims.
#pragma once

#include <map>
#include <string>

namespace fileutils {

// Who besides root and the administrators can have put the file at `path` (absolute, with no
// link on the way, as the kernel names an open file) or, as a folder above it, everything below:
// a file system the trust rule takes for a user's (one mounted nosuid, or a volume under
// /Volumes) is its volume's, known by its device, whatever owners it gives; otherwise the first
// component from "/" down that a user (its owner, a named user of its ACL), a group or everyone
// can write by CFileUtils::IsTrustedByRoot's rule for writers gives that user, group or
// everyone. Below a sticky folder that a group or others may write (as /Users/Shared), an entry
// another user owns is that user's, and a file of more than one name there, whoever owns it,
// belongs to whoever may write that folder: a second name anyone there can make of root's own
// file. kNobody when nothing on the way is another's to write, or `path` cannot be walked.
struct Placer {
  enum Kind { kNobody, kVolume, kUser, kGroup, kAnyone };
  Kind kind = kNobody;
  unsigned long long id = 0;  // the device, uid or gid
  std::string where;          // the volume's top folder
};
// What walks have found of folders that decide for everything below them, by path: a caller that
// asks of many files in one tree passes one, so that each such folder is judged once.
using PlacerMemory = std::map<std::string, Placer>;
Placer PlacerOf(const std::string& path, PlacerMemory* memory = nullptr);

}  // namespace fileutils
