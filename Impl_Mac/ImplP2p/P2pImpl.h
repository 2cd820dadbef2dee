// What every peer-to-peer implementation function shares: its shape. Apart from the Phex
// reader, the functions are driven by the client's table row: "PRODUCT_PROCESSES" names its
// processes and "PRODUCT_NETWORKS" its networks (each a "|" list), so one function serves every
// client.
//
// An implementation function is exported with C linkage under its own name, keeps no state
// between calls and starts no threads. It gets the product id, the security-interface id, the
// method id, the product version, the input and the output, and returns 0 or a negative result
// code, each failure passing the error funnel where it arises.
#pragma once

#include "ErrorInfo.h"
#include "Pelux.h"
#include "Pelux_Defs.h"
#include "ProductTables.h"
#include "ProductTools.h"
#include "Property.h"
#include "SoftwareVersion.h"

// Declares (or, followed by a body, defines) an implementation function with C linkage.
#define PELUX_P2P_IMPL(name)                                                                 \
  extern "C" PELUX_API int name(                                                            \
      [[maybe_unused]] int productId, [[maybe_unused]] int securityInterfaceId,             \
      [[maybe_unused]] int methodId, [[maybe_unused]] const Pelux::CSoftwareVersion* version, \
      [[maybe_unused]] typeProperty* input, [[maybe_unused]] typeProperty* output)
