// The zip reader: a small C-style interface over the unzip part of minizip and zlib's inflate.
// It opens an archive held in a file, an open stream or a memory block, finds an entry by name,
// describes an entry and unpacks an entry into memory, a stream or a file below a base folder.
// Entries protected with the traditional PKWARE encryption are read with the archive's password.
//
// Results are the reader's own unsigned codes (ZR_...), kept apart from the framework's codes;
// FormatZipMessageU gives their texts. Every call that takes an HZIP answers ZR_ARGS for a null
// handle and ZR_ZMODE for a handle that is not an unzip handle, and stores its result in the
// process-wide lasterrorU. A handle must be used by one thread at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

// ---- result codes ----
#define ZR_OK 0x00000000UL          // success
#define ZR_RECENT 0x00000001UL      // FormatZipMessageU: the last result
#define ZR_NODUPH 0x00000100UL      // couldn't duplicate handle
#define ZR_NOFILE 0x00000200UL      // couldn't create or open file
#define ZR_NOALLOC 0x00000300UL     // failed to allocate memory
#define ZR_WRITE 0x00000400UL       // error writing to file
#define ZR_NOTFOUND 0x00000500UL    // not found in the zipfile
#define ZR_MORE 0x00000600UL        // still more data to unzip
#define ZR_CORRUPT 0x00000700UL     // zipfile is corrupt or not a zipfile
#define ZR_READ 0x00000800UL        // error reading file
#define ZR_PASSWORD 0x00001000UL    // correct password required
#define ZR_ARGS 0x00010000UL        // caller: faulty arguments
#define ZR_NOTMMAP 0x00020000UL
#define ZR_MEMSIZE 0x00030000UL
#define ZR_FAILED 0x00040000UL
#define ZR_ENDED 0x00050000UL
#define ZR_MISSIZE 0x00060000UL
#define ZR_PARTIALUNZ 0x00070000UL
#define ZR_ZMODE 0x00080000UL       // caller: mixing creation and opening of zip
#define ZR_NOTINITED 0x01000000UL   // internal initialisation not completed
#define ZR_SEEK 0x02000000UL        // trying to seek the unseekable
#define ZR_NOCHANGE 0x04000000UL
#define ZR_FLATE 0x05000000UL       // an internal error during flation

// Source kinds of OpenZipInternal, UnzipItemInternal and lufopen.
#define ZIP_HANDLE 1UL    // an open FILE
#define ZIP_FILENAME 2UL  // a file name
#define ZIP_MEMORY 3UL    // a memory block

// The description of one entry.
struct ZIPENTRY {
  int index;
  char name[1024];       // NUL-terminated, with dangerous prefixes removed
  uint64_t attr;         // POSIX mode bits: 0x4000 directory, 0x80 owner write, ...
  time_t atime;
  time_t ctime;
  time_t mtime;
  int64_t comp_size;
  int64_t unc_size;
};

class TUnzip;

// The handle given to callers: its kind (1 marks an unzip handle, the only kind) and the archive.
struct TUnzipHandleData {
  int64_t flag;
  TUnzip* unz;
};
typedef TUnzipHandleData* HZIP;

// The result of the last zip-reader call that set it, for the whole process (not per thread).
extern std::atomic<unsigned long> lasterrorU;

// ---- the interface ----
HZIP OpenZip(const char* path, const char* password);
HZIP OpenZip(void* block, unsigned int length, const char* password);
HZIP OpenZipHandle(FILE* stream, const char* password);
HZIP OpenZipInternal(void* source, unsigned int length, unsigned long flag, const char* password);

// Finds an entry by name (ignoreCase folds A-Z only); `index` and `entry` may be null.
unsigned long FindZipItem(HZIP hz, const char* name, bool ignoreCase, int* index, ZIPENTRY* entry);
// Describes entry `index`; index -1 gives the number of entries in entry->index. An entry whose
// name, without its dangerous prefixes, does not fit the name field (1023 bytes and the NUL) is
// described with an empty name and ZR_MEMSIZE: a name cut to fit would name another file.
unsigned long GetZipItem(HZIP hz, int index, ZIPENTRY* entry);

