// The software-product module's common functions, bound to many products by the data tables and
// steered by their parameters: the module version, every copy of an application found with
// Spotlight and its folders, main executable and versions, whether a product's processes run,
// bringing an application to the front, closing an application or a browser, and the running
// states of other interfaces copied into "IsRunning".
#pragma once

#include <string>
#include <vector>

#include "SoftwareProductImpl.h"

// The Spotlight finder (tools::FindApplicationsWithSpotlight) under this module's name: `paths`
// replaced by the bundles whose "kMDItem" + BUNDLE_ID_KEY attribute is BUNDLE_ID (texts of
// `parameters`). 0, also when nothing is found; -1 for missing or unusable parameters or a query
// that cannot run or fails; the temporary file's and its reader's codes unchanged.
extern "C" PELUX_API int SoftwareProduct_Helper_FindAllAppWithBundleIDAndKey(
    const typeProperty& parameters, std::vector<std::wstring>& paths);

// The module version "3.6.7336.2"; 0, also for a null output.
PELUX_SOFTWARE_PRODUCT_IMPL(SoftwareProduct_GetModuleVersion);
// The folder of each copy Spotlight finds, in its order. -1 when it finds none.
PELUX_SOFTWARE_PRODUCT_IMPL(SoftwareProduct_Common_mdfind_GetInstallDir);
// The version of each copy, from its Info.plist under BUNDLE_VERSION_KEY; IGNORE_NAMES refuses
// copies by CFBundleName (see WriteBundleVersions).
PELUX_SOFTWARE_PRODUCT_IMPL(SoftwareProduct_Common_mdfind_GetProductVersion);
// "ProductMainExe": the first copy's folder followed by APP_NAME, which must be a plain name.
PELUX_SOFTWARE_PRODUCT_IMPL(SoftwareProduct_Common_mdfind_GetProductMainExe);
// "IsRunning": 1 when every PROCESS_REQUIRED name has a process or, without that list, when
// one PROCESS_ANY name has; names are matched in the processes' command lines. -1 when both
// lists are empty.
PELUX_SOFTWARE_PRODUCT_IMPL(SoftwareProduct_Common_IsRunning);
// The int 1 when a process of PROCESS_NAME runs, else 0. -3 for an empty name.
PELUX_SOFTWARE_PRODUCT_IMPL(SoftwareProduct_Common_IsProcessRunning);
// `open` of /Applications/<APP_NAME>; -1 for a name that is no plain name, a bundle without
// Info.plist or an `open` that cannot be started.
PELUX_SOFTWARE_PRODUCT_IMPL(SoftwareProduct_Common_ActivateGUI);
// `open` of the application LaunchServices finds for APP_ID; -1 as above.
PELUX_SOFTWARE_PRODUCT_IMPL(SoftwareProduct_Common_ActivateGUIwithAppID);
// Ends the first process of each PROCESS_NAME name in turn (polite signal, one second's grace,
// then the forced one); the first name without a process ends the call with 0. Processes are
// matched by their executable's own name, never by their arguments. -1 without PROCESS_NAME or
// when a process cannot be ended.
PELUX_SOFTWARE_PRODUCT_IMPL(SoftwareProduct_Common_CloseApplication);
// Ends every process of the calling user whose executable's name holds PROCESS_NAME. -1 when
// none could be ended although some were there. For Firefox (product 2001), once a process was
// ended, its default profile's sessionstore.js is removed (-6 without a profile folder, -32 or
// -34 when the removal fails); a Firefox that was not running keeps its session.
PELUX_SOFTWARE_PRODUCT_IMPL(SoftwareProduct_Common_CloseBrowser);

// Running states of the same product through other interfaces, copied into "IsRunning" (1 for a
// non-zero answer): the invoked method's result, or -1 when its answer holds no int.
// Peer-to-peer: interface 7, method 1, a plain int answer.
PELUX_SOFTWARE_PRODUCT_IMPL(SoftwareProduct_IsRunning_Wrapper_P2PIsRunning);
// Instant messenger: interface 20, method 0, the answer's "IsRunning".
PELUX_SOFTWARE_PRODUCT_IMPL(SoftwareProduct_IsRunning_Wrapper_InstantMessengerIsRunning);
// Desktop sharing: interface 21, method 0, the answer's "IsRunning".
PELUX_SOFTWARE_PRODUCT_IMPL(SoftwareProduct_IsRunning_Wrapper_DesktopSharingIsRunning);

// The product versions CAppleUtils::GetProductVersion finds through the table parameters of
// (product, interface, method, version). -1 when there are none; the reader's code.
PELUX_SOFTWARE_PRODUCT_IMPL(SoftwareProductImpl_Common_GetProductVersion);
