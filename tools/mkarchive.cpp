// mkarchive: makes an encrypted archive from readable files.
//
//   mkarchive [--unchecked] <archive> <entry name> <file> [<entry name> <file> ...]
//
// Every entry of the zip archive written is a DES container (the archive pass phrase of the
// build) holding an LZARI stream of the file's bytes: exactly what CArchiveLib reads.
//
// It may run as root in folders other users control (a package built there), so it reads and
// writes as the library does. Each source is taken only when it is a regular file, opened
// without waiting (a pipe or device is refused at once); as root only when root trusts it
// (CFileUtils::ReadRegularFileRootTrusts: never through a link at its name), so that a user's
// link cannot pack a file only root may read into an archive the user reads. Every source is
// read before anything is written. The archive is written into a new file of its own beside it
// (created exclusively under a name no one can guess, owner-only until done) through that
// descriptor, flushed and renamed over the archive's name: whatever stood there (a link
// included) is replaced, never written through, and on any failure the old archive stays as
// it was.
//
// Every entry is written only as a text the reader takes (UTF-8, not UTF-16 or UTF-32), an
// entry named tables_mac.xml only as tables the framework would load (well-formed XML, each
// required table once), whatever the archive is called, and an archive named tables.dat only
// with both its entries; names are compared regardless of case, as the Mac's volumes and the
// archive reader compare them. Otherwise each fault is named and nothing is written.
// --unchecked writes it as given, for the tests of the readers' own refusals.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include <ioapi.h>
#include <zip.h>

#include "ArchiveText.h"
#include "CryptoDES.h"
#include "DbTableSet.h"
#include "FileUtils.h"
#include "LZARI.h"
#include "VelmoraBuildSecrets.h"

