#include "Unzip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <utime.h>
#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <unzip.h>

#include "FileUtils.h"

std::atomic<unsigned long> lasterrorU(ZR_OK);

namespace {

const unsigned int COPY_BUFFER_SIZE = 16384;
const unsigned long NOT_SEEKABLE = 0xFFFFFFFFUL;

// ---- the zip library reads through an LUFILE ----

voidpf ZCALLBACK luOpen(voidpf, const char* source, int) {
  // The "file name" handed to the library is the LUFILE itself.
  return const_cast<char*>(source);
}

uLong ZCALLBACK luRead(voidpf, voidpf stream, void* buffer, uLong size) {
  return static_cast<uLong>(lufread(buffer, 1, size, static_cast<LUFILE*>(stream)));
}

uLong ZCALLBACK luWrite(voidpf, voidpf, const void*, uLong) { return 0; }

long ZCALLBACK luTell(voidpf, voidpf stream) { return luftell(static_cast<LUFILE*>(stream)); }

long ZCALLBACK luSeek(voidpf, voidpf stream, uLong offset, int origin) {
  return lufseek(static_cast<LUFILE*>(stream), static_cast<long>(offset), origin) == 0 ? 0 : -1;
}

// The LUFILE belongs to the TUnzip, which closes it after the library is done with it.
int ZCALLBACK luClose(voidpf, voidpf) { return 0; }

int ZCALLBACK luError(voidpf, voidpf stream) { return luferror(static_cast<LUFILE*>(stream)); }

zlib_filefunc_def makeFileFuncs() {
  zlib_filefunc_def funcs;
  funcs.zopen_file = luOpen;
  funcs.zread_file = luRead;
  funcs.zwrite_file = luWrite;
  funcs.ztell_file = luTell;
  funcs.zseek_file = luSeek;
  funcs.zclose_file = luClose;
  funcs.zerror_file = luError;
  funcs.opaque = nullptr;
  return funcs;
}

unsigned long checkHandle(HZIP hz) {
  if (hz == nullptr) return ZR_ARGS;
  if (hz->flag != 1 || hz->unz == nullptr) return ZR_ZMODE;
  return ZR_OK;
}

unsigned long store(unsigned long code) {
  lasterrorU = code;
  return code;
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Removes the prefixes that would place an entry outside the folder it is unpacked to: drive
// letters, leading separators, leading "../" parts, and everything up to a ".." part inside.
const char* cleanEntryName(const char* name) {
  const char* s = name;
  for (;;) {
    if (s[0] != 0 && s[1] == ':') {
      s += 2;
      continue;
    }
    if (isSeparator(s[0])) {
      s++;
      continue;
    }
    if (s[0] == '.' && s[1] == '.' && isSeparator(s[2])) {
      s += 3;
      continue;
    }
    static const char* const kParents[4] = {"\\..\\", "\\../", "/../", "/..\\"};
    const char* found = nullptr;
    for (const char* parent : kParents) {
      found = std::strstr(s, parent);
      if (found != nullptr) {
        s = found + 4;
        break;
      }
    }
    if (found != nullptr) continue;
    return s;
  }
}

// True when a relative path has a ".." part, which would leave the folder it is relative to.
bool hasParentPart(const std::string& path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

// Opens (creating as needed) the folders of `folder` one by one below the open folder `dirfd`,
// never following a symbolic link. Takes ownership of dirfd; returns the innermost folder or -1.
int openFoldersBelow(int dirfd, const std::string& folder) {
  size_t start = 0;
  while (dirfd >= 0 && start < folder.size()) {
    size_t end = folder.find('/', start);
    if (end == std::string::npos) end = folder.size();
    std::string part = folder.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (mkdirat(dirfd, part.c_str(), 0755) != 0 && errno != EEXIST) {
      close(dirfd);
      return -1;
    }
    int next = openat(dirfd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(dirfd);
    dirfd = next;
  }
  return dirfd;
}

// The base folder without its trailing separator ("/" for the root), opened as a folder.
int openBaseFolder(const char* base) {
  std::string folder = base;
  while (folder.size() > 1 && isSeparator(folder.back())) folder.pop_back();
  if (folder.empty()) folder = ".";
  EnsureDirectory(folder.c_str(), "");
  return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Decryption and inflation of the entry open for reading

struct UnzEntryReader {
  unzFile uf = nullptr;
  bool encrypted = false;
  uint32_t keys[3] = {0, 0, 0};
  bool deflated = false;
  z_stream zs;
  bool zinit = false;
  bool inputEnded = false;
  uint32_t crc = 0;
  uint32_t expectedCrc = 0;
  uint64_t expectedSize = 0;
  uint64_t produced = 0;
  bool finished = false;
  unsigned long failure = ZR_OK;
  std::string damage;  // what was found wrong, for a person: "its deflate stream is damaged: ..."
  std::vector<unsigned char> input;
  std::vector<unsigned char> stage;
  size_t stagePos = 0;
  size_t stageLen = 0;

  UnzEntryReader() { std::memset(&zs, 0, sizeof zs); }
  ~UnzEntryReader() {
    if (zinit) inflateEnd(&zs);
    if (uf != nullptr) unzCloseCurrentFile(uf);
    std::memset(keys, 0, sizeof keys);
  }

  // The traditional PKWARE stream cipher.
  static uint32_t crc32Byte(uint32_t c, unsigned char b) {
    return static_cast<uint32_t>(get_crc_table()[(c ^ b) & 0xFF]) ^ (c >> 8);
  }
  void updateKeys(unsigned char c) {
    keys[0] = crc32Byte(keys[0], c);
    keys[1] = (keys[1] + (keys[0] & 0xFF)) * 134775813u + 1;
    keys[2] = crc32Byte(keys[2], static_cast<unsigned char>(keys[1] >> 24));
  }
  unsigned char decryptByte(unsigned char c) {
    uint32_t temp = (keys[2] & 0xFFFF) | 2;
    unsigned char plain = c ^ static_cast<unsigned char>(((temp * (temp ^ 1)) >> 8) & 0xFF);
    updateKeys(plain);
    return plain;
  }
  void decrypt(unsigned char* data, size_t length) {
    if (!encrypted) return;
    for (size_t i = 0; i < length; i++) data[i] = decryptByte(data[i]);
  }

  // Raw bytes of the entry (decrypted); 0 at its end, negative on a read error.
  int readRaw(unsigned char* buffer, unsigned int length) {
    int got = unzReadCurrentFile(uf, buffer, length);
    if (got > 0) decrypt(buffer, static_cast<size_t>(got));
    return got;
  }

  void fail(unsigned long code, std::string what) {
    failure = code;
    damage = std::move(what);
    stagePos = stageLen = 0;
  }

  // Refills the stage with the next decoded bytes, or marks the end or a failure.
  void fill() {
    stagePos = stageLen = 0;
    if (finished || failure != ZR_OK) return;
    if (!deflated) {
      int got = readRaw(stage.data(), static_cast<unsigned int>(stage.size()));
      if (got < 0) return fail(ZR_FLATE, "its data cannot be read to its end");
      if (got == 0) {
        finished = true;
      } else {
        stageLen = static_cast<size_t>(got);
      }
    } else {
      while (stageLen == 0 && !finished) {
        if (zs.avail_in == 0 && !inputEnded) {
          int got = readRaw(input.data(), static_cast<unsigned int>(input.size()));
          if (got < 0) return fail(ZR_FLATE, "its data cannot be read to its end");
          if (got == 0) inputEnded = true;
          zs.next_in = input.data();
          zs.avail_in = static_cast<uInt>(got > 0 ? got : 0);
        }
        zs.next_out = stage.data();
        zs.avail_out = static_cast<uInt>(stage.size());
        int ret = inflate(&zs, Z_NO_FLUSH);
        stageLen = stage.size() - zs.avail_out;
        if (ret == Z_STREAM_END) {
          finished = true;
        } else if (ret == Z_BUF_ERROR) {
          // No progress possible: the compressed data ended before the deflate stream did.
          if (inputEnded && stageLen == 0) return fail(ZR_FLATE, "its deflate stream is cut short");
        } else if (ret == Z_DATA_ERROR) {
          return fail(ZR_FLATE, std::string("its deflate stream is damaged: ") +
                                    (zs.msg != nullptr ? zs.msg : "zlib found no way to read it"));
        } else if (ret != Z_OK) {
          return fail(ZR_FLATE, "zlib cannot inflate it (error " + std::to_string(ret) + ")");
        }
      }
    }
    if (stageLen > 0) {
      crc = static_cast<uint32_t>(::crc32(crc, stage.data(), static_cast<uInt>(stageLen)));
      produced += stageLen;
    }
    // Every entry is checked whole: its size and CRC must be the ones its header states. An
    // entry that grows past its stated size is damaged (or read with a wrong password that
    // passed the one-byte check) and is refused at once.
    if (produced > expectedSize && !finished)
      fail(ZR_FLATE, "it unpacks to more than the " + std::to_string(expectedSize) +
                         " bytes its header states");
    else if (finished && produced != expectedSize)
      fail(ZR_FLATE, "it unpacks to " + std::to_string(produced) + " bytes where its header states " +
                         std::to_string(expectedSize));
    else if (finished && crc != expectedCrc)
      fail(ZR_FLATE, encrypted ? "its data does not match its CRC-32 (or the password is wrong)"
                               : "its data does not match its CRC-32");
  }

  bool atEnd() const { return finished && failure == ZR_OK && stagePos == stageLen; }
};

// ---------------------------------------------------------------------------------------------
// LUFILE

unsigned long GetFilePosU(FILE* stream) {
  struct stat st;
  if (stream == nullptr || fstat(fileno(stream), &st) != 0) return NOT_SEEKABLE;
  if ((st.st_mode & S_IFMT) != S_IFREG) return NOT_SEEKABLE;
  long pos = ftell(stream);
  return pos < 0 ? NOT_SEEKABLE : static_cast<unsigned long>(pos);
}

LUFILE* lufopen(void* source, unsigned int length, unsigned long flag, unsigned long* error) {
  unsigned long ignored;
  if (error == nullptr) error = &ignored;
  if (flag != ZIP_HANDLE && flag != ZIP_FILENAME && flag != ZIP_MEMORY) {
    *error = ZR_ARGS;
    return nullptr;
  }
  if (source == nullptr) {
    *error = ZR_ARGS;
    return nullptr;
  }
  LUFILE* lf = new LUFILE();
  if (flag == ZIP_MEMORY) {
    lf->is_handle = false;
    lf->buf = source;
    lf->len = length;
    lf->pos = 0;
    *error = ZR_OK;
    return lf;
  }
  FILE* h;
  if (flag == ZIP_HANDLE) {
    h = static_cast<FILE*>(source);
  } else {
    h = std::fopen(static_cast<const char*>(source), "rbe");
    if (h == nullptr) {
      delete lf;
      *error = ZR_NOFILE;
      return nullptr;
    }
  }
  unsigned long pos = GetFilePosU(h);
  lf->is_handle = true;
  lf->h = h;
  lf->mustclosehandle = flag == ZIP_FILENAME;
  lf->herr = false;
  lf->canseek = pos != NOT_SEEKABLE;
  lf->initial_offset = lf->canseek ? pos : 0;
  *error = ZR_OK;
  return lf;
}

int lufclose(LUFILE* stream) {
  if (stream == nullptr) return -1;
  if (stream->is_handle && stream->mustclosehandle) std::fclose(stream->h);
  delete stream;
  return 0;
}

int luferror(LUFILE* stream) {
  return stream != nullptr && stream->is_handle && stream->herr ? 1 : 0;
}

long luftell(LUFILE* stream) {
  if (stream == nullptr) return 0;
  if (!stream->is_handle) return static_cast<long>(stream->pos);
  if (!stream->canseek) return 0;
  return static_cast<long>(GetFilePosU(stream->h) - stream->initial_offset);
}

int lufseek(LUFILE* stream, long offset, int whence) {
  if (stream == nullptr) return -1;
  if (!stream->is_handle) {
    if (whence == SEEK_SET)
      stream->pos = static_cast<unsigned int>(offset);
    else if (whence == SEEK_CUR)
      stream->pos += static_cast<unsigned int>(offset);
    else if (whence == SEEK_END)
      stream->pos = stream->len + static_cast<unsigned int>(offset);
    return 0;
  }
  if (!stream->canseek) return ESPIPE;
  // Positions in the archive count from where it began in the stream; moves from the current
  // position or from the end need no correction.
  if (whence == SEEK_SET)
    return std::fseek(stream->h, offset + static_cast<long>(stream->initial_offset), SEEK_SET);
  return std::fseek(stream->h, offset, whence);
}

size_t lufread(void* buffer, unsigned long size, unsigned long count, LUFILE* stream) {
  if (stream == nullptr || buffer == nullptr || size == 0) return 0;
  if (stream->is_handle) return std::fread(buffer, size, count, stream->h);
  unsigned long long wanted = static_cast<unsigned long long>(size) * count;
  unsigned long long left = stream->pos < stream->len ? stream->len - stream->pos : 0;
  if (wanted > left) wanted = left;
  if (wanted > 0)
    std::memcpy(buffer, static_cast<const unsigned char*>(stream->buf) + stream->pos,
                static_cast<size_t>(wanted));
  stream->pos += static_cast<unsigned int>(wanted);
  return static_cast<size_t>(wanted / size);
}

// ---------------------------------------------------------------------------------------------
// Helpers

void EnsureDirectory(const char* base, const char* folder) {
  std::string basePath;
  if (base != nullptr) {
    basePath = base;
    if (!basePath.empty() && isSeparator(basePath.back())) basePath.pop_back();
    struct stat st;
    if (!basePath.empty() && stat(basePath.c_str(), &st) != 0) mkdir(basePath.c_str(), 0755);
    basePath = base;
  }
  if (folder == nullptr || folder[0] == 0) return;
  std::string sub = folder;
  size_t last = sub.find_last_of("/\\");
  if (last != std::string::npos && last != 0) EnsureDirectory(base, sub.substr(0, last).c_str());
  std::string full = basePath + sub;
  struct stat st;
  if (stat(full.c_str(), &st) != 0) mkdir(full.c_str(), 0755);
}

time_t dosdatetime2filetime(unsigned short dosdate, unsigned short dostime) {
  struct tm t;
  std::memset(&t, 0, sizeof t);
  t.tm_year = (dosdate >> 9) + 80;
  t.tm_mon = ((dosdate >> 5) & 15) - 1;
  t.tm_mday = dosdate & 31;
  t.tm_hour = dostime >> 11;
  t.tm_min = (dostime >> 5) & 63;
  t.tm_sec = (dostime & 31) * 2;
  t.tm_isdst = -1;
  return mktime(&t);
}

time_t timet2filetime(unsigned long t) { return static_cast<time_t>(t); }

long LocalFileTimeToFileTime(long* local, long* file) {
  if (local == nullptr || file == nullptr) return 0;
  *file = *local;
  return *file;
}

bool FileExists(const char* path) {
  struct stat st;
  return path != nullptr && stat(path, &st) == 0;
}

// ---------------------------------------------------------------------------------------------
// TUnzip

TUnzip::TUnzip(const char* pwd)
    : uf(nullptr), source(nullptr), currentfile(-1), reader(nullptr), czei(-1),
      password(nullptr), unzbuf(nullptr) {
  std::memset(&cze, 0, sizeof cze);
  rootdir[0] = 0;
  if (pwd != nullptr) {
    size_t length = std::strlen(pwd);
    password = new char[length + 1];
    std::memcpy(password, pwd, length + 1);
  }
}

TUnzip::~TUnzip() {
  Close();
  if (password != nullptr) {
    std::memset(password, 0, std::strlen(password));
    delete[] password;
  }
  delete[] unzbuf;
}

unsigned long TUnzip::Open(void* src, unsigned int length, unsigned long flag) {
  if (uf != nullptr || currentfile != -1) return ZR_NOTINITED;
  if (getcwd(rootdir, 1023) == nullptr) std::strcpy(rootdir, ".");
  size_t n = std::strlen(rootdir);
  if (n == 0 || !isSeparator(rootdir[n - 1])) std::strcat(rootdir, "/");
  if (flag == ZIP_HANDLE) {
    if (src == nullptr) return ZR_ARGS;
    if (GetFilePosU(static_cast<FILE*>(src)) == NOT_SEEKABLE) return ZR_SEEK;
  }
  unsigned long error = ZR_OK;
  LUFILE* lf = lufopen(src, length, flag, &error);
  if (lf == nullptr) return error;
  zlib_filefunc_def funcs = makeFileFuncs();
  uf = unzOpen2(reinterpret_cast<const char*>(lf), &funcs);
  if (uf == nullptr) {
    lufclose(lf);
    return ZR_NOFILE;
  }
  source = lf;
  return ZR_OK;
}

unsigned long TUnzip::EntryCount(long* count) {
  unz_global_info64 gi;
  if (uf == nullptr || unzGetGlobalInfo64(uf, &gi) != UNZ_OK) return ZR_NOTINITED;
  *count = static_cast<long>(gi.number_entry);
  return ZR_OK;
}

unsigned long TUnzip::GotoEntry(int index) {
  unz_file_pos pos;
  long current;
  if (unzGetFilePos(uf, &pos) != UNZ_OK || static_cast<long>(pos.num_of_file) > index) {
    if (unzGoToFirstFile(uf) != UNZ_OK) return ZR_CORRUPT;
    current = 0;
  } else {
    current = static_cast<long>(pos.num_of_file);
  }
  while (current < index) {
    if (unzGoToNextFile(uf) != UNZ_OK) return ZR_CORRUPT;
    current++;
  }
  return ZR_OK;
}

void TUnzip::CloseEntry() {
  delete reader;
  reader = nullptr;
  currentfile = -1;
}

unsigned long TUnzip::Get(int index, ZIPENTRY* ze) {
  if (ze == nullptr) return ZR_ARGS;
  long count = 0;
  unsigned long r = EntryCount(&count);
  if (r != ZR_OK) return r;
  if (index < -1 || index >= count) return ZR_ARGS;
  if (currentfile != -1) CloseEntry();
  if (index == czei && index != -1) {
    std::memcpy(ze, &cze, sizeof(ZIPENTRY));
    return ZR_OK;
  }
  if (index == -1) {
    std::memset(ze, 0, sizeof(ZIPENTRY));
    ze->index = static_cast<int>(count);
    return ZR_OK;
  }
  r = GotoEntry(index);
  if (r != ZR_OK) return r;

  unz_file_info64 ufi;
  if (unzGetCurrentFileInfo64(uf, &ufi, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
    return ZR_CORRUPT;
  // The whole name (at most 64 KiB), so that what fits the field is judged once the dangerous
  // prefixes are gone, not a first part of it.
  std::vector<char> fn(ufi.size_filename + 1, '\0');
  if (unzGetCurrentFileInfo64(uf, &ufi, fn.data(), ufi.size_filename, nullptr, 0, nullptr, 0) !=
      UNZ_OK)
    return ZR_CORRUPT;

  // The local header must match the directory; its extra field holds the exact times.
  int openResult = unzOpenCurrentFile2(uf, nullptr, nullptr, 1);
  if (openResult == UNZ_BADZIPFILE) {
    damage = "its local header does not match its directory record";
    return ZR_CORRUPT;
  }
  if (openResult != UNZ_OK) return ZR_READ;
  int extraSize = unzGetLocalExtrafield(uf, nullptr, 0);
  std::vector<unsigned char> extra(extraSize > 0 ? static_cast<size_t>(extraSize) : 0);
  if (extraSize < 0 ||
      (extraSize > 0 &&
       unzGetLocalExtrafield(uf, extra.data(), static_cast<unsigned>(extraSize)) != extraSize)) {
    unzCloseCurrentFile(uf);
    return ZR_READ;
  }
  unzCloseCurrentFile(uf);

  unz_file_pos pos;
  unzGetFilePos(uf, &pos);
  ze->index = static_cast<int>(pos.num_of_file);

  // A name cut to fit would name another file (or the same one as another long name): a name
  // that does not fit is not given at all.
  const char* clean = cleanEntryName(fn.data());
  const size_t nameLength = std::strlen(clean);
  const bool nameFits = nameLength < sizeof(ze->name);
  if (nameFits) std::memcpy(ze->name, clean, nameLength + 1);
  else ze->name[0] = 0;

  uint32_t a = static_cast<uint32_t>(ufi.external_fa);
  bool isdir = (a & 0x40000000u) != 0;
  bool readonly = (a & 0x00800000u) == 0;
  unsigned long host = (ufi.version >> 8) & 0xFF;
  if (host == 0 || host == 7 || host == 11 || host == 14) {
    readonly = (a & 0x1u) != 0;
    isdir = (a & 0x10u) != 0;
  }
  uint64_t attr = (a >> 16) & 0xFFFF;
  if (isdir) attr |= 0x4000;
  if (readonly) attr &= ~static_cast<uint64_t>(0x80);
  ze->attr = attr;

  ze->comp_size = static_cast<int64_t>(ufi.compressed_size);
  ze->unc_size = static_cast<int64_t>(ufi.uncompressed_size);

  time_t t = dosdatetime2filetime(static_cast<unsigned short>((ufi.dosDate >> 16) & 0xFFFF),
                                  static_cast<unsigned short>(ufi.dosDate & 0xFFFF));
  ze->atime = ze->ctime = ze->mtime = t;
  size_t size = extra.size();
  size_t p = 0;
  while (p + 4 < size) {
    size_t dataSize = static_cast<size_t>(extra[p + 2]) | (static_cast<size_t>(extra[p + 3]) << 8);
    if (extra[p] != 'U' || extra[p + 1] != 'T') {
      p += 4 + dataSize;
      continue;
    }
    unsigned char flags = extra[p + 4];
    size_t end = p + 4 + dataSize < size ? p + 4 + dataSize : size;
    size_t q = p + 5;
    time_t* targets[3] = {&ze->mtime, &ze->atime, &ze->ctime};
    for (int bit = 0; bit < 3; bit++) {
      if ((flags & (1 << bit)) == 0) continue;
      if (q + 4 > end) break;
      uint32_t v = static_cast<uint32_t>(extra[q]) | (static_cast<uint32_t>(extra[q + 1]) << 8) |
                   (static_cast<uint32_t>(extra[q + 2]) << 16) |
                   (static_cast<uint32_t>(extra[q + 3]) << 24);
      *targets[bit] = static_cast<time_t>(static_cast<int32_t>(v));
      q += 4;
    }
    break;
  }

  // Described but for its name: an answer of its own, and never cached as a whole description.
  if (!nameFits) return ZR_MEMSIZE;
  std::memcpy(&cze, ze, sizeof(ZIPENTRY));
  czei = index;
  return ZR_OK;
}

unsigned long TUnzip::Find(const char* name, bool ignoreCase, int* index, ZIPENTRY* ze) {
  if (name == nullptr) return ZR_ARGS;
  if (unzLocateFile(uf, name, ignoreCase ? 2 : 1) != UNZ_OK) {
    if (index != nullptr) *index = -1;
    if (ze != nullptr) {
      std::memset(ze, 0, sizeof(ZIPENTRY));
      ze->index = -1;
    }
    return ZR_NOTFOUND;
  }
  if (currentfile != -1) CloseEntry();
  unz_file_pos pos;
  if (unzGetFilePos(uf, &pos) != UNZ_OK) return ZR_CORRUPT;
  int i = static_cast<int>(pos.num_of_file);
  if (index != nullptr) *index = i;
  if (ze != nullptr) {
    unsigned long r = Get(i, ze);
    if (r != ZR_OK) return r;
  }
  return ZR_OK;
}

unsigned long TUnzip::OpenEntry(int index) {
  unsigned long r = GotoEntry(index);
  if (r != ZR_OK) return r;
  unz_file_info64 ufi;
  if (unzGetCurrentFileInfo64(uf, &ufi, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
    damage = "its directory record cannot be read";
    return ZR_CORRUPT;
  }
  bool encrypted = (ufi.flag & 1) != 0;
  if (encrypted && password == nullptr) return ZR_PASSWORD;
  if (ufi.compression_method != 0 && ufi.compression_method != Z_DEFLATED) {
    damage = "it states compression method " + std::to_string(ufi.compression_method) +
             ", which the reader does not unpack";
    return ZR_FLATE;
  }

  // The entry is read raw: decryption and inflation are done here.
  int method = 0;
  int level = 0;
  int openResult = unzOpenCurrentFile2(uf, &method, &level, 1);
  if (openResult == UNZ_BADZIPFILE) {
    damage = "its local header does not match its directory record";
    return ZR_CORRUPT;
  }
  if (openResult != UNZ_OK) return ZR_READ;

  UnzEntryReader* er = new UnzEntryReader();
  er->uf = uf;
  er->encrypted = encrypted;
  er->deflated = ufi.compression_method == Z_DEFLATED;
  er->expectedCrc = static_cast<uint32_t>(ufi.crc);
  er->expectedSize = ufi.uncompressed_size;
  er->stage.resize(COPY_BUFFER_SIZE);
  if (encrypted) {
    er->keys[0] = 0x12345678u;
    er->keys[1] = 0x23456789u;
    er->keys[2] = 0x34567890u;
    for (const char* p = password; *p != 0; p++) er->updateKeys(static_cast<unsigned char>(*p));
    unsigned char header[12];
    if (er->readRaw(header, sizeof header) != static_cast<int>(sizeof header)) {
      delete er;
      damage = "its encryption header is cut short";
      return ZR_CORRUPT;
    }
    // The last header byte repeats the CRC's high byte, or the time's high byte when the sizes
    // and CRC follow the data.
    unsigned char check = (ufi.flag & 8) != 0
                              ? static_cast<unsigned char>((ufi.dosDate >> 8) & 0xFF)
                              : static_cast<unsigned char>((ufi.crc >> 24) & 0xFF);
    if (header[11] != check) {
      delete er;
      return ZR_PASSWORD;
    }
  }
  if (er->deflated) {
    er->input.resize(COPY_BUFFER_SIZE);
    if (inflateInit2(&er->zs, -MAX_WBITS) != Z_OK) {
      delete er;
      return ZR_NOALLOC;
    }
    er->zinit = true;
  }
  reader = er;
  currentfile = index;
  reader->fill();
  return ZR_OK;
}

unsigned long TUnzip::Unzip(int index, void* dst, unsigned int length, unsigned long flag) {
  if (flag != ZIP_HANDLE && flag != ZIP_FILENAME && flag != ZIP_MEMORY) return ZR_ARGS;
  damage.clear();
  if (flag != ZIP_MEMORY) return UnzipToFile(index, dst, flag);

  if (dst == nullptr && length > 0) return ZR_ARGS;
  if (index != currentfile || reader == nullptr) {
    if (currentfile != -1) CloseEntry();
    long count = 0;
    unsigned long r = EntryCount(&count);
    if (r != ZR_OK) return r;
    if (index < 0 || index >= count) return ZR_ARGS;
    r = OpenEntry(index);
    if (r != ZR_OK) return r;
  }
  unsigned char* out = static_cast<unsigned char*>(dst);
  size_t delivered = 0;
  while (delivered < length && reader->failure == ZR_OK) {
    if (reader->stagePos < reader->stageLen) {
      size_t take = reader->stageLen - reader->stagePos;
      if (take > length - delivered) take = length - delivered;
      std::memcpy(out + delivered, reader->stage.data() + reader->stagePos, take);
      reader->stagePos += take;
      delivered += take;
    } else if (reader->finished) {
      break;
    } else {
      reader->fill();
    }
  }
  // Decode ahead so that reaching the end (and its checks) shows in this call's result.
  if (reader->stagePos == reader->stageLen && reader->failure == ZR_OK) reader->fill();
  unsigned long failure = reader->failure;
  if (failure != ZR_OK) damage = reader->damage;
  bool atEnd = reader->atEnd();
  if (failure != ZR_OK || delivered == 0) CloseEntry();
  if (failure != ZR_OK) return failure;
  if (atEnd) return ZR_OK;
  if (delivered > 0) return ZR_MORE;
  damage = "it ends before its stated size";
  return ZR_FLATE;
}

unsigned long TUnzip::UnzipToFile(int index, void* dst, unsigned long flag) {
  if (currentfile != -1) CloseEntry();
  if (dst == nullptr) return ZR_ARGS;
  long count = 0;
  unsigned long r = EntryCount(&count);
  if (r != ZR_OK) return r;
  if (index < 0 || index >= count) return ZR_ARGS;
  ZIPENTRY ze;
  r = Get(index, &ze);
  // The caller names the target: an entry whose own name is too long for a description is
  // unpacked all the same.
  if (r != ZR_OK && r != ZR_MEMSIZE) return r;

  const bool isDirectory = (ze.attr & 0xF000) == 0x4000;
  std::string path;
  std::string folder;
  std::string name;
  bool absolute = false;
  if (flag == ZIP_FILENAME) {
    path = static_cast<const char*>(dst);
    size_t last = path.find_last_of("/\\");
    folder = last == std::string::npos ? std::string() : path.substr(0, last + 1);
    name = last == std::string::npos ? path : path.substr(last + 1);
    absolute = (!folder.empty() && isSeparator(folder[0])) ||
               (folder.size() >= 2 && folder[1] == ':');
    // A relative path stays below the base folder.
    if (!absolute && hasParentPart(path)) return ZR_ARGS;
  }

  if (isDirectory) {
    if (flag == ZIP_HANDLE) return ZR_OK;
    if (absolute) {
      EnsureDirectory(nullptr, path.c_str());
    } else {
      int dirfd = openFoldersBelow(openBaseFolder(rootdir), path);
      if (dirfd < 0) return ZR_NOFILE;
      close(dirfd);
    }
    return ZR_OK;
  }

  // Open the entry before touching the destination, so that a wrong password or a damaged
  // entry leaves an existing file alone.
  r = OpenEntry(index);
  if (r != ZR_OK) return r;

  FILE* target = nullptr;
  int fd = -1;
  // A relative path's file is made new beside its name (exclusively, never through a link) and
  // renamed over the name once complete: the base folder may be one another user can write,
  // and opening an existing entry there would truncate and rewrite whatever file the user put
  // at the name (a second name of root's file). The rename replaces only the name; an
  // entry that fails leaves the old file as it was.
  struct HeldFolder {
    int fd = -1;
    ~HeldFolder() {
      if (fd >= 0) close(fd);
    }
  } held;  // declared first, so closed after the replacement is done with it
  CFileReplacement replacement;
  if (flag == ZIP_HANDLE) {
    target = static_cast<FILE*>(dst);
  } else {
    if (absolute) {
      EnsureDirectory(nullptr, folder.c_str());
      // An absolute path may lie in a folder other users can write to: the file is made new,
      // never one that another user put there first (nor through a link), and private to
      // its owner.
      fd = open((folder + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                0600);
    } else {
      held.fd = openFoldersBelow(openBaseFolder(rootdir), folder);
      if (held.fd >= 0) {
        // The extraction's own file, whoever owned what stood at the name; a link there is
        // refused.
        struct stat made = {};
        made.st_uid = geteuid();
        made.st_gid = getegid();
        made.st_mode = S_IFREG | 0644;
        if (replacement.Begin(held.fd, name, made) == 0) {
          fd = fcntl(replacement.Descriptor(), F_DUPFD_CLOEXEC, 0);
        }
      }
    }
    if (fd >= 0) {
      target = fdopen(fd, "wb");
      if (target == nullptr) close(fd);
    }
    if (target == nullptr) {
      CloseEntry();
      return ZR_NOFILE;
    }
  }

  if (unzbuf == nullptr) unzbuf = new char[COPY_BUFFER_SIZE];
  unsigned long result = ZR_OK;
  for (;;) {
    if (reader->failure != ZR_OK) {
      result = reader->failure;
      damage = reader->damage;
      break;
    }
    if (reader->stagePos == reader->stageLen) {
      if (reader->finished) break;
      reader->fill();
      continue;
    }
    size_t take = reader->stageLen - reader->stagePos;
    if (take > COPY_BUFFER_SIZE) take = COPY_BUFFER_SIZE;
    std::memcpy(unzbuf, reader->stage.data() + reader->stagePos, take);
    reader->stagePos += take;
    if (std::fwrite(unzbuf, 1, take, target) != take) {
      result = ZR_WRITE;
      break;
    }
  }
  CloseEntry();

  if (flag == ZIP_FILENAME) {
    if (std::fflush(target) != 0 && result == ZR_OK) result = ZR_WRITE;
    struct timespec times[2];
    times[0].tv_sec = ze.atime;
    times[0].tv_nsec = 0;
    times[1].tv_sec = ze.mtime;
    times[1].tv_nsec = 0;
    futimens(fileno(target), times);
    if (std::fclose(target) != 0 && result == ZR_OK) result = ZR_WRITE;
    if (!absolute) {
      if (result != ZR_OK) {
        replacement.Abort();
      } else {
        const int error = replacement.Commit();
        if (error == ELOOP || error == EISDIR) result = ZR_NOFILE;
        else if (error != 0) result = ZR_WRITE;
      }
    }
  }
  return result;
}

unsigned long TUnzip::SetUnzipBaseDir(const char* folder) {
  if (folder == nullptr) folder = "";
  std::strncpy(rootdir, folder, 1023);
  rootdir[1023] = 0;
  size_t n = std::strlen(rootdir);
  if (n == 0 || !isSeparator(rootdir[n - 1])) {
    if (n >= 1023) n = 1022;
    rootdir[n] = '/';
    rootdir[n + 1] = 0;
  }
  return ZR_OK;
}

unsigned long TUnzip::Close() {
  if (currentfile != -1 || reader != nullptr) CloseEntry();
  if (uf != nullptr) unzClose(uf);
  uf = nullptr;
  if (source != nullptr) lufclose(source);
  source = nullptr;
  return ZR_OK;
}

// ---------------------------------------------------------------------------------------------
// The C-style interface

HZIP OpenZipInternal(void* src, unsigned int length, unsigned long flag, const char* password) {
  TUnzip* unz = new TUnzip(password);
  unsigned long r = unz->Open(src, length, flag);
  lasterrorU = r;
  if (r != ZR_OK) {
    delete unz;
    return nullptr;
  }
  HZIP hz = new TUnzipHandleData;
  hz->flag = 1;
  hz->unz = unz;
  return hz;
}

HZIP OpenZip(const char* path, const char* password) {
  return OpenZipInternal(const_cast<char*>(path), 0, ZIP_FILENAME, password);
}

HZIP OpenZip(void* block, unsigned int length, const char* password) {
  return OpenZipInternal(block, length, ZIP_MEMORY, password);
}

HZIP OpenZipHandle(FILE* stream, const char* password) {
  return OpenZipInternal(stream, 0, ZIP_HANDLE, password);
}

unsigned long FindZipItem(HZIP hz, const char* name, bool ignoreCase, int* index, ZIPENTRY* ze) {
  unsigned long r = checkHandle(hz);
  if (r != ZR_OK) return store(r);
  return store(hz->unz->Find(name, ignoreCase, index, ze));
}

unsigned long GetZipItem(HZIP hz, int index, ZIPENTRY* ze) {
  if (ze != nullptr) {
    ze->index = 0;
    ze->name[0] = 0;
    ze->unc_size = 0;
  }
  unsigned long r = checkHandle(hz);
  if (r != ZR_OK) return store(r);
  return store(hz->unz->Get(index, ze));
}

unsigned long UnzipItemInternal(HZIP hz, int index, void* dst, unsigned int length,
                                unsigned long flag) {
  unsigned long r = checkHandle(hz);
  if (r != ZR_OK) return store(r);
  return store(hz->unz->Unzip(index, dst, length, flag));
}

unsigned long UnzipItem(HZIP hz, int index, const char* path) {
  return UnzipItemInternal(hz, index, const_cast<char*>(path), 0, ZIP_FILENAME);
}

unsigned long UnzipItem(HZIP hz, int index, void* buffer, unsigned int length) {
  return UnzipItemInternal(hz, index, buffer, length, ZIP_MEMORY);
}

unsigned long UnzipItemHandle(HZIP hz, int index, FILE* stream) {
  return UnzipItemInternal(hz, index, stream, 0, ZIP_HANDLE);
}

unsigned long SetUnzipBaseDir(HZIP hz, const char* folder) {
  unsigned long r = checkHandle(hz);
  if (r != ZR_OK) return store(r);
  return store(hz->unz->SetUnzipBaseDir(folder));
}

unsigned long CloseZipU(HZIP hz) {
  unsigned long r = checkHandle(hz);
  if (r != ZR_OK) return store(r);
  r = hz->unz->Close();
  lasterrorU = r;
  delete hz->unz;
  delete hz;
  return r;
}

bool IsZipHandleU(HZIP hz) { return hz != nullptr && hz->flag == 1; }

std::string UnzipFailureText(HZIP hz, unsigned long code) {
  if (code == ZR_FLATE || code == ZR_CORRUPT) {
    const std::string found = checkHandle(hz) == ZR_OK ? hz->unz->Damage() : std::string();
    if (!found.empty()) return "is damaged: " + found;
    return code == ZR_FLATE ? "is damaged: its data does not unpack"
                            : "is damaged: its zip headers cannot be read";
  }
  char reason[128];
  FormatZipMessageU(code, reason, sizeof reason);
  return std::string("cannot be unpacked: ") + reason;
}

unsigned int FormatZipMessageU(unsigned long code, char* buffer, unsigned int size) {
  if (code == ZR_RECENT) code = lasterrorU;
  const char* text;
  switch (code) {
    case ZR_OK: text = "Success"; break;
    case ZR_NODUPH: text = "Culdn't duplicate handle"; break;
    case ZR_NOFILE: text = "Couldn't create/open file"; break;
    case ZR_NOALLOC: text = "Failed to allocate memory"; break;
    case ZR_WRITE: text = "Error writing to file"; break;
    case ZR_NOTFOUND: text = "File not found in the zipfile"; break;
    case ZR_MORE: text = "Still more data to unzip"; break;
    case ZR_CORRUPT: text = "Zipfile is corrupt or not a zipfile"; break;
    case ZR_READ: text = "Error reading file"; break;
    case ZR_PASSWORD: text = "Correct password required"; break;
    case ZR_ARGS: text = "Caller: faulty arguments"; break;
    case ZR_NOTMMAP: text = "Caller: can only get memory of a memory zipfile"; break;
    case ZR_MEMSIZE: text = "Caller: not enough space allocated for memory zipfile"; break;
    case ZR_FAILED: text = "Caller: there was a previous error"; break;
    case ZR_ENDED: text = "Caller: additions to the zip have already been ended"; break;
    case ZR_MISSIZE: text = "Zip-bug: the anticipated size turned out wrong"; break;
    case ZR_PARTIALUNZ: text = "Caller: the file had already been partially unzipped"; break;
    case ZR_ZMODE: text = "Caller: mixing creation and opening of zip"; break;
    case ZR_NOTINITED: text = "Zip-bug: internal initialisation not completed"; break;
    case ZR_SEEK: text = "Zip-bug: trying to seek the unseekable"; break;
    case ZR_NOCHANGE: text = "Zip-bug: tried to change mind, but not allowed"; break;
    case ZR_FLATE: text = "Zip-bug: an internal error during flation"; break;
    default: text = "unknown zip result code"; break;
  }
  unsigned int length = static_cast<unsigned int>(std::strlen(text));
  if (buffer != nullptr && size != 0) {
    unsigned int n = length < size - 1 ? length : size - 1;
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
  }
  return length;
}
