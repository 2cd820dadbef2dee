// Stand-in for the Mac C library's system-value query by name: only "hw.model", the machine's
// model text, which is the firmware's product name (/sys/class/dmi/id/product_name less its
// line feed).
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// With `oldp` null: *oldlenp becomes the value's size (its text and a terminating NUL). Otherwise
// the value is copied into oldp, at most *oldlenp bytes, and *oldlenp becomes the count copied;
// a buffer too small gets what fits and -1 with errno ENOMEM. -1 with errno ENOENT, and *oldlenp
// 0, for an unknown name or a model that is missing or empty; EPERM when a value is to be set.
int sysctlbyname(const char* name, void* oldp, size_t* oldlenp, void* newp, size_t newlen);

#ifdef __cplusplus
}
#endif
