// Stand-in for the Mac platform's query of the running executable's path.
#pragma once

#include <cstdint>

// Copies the absolute path of the running executable, NUL-terminated, into `buf` and returns 0.
// When `buf` is too small (or null), nothing is copied, *bufsize becomes the size needed
// (terminator included) and the result is -1. -1 also when the path cannot be had at all
// (*bufsize then 0).
int _NSGetExecutablePath(char* buf, uint32_t* bufsize);
