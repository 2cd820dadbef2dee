// CFileUtils: queries, paths, links, reading and writing.
#include "FileUtils.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <utf8.h>

#include "AppleUtils.h"
#include "ErrorInfo.h"
#include "FileUtilsEntries.h"
#include "PeluxTypes.h"
#include "StringUtils.h"

namespace {

// The narrow (UTF-8) form of a path, made just before each system call.
std::string Narrow(const std::wstring& path) { return CStringUtils::WStringToString(path); }

// Opens a product's file for reading as a stream: only a regular file, opened without blocking
// (a pipe or device where a file is expected never holds the call) and, unless `links` says
// FollowLast, not through a link in its last component. Null with errno set otherwise.
FILE* OpenRegularStream(const std::wstring& path, LinkPolicy links, struct stat* info = nullptr) {
  const int descriptor = CFileUtils::OpenRegularFile(Narrow(path), O_RDONLY, links, info);
  if (descriptor < 0) return nullptr;
  FILE* stream = ::fdopen(descriptor, "r");
  if (stream == nullptr) ::close(descriptor);
  return stream;
}

// Closes a stream that a failure path no longer needs.
void Discard(FILE* stream) {
  if (stream != nullptr) std::fclose(stream);
}

// Largest size the 32-bit size readers and byte streams can hold.
const long long kMaxSize32 = INT32_MAX;

// The first `count` characters of `data` up to the first zero among them.
void AppendUpToZero(std::string& out, const char* data, size_t count) {
  size_t n = 0;
  while (n < count && data[n] != '\0') ++n;
  out.append(data, n);
}

// One pass of the link resolution: at most this many passes, so a chain of up to 15 links
// resolves.
const int kMaxLinkPasses = 16;

}  // namespace

// ---- presence ----

int32_t CFileUtils::IsFilePresent(const std::wstring& path) {
  struct stat st;
  return ::stat(Narrow(path).c_str(), &st) == 0 ? PRC_OK : PRC_ERR_GENERAL;
}

int32_t CFileUtils::AreFilesPresent(const std::vector<std::wstring>& paths) {
  for (const std::wstring& path : paths) {
    if (IsFilePresent(path) == PRC_OK) return PRC_OK;
  }
  return PRC_ERR_GENERAL;
}

int32_t CFileUtils::AreAllFilesPresent(const std::vector<std::wstring>& paths) {
  for (const std::wstring& path : paths) {
    if (IsFilePresent(path) != PRC_OK) return PRC_ERR_NOT_FOUND;
  }
  return PRC_OK;
}

int32_t CFileUtils::EnsureFilePathExists(const std::wstring& path) {
  if (::access(Narrow(path).c_str(), F_OK) != 0) return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  return PRC_OK;
}

// ---- sizes ----

int32_t CFileUtils::GetFileSize(FILE** stream, int32_t& size) {
  if (stream == nullptr || *stream == nullptr) return PRC_ERR_INVALIDARGS;
  FILE* f = *stream;
  const off_t position = ::ftello(f);
  ::fseeko(f, 0, SEEK_END);
  const off_t end = ::ftello(f);
  ::fseeko(f, position, SEEK_SET);
  // An unseekable stream has no size, and a size of 2 GiB or more does not fit.
  if (end < 0 || end > kMaxSize32) return PRC_ERR_GENERAL;
  size = static_cast<int32_t>(end);
  return PRC_OK;
}