// Unpacks an entry to a file (below the base folder when the path is relative), into memory
// (piecewise: ZR_MORE while more is left) or into a stream. A file at an absolute path is
// created new and owner-only: an existing file or link there gives ZR_NOFILE. A file at a
// relative path is written new beside its name (mode 0644, never through a link) and renamed
// over it once complete: an existing file there is replaced, not written into, and is left as it
// was when the entry fails; a link at the name gives ZR_NOFILE.
unsigned long UnzipItem(HZIP hz, int index, const char* path);
unsigned long UnzipItem(HZIP hz, int index, void* buffer, unsigned int length);
unsigned long UnzipItemHandle(HZIP hz, int index, FILE* stream);
unsigned long UnzipItemInternal(HZIP hz, int index, void* destination, unsigned int length,
                                unsigned long flag);

// The base folder for relative file names.
unsigned long SetUnzipBaseDir(HZIP hz, const char* folder);
// Closes the archive and frees the handle.
unsigned long CloseZipU(HZIP hz);
bool IsZipHandleU(HZIP hz);
// How the last unpacking of an entry through `hz` failed with `code`, in words for a person:
// "is damaged: <what the reader found>" ("its deflate stream is damaged: invalid block type",
// "its data does not match its CRC-32") for an entry whose data or headers are damaged
// (ZR_FLATE, ZR_CORRUPT), otherwise "cannot be unpacked: <the code's text>". The codes stay
// what they are; only the words say more.
std::string UnzipFailureText(HZIP hz, unsigned long code);
// The text of a result code (ZR_RECENT: of the last result), copied into `buffer` (cut to
// size - 1 bytes and NUL-terminated) when buffer is not null and size not 0. Returns the
// length of the whole text.
unsigned int FormatZipMessageU(unsigned long code, char* buffer, unsigned int size);

// ---- the source the zip library reads through ----
struct LUFILE {
  bool is_handle;         // a stream (true) or a memory block
  bool canseek;
  FILE* h;
  bool herr;
  unsigned long initial_offset;
  bool mustclosehandle;
  void* buf;              // memory block
  unsigned int len;
  unsigned int pos;
};

LUFILE* lufopen(void* source, unsigned int length, unsigned long flag, unsigned long* error);
int lufclose(LUFILE* stream);
int luferror(LUFILE* stream);
long luftell(LUFILE* stream);
int lufseek(LUFILE* stream, long offset, int whence);
size_t lufread(void* buffer, unsigned long size, unsigned long count, LUFILE* stream);

// ---- helpers ----
// ftell of a regular file, 0xFFFFFFFF for anything that cannot seek.
unsigned long GetFilePosU(FILE* stream);
// Creates `base` (without one trailing separator) and then base + folder, parents first.
void EnsureDirectory(const char* base, const char* folder);
// An MS-DOS date and time (local time) as time_t.
time_t dosdatetime2filetime(unsigned short dosdate, unsigned short dostime);
time_t timet2filetime(unsigned long t);
long LocalFileTimeToFileTime(long* local, long* file);
bool FileExists(const char* path);

// ---- one open archive ----
struct UnzEntryReader;

class TUnzip {
 public:
  explicit TUnzip(const char* password);
  ~TUnzip();
  TUnzip(const TUnzip&) = delete;
  TUnzip& operator=(const TUnzip&) = delete;

  unsigned long Open(void* source, unsigned int length, unsigned long flag);
  unsigned long Get(int index, ZIPENTRY* entry);
  unsigned long Find(const char* name, bool ignoreCase, int* index, ZIPENTRY* entry);
  unsigned long Unzip(int index, void* destination, unsigned int length, unsigned long flag);
  unsigned long SetUnzipBaseDir(const char* folder);
  unsigned long Close();
  // What the last Unzip found damaged in its entry, when it failed with ZR_FLATE or
  // ZR_CORRUPT; empty otherwise.
  const std::string& Damage() const { return damage; }

 private:
  unsigned long EntryCount(long* count);
  unsigned long GotoEntry(int index);
  unsigned long OpenEntry(int index);
  void CloseEntry();
  unsigned long UnzipToFile(int index, void* destination, unsigned long flag);

  void* uf;                   // the zip library's archive handle
  LUFILE* source;
  int currentfile;            // the entry open for piecewise reading, -1 for none
  UnzEntryReader* reader;     // its decryption and inflate state
  ZIPENTRY cze;               // the last description made by Get
  int czei;                   // its index, -1 for none
  char* password;             // a copy, or null for none
  char* unzbuf;               // the copy buffer for unpacking to files and streams
  char rootdir[1024];         // the base folder
  std::string damage;         // see Damage
};
