// File catalog queries: file references from paths and their creation dates.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include "CoreFoundationCatalog.h"

namespace {

// Seconds between 1904-01-01 and 2001-01-01, both UTC.
constexpr double k1904ToAbsolute = 3061152000.0;
// Seconds between 1904-01-01 and 1970-01-01, both UTC.
constexpr int64_t k1904ToUnix = 2082844800;

}  // namespace

OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory) {
  if (path == nullptr || ref == nullptr || path[0] == '\0') return paramErr;
  size_t length = strlen(reinterpret_cast<const char*>(path));
  if (length >= sizeof ref->path) return paramErr;
  struct stat st;
  if (stat(reinterpret_cast<const char*>(path), &st) != 0) return (errno == ENOENT || errno == ENOTDIR) ? fnfErr : ioErr;
  memcpy(ref->path, path, length + 1);
  if (isDirectory != nullptr) *isDirectory = S_ISDIR(st.st_mode);
  return noErr;
}

OSStatus FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo, void* outName,
                          void* fsSpec, FSRef* parentRef) {
  if (ref == nullptr || outName != nullptr || fsSpec != nullptr || parentRef != nullptr) return paramErr;
  if ((whichInfo & kFSCatInfoCreateDate) == 0) return noErr;
  if (catalogInfo == nullptr) return paramErr;
  struct statx sx;
  if (statx(AT_FDCWD, ref->path, 0, STATX_BTIME | STATX_MTIME, &sx) != 0)
    return (errno == ENOENT || errno == ENOTDIR) ? fnfErr : ioErr;
  const struct statx_timestamp& ts = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime;
  int64_t seconds = ts.tv_sec + k1904ToUnix;
  if (seconds < 0) seconds = 0;
  if (seconds > 0xFFFFFFFFFFFFLL) seconds = 0xFFFFFFFFFFFFLL;
  catalogInfo->createDate.highSeconds = (UInt16)(seconds >> 32);
  catalogInfo->createDate.lowSeconds = (UInt32)(seconds & 0xFFFFFFFF);
  catalogInfo->createDate.fraction = (UInt16)(((uint64_t)ts.tv_nsec << 16) / 1000000000ULL);
  return noErr;
}

OSStatus UCConvertUTCDateTimeToCFAbsoluteTime(const UTCDateTime* utcTime, CFAbsoluteTime* absoluteTime) {
  if (utcTime == nullptr || absoluteTime == nullptr) return paramErr;
  double seconds = (double)(((uint64_t)utcTime->highSeconds << 32) | utcTime->lowSeconds);
  *absoluteTime = seconds - k1904ToAbsolute + (double)utcTime->fraction / 65536.0;
  return noErr;
}