int32_t CFileUtils::GetFileSize(FILE* stream, int32_t& size) {
  if (stream == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  const off_t position = ::ftello(stream);
  if (position < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (::fseeko(stream, 0, SEEK_END) != 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const off_t end = ::ftello(stream);
  if (::fseeko(stream, position, SEEK_SET) != 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (end < 0 || end > kMaxSize32) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  size = static_cast<int32_t>(end);
  return PRC_OK;
}

int32_t CFileUtils::GetFileSize(const std::wstring& path, int32_t& size) {
  size = 0;
  // A size, as stat gives it through a link too; no content is handed out.
  FILE* f = OpenRegularStream(path, LinkPolicy::FollowLast);
  if (f == nullptr) return PRC_ERR_GENERAL;
  ::fseeko(f, 0, SEEK_END);
  const off_t end = ::ftello(f);
  std::fclose(f);
  if (end < 0 || end > kMaxSize32) return PRC_ERR_GENERAL;
  size = static_cast<int32_t>(end);
  return PRC_OK;
}

int32_t CFileUtils::GetFileSize(const std::wstring& path, unsigned long long& size) {
  struct stat st;
  if (::stat(Narrow(path).c_str(), &st) != 0) {
    return PELUX_FUNNEL(errno == EACCES ? PRC_ERR_ACCESSDENIED : PRC_ERR_GENERAL);
  }
  size = static_cast<unsigned long long>(st.st_size);
  return PRC_OK;
}

int32_t CFileUtils::GetFileSize(int descriptor, unsigned long long& size) {
  struct stat st;
  if (::fstat(descriptor, &st) != 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  size = static_cast<unsigned long long>(st.st_size);
  return PRC_OK;
}

int32_t CFileUtils::GetFileSizeByRead(const std::wstring& path, unsigned long long& size) {
  FILE* f = OpenRegularStream(path, LinkPolicy::NoFollow);
  if (f == nullptr) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  size = 0;
  // The stream is ours alone, so the unlocked form of the one-byte read is safe.
  while (getc_unlocked(f) != EOF) ++size;
  // A read that failed (a folder, an I/O error) is not the end of the file.
  const bool readFailed = std::ferror(f) != 0;
  if (std::fclose(f) != 0 || readFailed) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PRC_OK;
}

int32_t CFileUtils::GetFileSizeEx(const std::wstring& path, unsigned long long& size,
                                  int32_t flags) {
  size = 0;
  int32_t result = PRC_ERR_GENERAL;
  if ((flags & 1) != 0) {
    if (GetFileSize(path, size) == PRC_OK) result = PRC_OK;
  }
  if (size == 0 && (flags & 2) != 0) {
    if (GetFileSizeByRead(path, size) == PRC_OK) result = PRC_OK;
  }
  return PELUX_FUNNEL(result);
}

// ---- permissions, type and time ----

int32_t CFileUtils::GetPermissions(const std::wstring& path, int32_t* read, int32_t* write,
                                   int32_t* execute) {
  struct stat st;
  if (::stat(Narrow(path).c_str(), &st) != 0) {
    return PELUX_FUNNEL(errno == EACCES ? PRC_ERR_ACCESSDENIED : PRC_ERR_GENERAL);
  }
  int r = 0, w = 0, x = 0;
  const mode_t mode = st.st_mode;
  // The rights the system grants are decided by the effective ids.
  const uid_t uid = ::geteuid();
  if (uid == 0) {
    r = 1;
    w = 1;
    x = (mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0 ? 1 : 0;
  } else if (uid == st.st_uid) {
    r = (mode & S_IRUSR) != 0;
    w = (mode & S_IWUSR) != 0;
    x = (mode & S_IXUSR) != 0;
  } else if (::getegid() == st.st_gid) {
    r = (mode & S_IRGRP) != 0;
    w = (mode & S_IWGRP) != 0;
    x = (mode & S_IXGRP) != 0;
  } else {
    r = (mode & S_IROTH) != 0;
    w = (mode & S_IWOTH) != 0;
    x = (mode & S_IXOTH) != 0;
  }
  if (read != nullptr) *read = r;
  if (write != nullptr) *write = w;
  if (execute != nullptr) *execute = x;
  return PRC_OK;
}

int32_t CFileUtils::IsRegularFile(const std::wstring& path, int32_t& answer) {
  struct stat st;
  if (::stat(Narrow(path).c_str(), &st) != 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  answer = S_ISREG(st.st_mode) ? 1 : 0;
  return PRC_OK;
}

int32_t CFileUtils::IsFolder(const std::wstring& path, int32_t& answer) {
  struct stat st;
  if (::stat(Narrow(path).c_str(), &st) != 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  answer = S_ISDIR(st.st_mode) ? 1 : 0;
  return PRC_OK;
}

int32_t CFileUtils::IsSymbolicLink(const std::wstring& path, int32_t& answer) {
  struct stat st;
  if (::lstat(Narrow(path).c_str(), &st) != 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  answer = S_ISLNK(st.st_mode) ? 1 : 0;
  return PRC_OK;
}

int32_t CFileUtils::Modtime(const std::wstring& path, typeTime& time, LinkPolicy links) {
  struct stat st;
  const int fd = OpenRegularFile(Narrow(path), O_RDONLY, links, &st);
  if (fd < 0) return PELUX_FUNNEL(errno == EACCES ? PRC_ERR_ACCESSDENIED : PRC_ERR_GENERAL);
  ::close(fd);
  struct tm local;
  if (::localtime_r(&st.st_mtime, &local) == nullptr) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  time = typeTime(local);
  return PRC_OK;
}

// ---- path text ----

int32_t CFileUtils::Dirname(const std::wstring& path, std::wstring& folder) {
  if (path.empty()) return PRC_ERR_INVALIDARGS;
  const std::wstring::size_type slash = path.rfind(L'/');
  if (slash == std::wstring::npos) return PRC_ERR_GENERAL;
  folder = path.substr(0, slash);
  return PRC_OK;
}

int32_t CFileUtils::Basename(const std::wstring& path, std::wstring& name) {
  if (path.empty()) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  const std::wstring::size_type slash = path.rfind(L'/');
  if (slash == std::wstring::npos) {
    name = path;
    return PRC_OK;
  }
  name = path.substr(slash + 1);
  return PELUX_FUNNEL(name.empty() ? PRC_ERR_GENERAL : PRC_OK);
}

int32_t CFileUtils::SimplifyPath(const std::wstring& path, std::wstring& result) {
  if (path.empty()) {
    result.clear();
    return PRC_OK;
  }
  std::vector<std::wstring> kept;
  for (const std::wstring& piece : CStringUtils::Separate(path, L"/")) {
    if (piece.empty() || piece == L".") continue;
    if (piece == L"..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(piece);
  }
  std::wstring out = path[0] == L'/' ? L"/" : L"";
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += L'/';
    out += kept[i];
  }
  result = out;
  return PELUX_FUNNEL(PRC_OK);
}

// ---- folders ----

int32_t CFileUtils::GetCurrentUserHomeDirectory(std::wstring& home) {
  char login[LOGIN_NAME_MAX + 1];
  if (::getlogin_r(login, sizeof(login)) == 0 && login[0] != '\0') {
    long bufferSize = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    if (bufferSize <= 0) bufferSize = 16384;
    std::vector<char> buffer(static_cast<size_t>(bufferSize));
    struct passwd entry;
    struct passwd* found = nullptr;
    // Grow the buffer while the entry does not fit.
    int rc;
    while ((rc = ::getpwnam_r(login, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
    }
    if (rc == 0 && found != nullptr && found->pw_dir != nullptr) {
      home = CStringUtils::StringToWString(std::string(found->pw_dir));
      return PRC_OK;
    }
  }
  const char* env = std::getenv("HOME");
  home = env != nullptr ? CStringUtils::StringToWString(std::string(env)) : std::wstring();
  if (home.empty()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PRC_OK;
}

int32_t CFileUtils::GetWorkingDirectory(std::wstring& folder) {
  std::vector<char> buffer(256);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    // Only an answer that does not fit is worth another try with a larger buffer.
    if (errno != ERANGE) return PRC_ERR_GENERAL;
    buffer.resize(buffer.size() * 2);
  }
  folder = CStringUtils::StringToWString(std::string(buffer.data()));
  return PRC_OK;
}

int32_t CFileUtils::GetTempDir(std::wstring& /*folder*/) { return PRC_ERR_NOTIMPLEMENTED; }

int32_t CFileUtils::GetTempFile(std::wstring& path) {
  // mkstemp creates the file exclusively (no existing file or link can stand in its place)
  // with mode 0600.
  std::string name = std::string(P_tmpdir) + "/velmora.XXXXXX";
  const int fd = ::mkostemp(&name[0], O_CLOEXEC);
  if (fd < 0) return PELUX_FUNNEL(PRC_ERR_NATIVEAPI);
  ::close(fd);

  path = CStringUtils::StringToWString(name);
  // On system 10.7 the temporary folder is reached through /private.
  std::wstring version;
  if (CAppleUtils::GetOSVersion(version) == PRC_OK &&
      CStringUtils::BeginsWith(version, L"10.7", 0)) {
    path = L"/private" + path;
  }
  return PRC_OK;
}

// ---- links ----

int32_t CFileUtils::ReadSymbolicLink(const std::wstring& path, std::wstring& target,
                                     bool recursive) {
  target.clear();
  std::wstring current = path;
  for (int pass = 1;; ++pass) {
    if (pass > kMaxLinkPasses) return PELUX_FUNNEL(PRC_ERR_GENERAL);

    int32_t isLink = 0;
    if (IsSymbolicLink(current, isLink) != PRC_OK) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    if (isLink == 0) {
      if (!recursive) return PELUX_FUNNEL(PRC_ERR_GENERAL);
      if (target.empty()) target = path;
      return PRC_OK;
    }

    // A target as long as PATH_MAX fits; anything longer fails instead of being cut short.
    char content[PATH_MAX + 1];
    const ssize_t n = ::readlink(Narrow(current).c_str(), content, sizeof(content));
    if (n < 0) {
      if (errno == EINVAL) return PELUX_FUNNEL(recursive ? PRC_OK : PRC_ERR_GENERAL);
      return PELUX_FUNNEL(errno == EACCES ? PRC_ERR_ACCESSDENIED : PRC_ERR_GENERAL);
    }
    if (n >= static_cast<ssize_t>(sizeof(content))) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    content[n] = '\0';

    target = CStringUtils::StringToWString(std::string(content, static_cast<size_t>(n)));
    if (target.empty()) return PELUX_FUNNEL(PRC_ERR_GENERAL);

    if (target[0] != L'/') {
      // A relative content is relative to the link's own folder.
      std::wstring folder;
      if (Dirname(current, folder) != PRC_OK) return PELUX_FUNNEL(PRC_ERR_GENERAL);
      std::wstring simplified;
      SimplifyPath(folder + L"/" + target, simplified);
      target = simplified;
    }

    if (!recursive) return PRC_OK;
    current = target;
  }
}

// ---- deletion ----

int32_t CFileUtils::DeleteFile(const std::wstring& path) {
  std::string narrow;
  if (!fileutils::RemovalPath(path, narrow)) return PRC_ERR_INVALIDARGS;
  if (std::remove(narrow.c_str()) == 0) return PRC_OK;
  if (errno == ENOENT) return PRC_OK;
  return PELUX_FUNNEL(errno == EACCES ? PRC_ERR_ACCESSDENIED : PRC_ERR_IO_ERROR);
}

// ---- whole-file text ----

namespace {

int32_t ReadTextFile(const std::wstring& path, std::wstring& text, unsigned long long maxSize) {
  text.clear();
  struct stat st;
  FILE* f = OpenRegularStream(path, LinkPolicy::NoFollow, &st);
  if (f == nullptr) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (static_cast<unsigned long long>(st.st_size) > maxSize) {
    Discard(f);
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  std::string bytes;
  char block[4096];
  size_t count;
  bool tooLarge = false;
  while ((count = std::fread(block, 1, sizeof block, f)) > 0) {
    // A file that grows past the cap while it is read fails.
    if (bytes.size() + count > maxSize) {
      tooLarge = true;
      break;
    }
    bytes.append(block, count);
  }
  text = CFileUtils::DecodeTextFileBytes(bytes);

  // A read that failed (an I/O error) is not an empty file.
  const bool readFailed = std::ferror(f) != 0 || tooLarge;
  if (std::fclose(f) != 0 || readFailed) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PRC_OK;
}

}  // namespace

std::wstring CFileUtils::DecodeTextFileBytes(const std::string& bytes) {
  // The text files read have always been decoded a block at a time, a zero ending only the
  // block it is in; the blocks are kept so that a file reads the same wherever it is decoded.
  const size_t kBlock = 1023;
  const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t size = bytes.size();
  const bool littleEndian = size >= 2 && data[0] == 0xFF && data[1] == 0xFE;
  const bool bigEndian = size >= 2 && data[0] == 0xFE && data[1] == 0xFF;
  std::wstring text;
  if (littleEndian || bigEndian) {
    // UTF-16 units after the mark, one wide character each; an odd last byte is not read.
    const size_t units = (size - 2) / 2;
    for (size_t first = 0; first < units; first += kBlock) {
      const size_t last = std::min(units, first + kBlock);
      for (size_t i = first; i < last; ++i) {
        const unsigned b0 = data[2 + 2 * i];
        const unsigned b1 = data[3 + 2 * i];
        const unsigned unit = littleEndian ? b0 + 256 * b1 : b0 * 256 + b1;
        if (unit == 0) break;
        text += static_cast<wchar_t>(unit);
      }
    }
    return text;
  }
  // The two bytes looked at for a mark, then blocks, each up to its first zero.
  std::string narrow;
  const size_t head = std::min<size_t>(2, size);
  AppendUpToZero(narrow, bytes.data(), head);
  for (size_t first = head; first < size; first += kBlock)
    AppendUpToZero(narrow, bytes.data() + first, std::min(kBlock, size - first));
  return CStringUtils::StringToWString(narrow);
}

int32_t CFileUtils::ReadFromTextFile(const std::wstring& path, std::wstring& text) {
  return ReadTextFile(path, text, kMaxTextFileSize);
}

int32_t CFileUtils::ReadFromTextFileWithin(const std::wstring& path, std::wstring& text,
                                           unsigned long long maxSize) {
  return ReadTextFile(path, text, maxSize);
}

int32_t CFileUtils::ReadFromUTF8File(const std::wstring& path, std::wstring& text) {
  std::string content;
  const int error = ReadRegularFile(Narrow(path), LinkPolicy::NoFollow, content, kMaxTextFileSize);
  if (error != 0) {
    // A pipe, device or folder where the file is expected, or a file beyond the cap.
    if (error == EINVAL || error == EFBIG || error == EISDIR) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  }

  text.clear();
  std::u16string units;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    const std::string::const_iterator first = content.begin() + static_cast<std::ptrdiff_t>(start);
    const std::string::const_iterator last = content.begin() + static_cast<std::ptrdiff_t>(end);
    if (!utf8::is_valid(first, last)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    units.clear();
    utf8::utf8to16(first, last, std::back_inserter(units));
    for (char16_t unit : units) text += static_cast<wchar_t>(unit);
    start = end + 1;
  }
  return PRC_OK;
}

int32_t CFileUtils::ReadTextFromFile(const std::wstring& path, std::wstring& text,
                                     bool removeAfter) {
  int32_t result = ReadFromTextFile(path, text);
  if (removeAfter) {
    if (DeleteFile(path) != PRC_OK && result == PRC_OK) result = PRC_ERR_GENERAL;
  }
  return PELUX_FUNNEL(result);
}

int32_t CFileUtils::GetIniString(const std::wstring& path, const std::wstring& section,
                                 const std::wstring& key, std::wstring& value) {
  std::wstring text;
  const int32_t rc = ReadFromTextFile(path, text);
  if (rc != PRC_OK) {
    return PELUX_FUNNEL(rc == PRC_ERR_ACCESSDENIED || rc == PRC_ERR_INVALIDSTATE
                            ? rc
                            : PRC_ERR_GENERAL);
  }
  return PELUX_FUNNEL(CStringUtils::GetIniString(text, section, key, value));
}

int32_t CFileUtils::WriteToTextFile(const std::wstring& path, const std::wstring& text) {
  const std::string narrow = CStringUtils::WStringToString(text);
  // A text that has no narrow form would silently become an empty file: leave the file alone.
  if (narrow.empty() && !text.empty()) return PELUX_FUNNEL(PRC_ERR_GENERAL);

  // Through a new file beside it renamed over it: a link at the path is refused, never written
  // through, and an existing file keeps its owner and mode.
  if (ReplaceFile(Narrow(path), narrow.data(), narrow.size()) != 0) {
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  return PRC_OK;
}

// ---- bytes ----

int32_t CFileUtils::ReadFromBinaryFile(const std::wstring& path, typeByteStream& bytes) {
  FILE* f = OpenRegularStream(path, LinkPolicy::NoFollow);
  if (f == nullptr) return PELUX_FUNNEL(PRC_ERR_GENERAL);

  unsigned long long size = 0;
  // Within the general cap: the whole file is kept in memory.
  if (GetFileSizeEx(path, size, 3) != PRC_OK || size > kMaxReadSize) {
    Discard(f);
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  const int32_t wanted = static_cast<int32_t>(size);
  bytes = typeByteStream(nullptr, wanted);
  if (bytes.getSize() != wanted) {
    Discard(f);
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }

  unsigned char* data = bytes.getPtr();
  unsigned long long count = 0;
  int c;
  while ((c = getc_unlocked(f)) != EOF) {
    if (count < size) data[count] = static_cast<unsigned char>(c);
    ++count;
  }
  const bool readFailed = std::ferror(f) != 0;
  if (std::fclose(f) != 0 || readFailed || count != size) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PRC_OK;
}

int32_t CFileUtils::ReadFromBinaryFile(const std::wstring& path, typeByteStream& bytes,
                                       unsigned int offset, unsigned int length) {
  FILE* f = OpenRegularStream(path, LinkPolicy::NoFollow);
  if (f == nullptr) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (::fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) {
    Discard(f);
    return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  }
  // A byte stream holds less than 2 GiB.
  if (length > static_cast<unsigned int>(kMaxSize32)) {
    Discard(f);
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  const int32_t wanted = static_cast<int32_t>(length);
  bytes = typeByteStream(nullptr, wanted);
  if (bytes.getSize() != wanted) {
    Discard(f);
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  const size_t got = wanted > 0 ? std::fread(bytes.getPtr(), 1, length, f) : 0;
  int32_t result = got == length ? PRC_OK : PRC_ERR_GENERAL;
  if (std::fclose(f) != 0) result = PRC_ERR_GENERAL;
  return PELUX_FUNNEL(result);
}

int32_t CFileUtils::ReadBinarySectionFromFile(const std::wstring& path, unsigned int offset,
                                              unsigned int length, typeByteStream& bytes) {
  FILE* f = OpenRegularStream(path, LinkPolicy::NoFollow);
  if (f == nullptr) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (::fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0 ||
      length > static_cast<unsigned int>(kMaxSize32)) {
    Discard(f);
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[length > 0 ? length : 1]);
  if (!buffer) {
    Discard(f);
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  const size_t got = length > 0 ? std::fread(buffer.get(), 1, length, f) : 0;
  const bool closed = std::fclose(f) == 0;
  if (got != length) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  bytes = typeByteStream(buffer.get(), static_cast<int32_t>(length));
  return PELUX_FUNNEL(closed ? PRC_OK : PRC_ERR_GENERAL);
}
