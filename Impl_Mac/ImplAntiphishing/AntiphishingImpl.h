// What every antiphishing implementation function shares: its shape, the browser product ids
// of its answers and the appending of a browser list.
//
// An implementation function is exported with C linkage under its own name, keeps no state
// between calls and starts no threads. It gets the product id, the security-interface id, the
// method id, the product version, the input (the caller's map, into which the dispatcher has
// merged the table row's defaults, or the wanted state as an integer for the functions that
// switch protection) and the output, and returns 0 or a negative result code, each failure
// passing the error funnel where it arises. The switching functions leave the output alone.
//
// A browser list is a vector of integer product ids, appended in the order the function finds
// them, never sorted; an empty list means protection is on for no browser.
#pragma once

#include <initializer_list>

#include "ErrorInfo.h"
#include "Pelux.h"
#include "Pelux_Defs.h"
#include "ProductTables.h"
#include "ProductTools.h"
#include "Property.h"
#include "SoftwareVersion.h"

// Declares (or, followed by a body, defines) an implementation function with C linkage.
#define PELUX_ANTIPHISHING_IMPL(name)                                                        \
  extern "C" PELUX_API int name(                                                            \
      [[maybe_unused]] int productId, [[maybe_unused]] int securityInterfaceId,             \
      [[maybe_unused]] int methodId, [[maybe_unused]] const Pelux::CSoftwareVersion* version, \
      [[maybe_unused]] typeProperty* input, [[maybe_unused]] typeProperty* output)

namespace Pelux {
namespace antiphishing {

using namespace ::Pelux::tools;

// Browser product ids.
enum Browser {
  kSafari = 1001,
  kFirefox = 2001,
  kChrome = 48000,
  kFourthBrowser = 62000  // reported only by the MacKeeper functions
};

// Appends each id to the output list (an output that is no list becomes one first).
inline void AppendBrowsers(typeProperty& output, std::initializer_list<int> browsers) {
  for (int browser : browsers) output.addVecVal(browser);
}

// Makes the output an empty list: protection is on for no browser.
inline void ClearBrowsers(typeProperty& output) {
  output.clear();
  output.changeTypeToVec();
}

}  // namespace antiphishing
}  // namespace Pelux
