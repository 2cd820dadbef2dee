// Trend Micro: whether the product's update task runs, and running an update to its end, through
// the product's command-line manager iCoreMgr.
#pragma once

#include "SoftwareProductImpl.h"

// The int 1 while the manager's update status reports a running status other than "4" or "7"
// (and not empty), else 0. -6 without the manager; -1 when it cannot be run.
PELUX_SOFTWARE_PRODUCT_IMPL(ImplSoftwareProduct_TrendMicro_IsUpdateInProgress);
// Starts the update and polls its status once a second until it has ended (at most 3,600
// polls), then adds "Update Result": 1 for the result "20505", -2 for "20529", 0 for a percent
// of "100", else -3. -6 without the manager; -1 when a run fails; -38 with nothing written when
// the update has not ended after the last poll.
PELUX_SOFTWARE_PRODUCT_IMPL(ImplSoftwareProduct_TrendMicro_Update);
