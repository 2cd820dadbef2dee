/* The uninstaller log as a host switches and directs it: five functions with C linkage that
 * forward to the Logger singleton. Texts are narrow and NUL-terminated. */
#ifndef PURGONA_LOG_H
#define PURGONA_LOG_H

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Turns the uninstaller log on or off (off at load). The name is spelt so on purpose: hosts
 * link against it. */
void SwtichLogState(bool on);
/* The highest message level written (0 at load). */
void SetLogLevel(int level);
/* Echo every written line to standard output. */
void SetPrintToConsole(bool on);
/* Creates the folder when needed and appends to folder/fileName from now on (an empty folder:
 * fileName in the current folder); every existing log, whatever its mode, is first replaced by
 * a new owner-only file holding its lines, renamed over its name, so that no reader that opened
 * the old one (while it was readable, or one moved to the name) sees the new lines. 0
 * (rcSucceeded), or 4 (rcLogError) when no log is written:
 * the folder could not be walked or made (another user's link on the way is refused), or the
 * file could not be opened or is not a regular file with one name. */
int SetLogPath(const char* folder, const char* fileName);
/* Writes one line with the given level. The first write that fails (a full disk, say) closes
 * the log and says once on standard error "the log <path> could not be written after <N> bytes:
 * <reason>; the run goes on, its lines are on the console only" (or "... are not kept" without
 * the echo); later lines go to the echo alone, and the calls of PurgonaInterface.h that would
 * return 0 return 3 (rcIOError). */
void LogInfo(const char* text, int level);

#ifdef __cplusplus
}
#endif

#endif /* PURGONA_LOG_H */
