// A scope holder for one reference of the platform object layer: the reference handed to it is
// given back with CFRelease when the holder leaves its scope (a null reference is allowed).
#pragma once

#include "CoreFoundation.h"

struct CFHeld {
  explicit CFHeld(CFTypeRef r = nullptr) : ref(r) {}
  ~CFHeld() { CFRelease(ref); }
  CFHeld(const CFHeld&) = delete;
  CFHeld& operator=(const CFHeld&) = delete;
  CFTypeRef ref;
};
