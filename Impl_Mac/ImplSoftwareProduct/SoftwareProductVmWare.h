// VMware Fusion, the virtual-machine application: its install folder and main executable found
// with Spotlight ("com.vmware.fusion"), whether it runs, bringing it to the front, and closing
// it: running virtual machines stopped through the bundle's `vmrun`, then VMware's processes
// ended with signals.
#pragma once

#include <string>
#include <vector>

#include "SoftwareProductImpl.h"

// The Spotlight finder under the VMware functions' own name, exactly as
// SoftwareProduct_Helper_FindAllAppWithBundleIDAndKey.
extern "C" PELUX_API int Helper_ImplSoftwareProduct_VmWare_FindAllAppWithBundleIDAndKey(
    const typeProperty& parameters, std::vector<std::wstring>& paths);
// Appends every VMware Fusion bundle Spotlight finds to `output`, in its order. 0; the search's
// code; -1 when there is none.
extern "C" PELUX_API int Helper_ImplSoftwareProduct_VmWare_GetInstallDir(typeProperty& output);

// "ProductMainExe": the first bundle's own path. -1 without one.
PELUX_SOFTWARE_PRODUCT_IMPL(ImplSoftwareProduct_VmWare_GetProductMainExe);
// The first bundle's folder (ending in "/"). -1 without one.
PELUX_SOFTWARE_PRODUCT_IMPL(ImplSoftwareProduct_VmWare_mdfind_GetInstallDir);
// Asks `open` for the application named "VMware Fusion"; as root, hands it the bundle of that
// name the lookup finds instead, and only one no other user can change. 0, or -1 when root
// refuses the bundle found (MayStartAsRoot).
PELUX_SOFTWARE_PRODUCT_IMPL(ImplSoftwareProduct_VmWare_ActivateProductGui);
// "IsRunning": 1 when a process of any of VMware's process names runs, matched in the
// command lines of all users' processes. Always 0.
PELUX_SOFTWARE_PRODUCT_IMPL(ImplSoftwareProduct_VmWare_IsRunning);
// Root only (-32 otherwise, before anything runs). Stops every virtual machine `vmrun list`
// names (each `vmrun stop` started in the background, then a 60 s pause), then for each process
// name two polite passes 5 s apart and one forced pass over all (5 s pause after it). Processes
// are taken by their executable's own name only. -1 without a bundle or when a VMware process
// is still there afterwards. A `vmrun` that is missing, fails, or lies where someone other than
// root could replace it is not run and does not fail the close.
PELUX_SOFTWARE_PRODUCT_IMPL(ImplSoftwareProduct_VmWare_Close);