namespace {

// What stands at `path` when it was not taken as a regular file, for the message only (the file
// read is never looked up by name again): a link at the name is looked at itself as root, and
// followed otherwise, as the read was.
std::string notRegularFile(const std::string& path, bool asRoot) {
  struct stat st;
  if ((asRoot ? ::lstat(path.c_str(), &st) : ::stat(path.c_str(), &st)) != 0)
    return "is not a regular file";
  if (S_ISDIR(st.st_mode)) return "is a folder, not a regular file";
  if (S_ISFIFO(st.st_mode)) return "is a pipe (FIFO), not a regular file";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "is a device, not a regular file";
  if (S_ISSOCK(st.st_mode)) return "is a socket, not a regular file";
  return "is not a regular file";
}

// The bytes of the source at `path` and its status, as the library reads a file others may
// control: a regular file only, opened without waiting, at most kMaxReadSize bytes. As root only
// a file root trusts, never through a link at its name; otherwise a link there is followed (a
// build tree links its sources). Empty, or why the source is refused.
std::string readSource(const std::string& path, bool asRoot, std::string& content,
                       struct stat& status) {
  int error;
  std::string refusal;
  if (asRoot) {
    // Root's rule judges an absolute path; a relative one is judged from the current folder.
    std::string absolute = path;
    if (absolute.empty() || absolute[0] != '/') {
      char here[PATH_MAX];
      if (::getcwd(here, sizeof here) == nullptr)
        return std::string("the current folder cannot be named: ") + std::strerror(errno);
      absolute = std::string(here) + (here[1] == '\0' ? "" : "/") + path;
    }
    error = CFileUtils::ReadRegularFileRootTrusts(absolute, content, CFileUtils::kMaxReadSize,
                                                  refusal, &status);
  } else {
    const int descriptor =
        CFileUtils::OpenRegularFile(path, O_RDONLY, LinkPolicy::FollowLast, &status);
    error = descriptor < 0 ? errno
                           : CFileUtils::ReadOpenFile(descriptor, status, content,
                                                      CFileUtils::kMaxReadSize);
  }
  if (error == 0) return std::string();
  if (!refusal.empty()) return "not trusted by root: " + refusal;
  if (error == EINVAL) return notRegularFile(path, asRoot);
  if (error == EFBIG)
    return "holds more than " + std::to_string(CFileUtils::kMaxReadSize >> 20) + " MiB";
  return std::strerror(error);
}

// The entry's bytes: the LZARI stream of the text, in a DES container.
bool encodeEntry(const std::string& text, std::string& entry) {
  LZARI_Compress* lzari = new LZARI_Compress();
  unsigned char* stream = nullptr;
  long length = lzari->lzari_compress(&stream, reinterpret_cast<unsigned char*>(
                                                   const_cast<char*>(text.data())),
                                      static_cast<long>(text.size()));
  delete lzari;
  if (stream == nullptr || length < 8) {
    LZARI_Compress::freebuffer(&stream);
    return false;
  }
  std::string compressed(reinterpret_cast<const char*>(stream), static_cast<size_t>(length));
  LZARI_Compress::freebuffer(&stream);
  CryptoDES crypto;
  return crypto.Crypt_From_Data_To_Data(VELMORA_ARCHIVE_PASSPHRASE, compressed, entry);
}

bool addEntry(zipFile zf, const std::string& name, time_t when, const std::string& entry) {
  zip_fileinfo info;
  std::memset(&info, 0, sizeof info);
  struct tm local;
  localtime_r(&when, &local);
  info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
  info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
  info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
  info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
  info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
  info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
  if (zipOpenNewFileInZip(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                          Z_DEFAULT_COMPRESSION) != ZIP_OK)
    return false;
  bool ok = zipWriteInFileInZip(zf, entry.data(), static_cast<unsigned>(entry.size())) == ZIP_OK;
  if (zipCloseFileInZip(zf) != ZIP_OK) ok = false;
  return ok;
}

// The zip writer's "open" hands back the stream it was given: the archive is written through
// the new file's own descriptor, never by opening a name again.
voidpf ZCALLBACK openGivenStream(voidpf opaque, const void*, int) { return opaque; }

// Why the zip writer failed: the system's reason when a call of its stream set one.
std::string writeFault() {
  return errno != 0 ? std::strerror(errno) : "the zip writer failed";
}

// Writes the entries, encoded, as a zip archive into the open file `descriptor` (which stays
// the caller's); false once a fault is named.
bool writeArchive(int descriptor, const std::string& archive,
                  const std::vector<std::string>& names, const std::vector<std::string>& sources,
                  const std::vector<std::string>& texts, const std::vector<time_t>& times) {
  const int copy = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  FILE* stream = copy < 0 ? nullptr : ::fdopen(copy, "w+b");
  if (stream == nullptr) {
    std::fprintf(stderr, "mkarchive: cannot write %s: %s\n", archive.c_str(), std::strerror(errno));
    if (copy >= 0) ::close(copy);
    return false;
  }
  zlib_filefunc64_def io;
  fill_fopen64_filefunc(&io);
  io.zopen64_file = openGivenStream;
  io.opaque = stream;
  // A writer that fails to start has closed the stream it was given.
  zipFile zf = zipOpen2_64(archive.c_str(), APPEND_STATUS_CREATE, nullptr, &io);
  if (zf == nullptr) {
    std::fprintf(stderr, "mkarchive: cannot write %s\n", archive.c_str());
    return false;
  }
  bool ok = true;
  for (size_t i = 0; ok && i < names.size(); ++i) {
    std::string entry;
    if (!encodeEntry(texts[i], entry)) {
      std::fprintf(stderr, "mkarchive: cannot encode %s\n", sources[i].c_str());
      ok = false;
      continue;
    }
    errno = 0;
    if (!addEntry(zf, names[i], times[i], entry)) {
      std::fprintf(stderr, "mkarchive: cannot write entry %s of %s: %s\n", names[i].c_str(),
                   archive.c_str(), writeFault().c_str());
      ok = false;
    }
  }
  // Closing flushes the stream: a full disk or a file-size limit shows here at the latest.
  errno = 0;
  if (zipClose(zf, nullptr) != ZIP_OK && ok) {
    std::fprintf(stderr, "mkarchive: cannot write %s: %s\n", archive.c_str(),
                 writeFault().c_str());
    ok = false;
  }
  return ok;
}

int usage() {
  std::fprintf(stderr,
               "usage: mkarchive [--unchecked] <archive> <entry name> <file> [<entry name> <file> ...]\n"
               "Writes each file as an encrypted entry of the archive, under its entry name.\n"
               "A tables.dat holds two entries: tables_mac.xml (the data tables) and VERSION\n"
               "(the tables' version text), e.g.\n"
               "  mkarchive tables.dat tables_mac.xml tables_mac.xml VERSION VERSION\n"
               "An archive is refused, each fault named, unless every file is UTF-8 (not UTF-16\n"
               "or UTF-32), an entry tables_mac.xml is well-formed XML holding each of the tables\n"
               "ImplementationsForMethods, Implementations, Methods and Inputs once, and an\n"
               "archive named tables.dat holds both entries; --unchecked writes it all the same\n"
               "(a test fixture of broken entries). A file is taken only as a regular file (a\n"
               "link at its name followed, but not as root: as root only a file root trusts).\n");
  return 2;
}

// The index of the entry whose name is `name` regardless of case, as the archive reader finds
// it; -1 when there is none.
int findEntry(const std::vector<std::string>& names, const char* name) {
  for (size_t i = 0; i < names.size(); ++i)
    if (strcasecmp(names[i].c_str(), name) == 0) return static_cast<int>(i);
  return -1;
}

// What keeps the framework from reading these entries, one text a fault: each entry's text by
// the reader's one rule (the reader takes an entry's text up to its first NUL byte and refuses
// it unless it is UTF-8 throughout), the tables entry as the loader reads it whatever the
// archive is called, and for a tables.dat both its entries.
std::vector<std::string> archiveFaults(bool tablesArchive, const std::vector<std::string>& names,
                                       const std::vector<std::string>& sources,
                                       const std::vector<std::string>& texts) {
  std::vector<std::string> faults;
  const int tables = findEntry(names, Pelux::kDbTablesEntry);
  const int version = findEntry(names, Pelux::kDbVersionEntry);
  if (tablesArchive && tables < 0)
    faults.push_back(std::string("no entry ") + Pelux::kDbTablesEntry + " (the tables)");
  if (tablesArchive && version < 0)
    faults.push_back(std::string("no entry ") + Pelux::kDbVersionEntry +
                     " (the tables' version text)");
  bool tablesReadable = true;
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string fault = Pelux::archiveTextFault(texts[i].data(), texts[i].size());
    if (fault.empty()) continue;
    faults.push_back(sources[i] + ": " + fault);
    if (static_cast<int>(i) == tables) tablesReadable = false;
  }
  if (tables < 0 || !tablesReadable) return faults;
  const size_t entry = static_cast<size_t>(tables);
  const std::string& text = texts[entry];
  TiXmlDocument document;
  const std::string xmlFault = Pelux::dbParseTablesText(
      text.c_str(), Pelux::archiveTextLength(text.data(), text.size()), document);
  if (!xmlFault.empty()) {
    faults.push_back(sources[entry] + ": " + xmlFault);
    return faults;
  }
  TiXmlElement* found[Pelux::kDbRequiredTableCount];
  for (const std::string& fault : Pelux::dbFindRequiredTables(document, found))
    faults.push_back(fault + " in entry " + names[entry] + " (" + sources[entry] + ")");
  return faults;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;  // the archive's argument
  bool checked = true;
  if (argc > 1 && std::strcmp(argv[1], "--unchecked") == 0) {
    checked = false;
    first = 2;
  }
  if (argc - first < 3 || (argc - first - 1) % 2 != 0) return usage();
  // The compressor reports its progress on standard output; a build tool stays quiet.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;

