/*
** Helpers of the base, io and auxiliary libraries: wide text written as
** UTF-8, files opened as plain files only, and files replaced
** whole.
*/

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "lua.h"

#include "lwlibaux.h"
#include "StringUtils.h"


void luaI_writewide (FILE *f, const lua_WChar *s, size_t l) {
  const Pelux::UTF32 *src = s;
  const Pelux::UTF32 *end = s + l;
  Pelux::UTF8 buf[1024];
  while (src < end) {
    const Pelux::UTF32 *before = src;
    Pelux::UTF8 *target = buf;
    Pelux::ConvertUTF32toUTF8(&src, end, &target, buf + sizeof(buf),
                              Pelux::lenientConversion);
    fwrite(buf, 1, static_cast<size_t>(target - buf), f);
    if (src == before) break;  /* cannot happen: a unit takes at most 4 bytes */
  }
}


/* the open flags of an fopen mode as the C library reads it: the first letter,
   then up to six more, where '+' adds reading or writing and 'x' refuses an
   existing file; a ',' ends the flags. -1 for a mode fopen refuses. */
static int openflags (const char *mode, int *update) {
  int flags, i;
  *update = 0;
  switch (mode[0]) {
    case 'r': flags = 0; break;
    case 'w': flags = O_CREAT | O_TRUNC; break;
    case 'a': flags = O_CREAT | O_APPEND; break;
    default: return -1;
  }
  for (i = 1; i < 7 && mode[i] != '\0' && mode[i] != ','; i++) {
    if (mode[i] == '+') *update = 1;
    else if (mode[i] == 'x' && mode[0] != 'r') flags |= O_EXCL;
  }
  if (*update) flags |= O_RDWR;
  else flags |= (mode[0] == 'r') ? O_RDONLY : O_WRONLY;
  return flags;
}

static const char *const streammodes[3][2] = {
  {"r", "r+"}, {"w", "w+"}, {"a", "a+"}};


FILE *luaI_fopen (const char *filename, const char *mode, int *notplain) {
  int flags, fd, en, update;
  struct stat st;
  FILE *f;
  *notplain = 0;
  flags = openflags(mode, &update);
  if (flags == -1) {
    errno = EINVAL;
    return NULL;
  }
  /* without waiting: a FIFO opened to write waits for a reader (and to read
     for a writer); asked not to wait, one without a reader fails at once
     (ENXIO). The truncation waits for the check: a refused open changes
     nothing, and O_TRUNC on what is no plain file is the device's to read. */
  /* a write never goes through a link at the name: as root, a user's link
     planted in a folder the user may write would choose the file root writes */
  if ((flags & O_ACCMODE) != O_RDONLY) flags |= O_NOFOLLOW;
  fd = open(filename,
            (flags & ~O_TRUNC) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return NULL;
  if (fstat(fd, &st) != 0)
    f = NULL;
  else if (!S_ISREG(st.st_mode)) {
    *notplain = 1;
    errno = EINVAL;
    f = NULL;
  }
  else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
           ((flags & O_TRUNC) && ftruncate(fd, 0) != 0))
    f = NULL;
  else  /* the stream's mode from the flags: fdopen reads a mode's letters by
           rules of its own */
    f = fdopen(fd, streammodes[mode[0] == 'r' ? 0 : mode[0] == 'w' ? 1 : 2]
                              [update]);
  if (f == NULL) {
    en = errno;
    close(fd);
    errno = en;
  }
  return f;
}


/* writes all bytes to fd; 0 with errno set on failure */
static int writeall (int fd, const char *data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 1;
}


int luaI_replacefile (const char *path, const char *data, size_t size) {
  std::string folder, name, temp;
  const char *slash = strrchr(path, '/');
  struct stat st;
  int dirfd, fd = -1, exists, err, i;
  if (slash == NULL) {
    folder = ".";
    name = path;
  }
  else {
    folder = (slash == path) ? std::string("/") : std::string(path, slash);
    name = slash + 1;
  }
  if (name.empty() || name == "." || name == "..") {
    errno = EISDIR;
    return LUAI_REPLACE_NOTOPENED;
  }
  dirfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) return LUAI_REPLACE_NOTOPENED;
  exists = fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    /* a folder, pipe or device is no file to replace */
    close(dirfd);
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return LUAI_REPLACE_NOTOPENED;
  }
  if (exists && S_ISLNK(st.st_mode)) exists = 0;  /* the link is replaced */
  for (i = 0; i < 100 && fd < 0; i++) {
    unsigned char rnd[6];
    char suffix[16];
    if (getrandom(rnd, sizeof(rnd), 0) != static_cast<ssize_t>(sizeof(rnd))) break;
    snprintf(suffix, sizeof(suffix), ".%02x%02x%02x%02x%02x%02x", rnd[0], rnd[1],
             rnd[2], rnd[3], rnd[4], rnd[5]);
    temp = std::string(".writeall") + suffix;  /* short whatever the name */
    /* a new file gets the mode the process would give it; an old file's mode
       is set once the data is written */
    fd = openat(dirfd, temp.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                exists ? 0600 : 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    err = errno;
    close(dirfd);
    errno = err;
    return LUAI_REPLACE_NOTOPENED;
  }
  if (!writeall(fd, data, size) || fsync(fd) != 0 ||
      (exists && ((fchown(fd, st.st_uid, st.st_gid) != 0 && errno != EPERM) ||
                  fchmod(fd, st.st_mode & 07777) != 0))) {
    err = errno;
    close(fd);
    unlinkat(dirfd, temp.c_str(), 0);
    close(dirfd);
    errno = err;
    return LUAI_REPLACE_FAILED;
  }
  if (close(fd) != 0 ||
      renameat(dirfd, temp.c_str(), dirfd, name.c_str()) != 0) {
    err = errno;
    unlinkat(dirfd, temp.c_str(), 0);
    close(dirfd);
    errno = err;
    return LUAI_REPLACE_FAILED;
  }
  close(dirfd);
  return LUAI_REPLACE_DONE;
}
