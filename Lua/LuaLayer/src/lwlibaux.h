/*
** Helpers of the base, io and auxiliary libraries: wide text written as
** UTF-8, files opened as plain files only, and files replaced
** whole.
*/

#ifndef lwlibaux_h
#define lwlibaux_h

#include <stddef.h>
#include <stdio.h>

#include "lua.h"


/* writes l units to f as UTF-8 (the framework's own conversion; units that
   are no character become U+FFFD), in pieces of a fixed buffer */
LUAI_FUNC void luaI_writewide (FILE *f, const lua_WChar *s, size_t l);

/* fopen for the libraries: a plain file only, whatever the mode. A pipe or
   a device keeps a read, a write or the open itself waiting for ever (a FIFO
   waits for its other end), and the script's host with it, so the file is
   opened without waiting, looked at through the descriptor (no second lookup
   of the name) and refused with errno EINVAL and *notplain set (a folder
   too); a FIFO nobody reads fails at once with ENXIO. "w" truncates only once
   the file is known to be a plain one. The mode is read as fopen reads it
   ('+', 'x'); a new file is made 0666 less the umask. A mode that writes
   never opens through a link at the name (ELOOP). */
LUAI_FUNC FILE *luaI_fopen (const char *filename, const char *mode,
                            int *notplain);

/* what luaI_replacefile did */
#define LUAI_REPLACE_DONE	1	/* the file holds the data */
#define LUAI_REPLACE_NOTOPENED	0	/* nothing written: no such folder, not a
					   plain file, no rights (errno set) */
#define LUAI_REPLACE_FAILED	(-1)	/* writing failed, target untouched
					   (errno set) */

/* writes the data to a temporary file in the target's folder and renames it
   over the target, which keeps its mode and owner; a link in the target's
   place is replaced, not followed */
LUAI_FUNC int luaI_replacefile (const char *path, const char *data,
                                size_t size);

#endif
