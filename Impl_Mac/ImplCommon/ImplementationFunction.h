// The shape every module's implementation functions share, declared once.
#pragma once

#include "Pelux.h"
#include "SoftwareVersion.h"

// Declares (or, followed by a body, defines) an implementation function with C linkage, exported
// under its own name. Each parameter may go unread.
#define PELUX_IMPLEMENTATION_FUNCTION(name)                                              \
  extern "C" PELUX_API int name(                                                        \
      [[maybe_unused]] int productId, [[maybe_unused]] int securityInterfaceId,         \
      [[maybe_unused]] int methodId, [[maybe_unused]] const Pelux::CSoftwareVersion* version, \
      [[maybe_unused]] typeProperty* input, [[maybe_unused]] typeProperty* output)
