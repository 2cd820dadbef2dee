// Stand-in for the dynamic store of the Mac platform's system configuration: the user logged in
// at the console. As on a Mac, that user is the owner of /dev/console.
#pragma once

#include <sys/types.h>

#include "CoreFoundation.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef const struct VelSCDynamicStore* SCDynamicStoreRef;

// The console user's name (owned by the caller), and through the pointers that are given the
// user's id and primary group id. A console owned by root (the login window is showing) gives
// "loginwindow" with ids 0; no /dev/console, or an owner the password database does not know,
// gives null and leaves the ids untouched. The store argument is not used.
CFStringRef SCDynamicStoreCopyConsoleUser(SCDynamicStoreRef store, uid_t* uid, gid_t* gid);

#ifdef __cplusplus
}
#endif
