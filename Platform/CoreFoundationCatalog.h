// File catalog queries: a reference to a file or folder made from its path, its creation date, and
// the conversion of catalog dates to absolute times.
#pragma once

#include "CoreFoundation.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef SInt32 OSStatus;
enum {
  noErr = 0,
  paramErr = -50,
  fnfErr = -43,
  ioErr = -36
};

// A resolved reference to an existing file or folder.
typedef struct {
  char path[4096];
} FSRef;

// Seconds (48 bits, high and low part) and 1/65536 fractions since 1 January 1904 00:00:00 UTC.
typedef struct {
  UInt16 highSeconds;
  UInt32 lowSeconds;
  UInt16 fraction;
} UTCDateTime;

typedef UInt32 FSCatalogInfoBitmap;
enum { kFSCatInfoCreateDate = 0x00000020 };

typedef struct {
  UTCDateTime createDate;
} FSCatalogInfo;

// Makes a reference from a UTF-8 path; fnfErr when nothing exists there (a symbolic link is
// followed). *isDirectory, when given, tells whether it is a folder.
OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory);
// Fills the fields of catalogInfo that whichInfo asks for. The creation date is the file system's
// birth time where it keeps one, otherwise the time of the last change of the content. The name,
// spec and parent outputs are not supported and must be null.
OSStatus FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                          void* outName, void* fsSpec, FSRef* parentRef);
OSStatus UCConvertUTCDateTimeToCFAbsoluteTime(const UTCDateTime* utcTime, CFAbsoluteTime* absoluteTime);

#ifdef __cplusplus
}
#endif