  const std::string archive = argv[first];
  std::vector<std::string> names;
  std::vector<std::string> sources;
  std::set<std::string> seen;
  for (int i = first + 1; i < argc; i += 2) {
    std::string name = argv[i];
    if (name.empty() || !seen.insert(name).second) {
      std::fprintf(stderr, "mkarchive: empty or repeated entry name '%s'\n", argv[i]);
      return 1;
    }
    names.push_back(name);
    sources.push_back(argv[i + 1]);
  }
  const bool asRoot = ::geteuid() == 0;
  std::vector<std::string> texts(names.size());
  std::vector<time_t> times(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    struct stat status;
    const std::string refusal = readSource(sources[i], asRoot, texts[i], status);
    if (!refusal.empty()) {
      std::fprintf(stderr, "mkarchive: cannot read %s: %s\n", sources[i].c_str(),
                   refusal.c_str());
      return 1;
    }
    times[i] = status.st_mtime;
  }

  const std::string::size_type slash = archive.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : slash == 0 ? "/" : archive.substr(0, slash);
  const std::string fileName = slash == std::string::npos ? archive : archive.substr(slash + 1);
  if (fileName.empty() || fileName == "." || fileName == "..") {
    std::fprintf(stderr, "mkarchive: %s names no file\n", archive.c_str());
    return 1;
  }
  if (checked) {
    const std::vector<std::string> faults =
        archiveFaults(strcasecmp(fileName.c_str(), "tables.dat") == 0, names, sources, texts);
    for (const std::string& fault : faults)
      std::fprintf(stderr, "mkarchive: %s not written: %s\n", archive.c_str(), fault.c_str());
    if (!faults.empty()) return 1;
  }

  // The archive becomes this run's new file, with the mode a new file of it gets.
  const int folderDescriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderDescriptor < 0) {
    std::fprintf(stderr, "mkarchive: cannot write %s: %s: %s\n", archive.c_str(), folder.c_str(),
                 std::strerror(errno));
    return 1;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat keep = {};
  keep.st_uid = ::geteuid();
  keep.st_gid = ::getegid();
  keep.st_mode = S_IFREG | (0666 & ~mask);
  bool ok;
  {
    CFileReplacement replacement;
    int result = replacement.Begin(folderDescriptor, fileName, keep, EntryAtName::Replace);
    if (result != 0) {
      std::fprintf(stderr, "mkarchive: cannot write %s: no new file can be made beside it: %s\n",
                   archive.c_str(), std::strerror(result));
      ok = false;
    } else {
      ok = writeArchive(replacement.Descriptor(), archive, names, sources, texts, times);
      if (ok && (result = replacement.Commit()) != 0) {
        std::fprintf(stderr, "mkarchive: cannot write %s: %s\n", archive.c_str(),
                     std::strerror(result));
        ok = false;
      }
    }
  }  // an abandoned replacement removes its new file
  ::close(folderDescriptor);
  return ok ? 0 : 1;
}
