// CFileUtils: temporary files of the program's own, and the folder they are made in.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FileUtils.h"

int CFileUtils::OpenTempFolder(bool fromEnvironment, std::string& path) {
  const char* named = fromEnvironment ? std::getenv("TMPDIR") : nullptr;
  if (named != nullptr && named[0] == '/') {
    // Walked from descriptors (no other user's link on the way) and judged on the folder opened,
    // so nothing renamed after the judgement moves the files elsewhere: TMPDIR may be a user's
    // own folder (root's environment after `sudo -E`, or `su` in the user's session), where
    // the user could rename a link over the name of root's file between two steps.
    const int folder = OpenFolderOfTrustedLinks(named, false);
    if (folder >= 0) {
      struct statvfs system;
      if (OthersMayReplaceEntries(folder).empty() && ::fstatvfs(folder, &system) == 0 &&
          (system.f_flag & ST_NOSUID) == 0) {
        path = named;
        return folder;
      }
      ::close(folder);
    }
  }
  path = P_tmpdir;
  return ::open(P_tmpdir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int CTempFile::Make(const std::string& prefix, Where where) {
  Remove();
  std::string folderPath;
  m_folder = CFileUtils::OpenTempFolder(where == Where::Environment, folderPath);
  if (m_folder < 0) return errno;
  // Exclusive and without following a link: nothing that stands at the name, planted or not,
  // is ever opened.
  const int descriptor = CFileUtils::CreateUniqueFile(m_folder, prefix, 6, m_name);
  if (descriptor >= 0) {
    m_descriptor = descriptor;
    while (folderPath.size() > 1 && folderPath.back() == '/') folderPath.pop_back();
    m_path = (folderPath == "/" ? folderPath : folderPath + "/") + m_name;
    return 0;
  }
  const int error = errno;
  ::close(m_folder);
  m_folder = -1;
  return error;
}

int CTempFile::Write(const void* data, size_t size) {
  unsigned long long written = 0;
  return CFileUtils::WriteToLog(m_descriptor, static_cast<const char*>(data), size, written);
}

int CTempFile::ReadAll(std::string& bytes, unsigned long long maxSize) const {
  bytes.clear();
  if (m_descriptor < 0) return EBADF;
  char chunk[65536];
  off_t offset = 0;
  for (;;) {
    const ssize_t got = ::pread(m_descriptor, chunk, sizeof chunk, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    if (bytes.size() + static_cast<unsigned long long>(got) > maxSize) {
      bytes.clear();
      return EFBIG;
    }
    bytes.append(chunk, static_cast<size_t>(got));
    offset += got;
  }
}

int CTempFile::Remove() {
  int result = 0;
  if (m_descriptor >= 0) {
    // Only this file's own entry goes: the folder is one no one else may change, but the caller
    // may have let a child rename it.
    struct stat mine, named;
    if (::fstat(m_descriptor, &mine) == 0 &&
        ::fstatat(m_folder, m_name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        mine.st_dev == named.st_dev && mine.st_ino == named.st_ino &&
        ::unlinkat(m_folder, m_name.c_str(), 0) != 0) {
      result = errno;
    }
    if (::close(m_descriptor) != 0 && result == 0) result = errno;
  }
  if (m_folder >= 0) ::close(m_folder);
  m_folder = -1;
  m_descriptor = -1;
  m_name.clear();
  m_path.clear();
  return result;
}
