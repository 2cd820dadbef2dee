// Kaspersky Security 13: web protection from the product's config.xml, read as text.
#pragma once

#include "AntiphishingImpl.h"

// 1001, 2001 and 48000 when both file protection and web protection read as 1 in
// "/Library/Application Support/Kaspersky Lab/KAV/Binaries/config.xml". -6 when the file is
// missing or unreadable, a marker is missing, or either value is not 1: protection off is an
// error here, not an empty list.
PELUX_ANTIPHISHING_IMPL(AntiphishingImpl_Kaspersky_KasperskySecurity_13_X_GetEnabledForApplications);
