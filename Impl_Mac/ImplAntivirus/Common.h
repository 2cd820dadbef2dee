// The common antivirus implementations: they know no vendor. Bundle identifiers, process names,
// file lists, property-list key paths, SQLite file, table and column names, action words and
// time shift all arrive as data-table parameters, so that a product can be supported by table
// rows alone. Vendor modules call some of them directly.
#pragma once

#include "AntivirusImpl.h"

// Product version (a vector of one text) from the application bundles named by the table
// inputs PRODUCT_BUNDLE_ID, PRODUCT_BUNDLE_VERSION_KEY and PRODUCT_TARGET_VERSIONS of every row
// of the method. -1 when the table inputs cannot be read; else the reader's code.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Common_GetProductVersion);
// The same with the value of a later "CFBundleVersion" key written through BUILD_APPEND_FORMAT.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Common_GetProductVersionAppendSymbols);
// The same for a preference pane under /Library/PreferencePanes/ (not registered).
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Common_GetProductVersionForPrefPane);
// AppendSymbols with only the first bundle id of the first row that names any; -1 when no row
// names one or an entry met before it is not a map.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Common_GetProductVersionAppendSymbols_WithMultiPRODUCTBUNDLEID);
// One property-list value (PLIST_PATH_FILE, PLIST_PATH_KEY, PLIST_TYPE_KEY of the input) in the
// shape asked by RET_TYPE, RET_MAPVEC_TYPE, RET_MAP_KEY and RET_PATH.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Common_GetValueFromPList);
// The text "3.6.7336.2"; a null output is left alone. Always 0.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Common_GetModuleVersion);
// A vector with the input's PATH, ending in "/". -1 without PATH.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Common_GetDataFileDir);
// 1 when a process of the first table row's PRODUCT_RTP_PROCESSES runs (matched by the last
// path component of each item), else 0. -1 without the parameter.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Common_IsRTPEnabled);
// Modification time of the first readable file of PRODUCT_DATA_FILES, row by row. -1 when none.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Common_GetDataFileTime);
// One value from a copy of the SQLite file SQLite_PATH_FILE: column SQLite_COLUMN_SELECT_NAME of
// table SQLite_TABLE_NAME where SQLite_COLUMN_FROM_NAME equals SQLite_COLUMN_FROM_VALUE,
// reshaped by the RET_* parameters. -4 input not a map, -1 parameter missing, -6 copy failed or
// nothing found, -16 query failed, or the reshaper's code.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Common_GetValueFromSQLite);
// "Threats" from every row of table SQLite_TABLE_NAME in a copy of SQLite_PATH_FILE, the cells
// picked by column number (SQLite_THREAT_NAME, _TIME, _PATH, _ACTIONTAKEN), actions named by
// ACTION_TAKEN_VALUE (at least five words), times shifted by TIME_SHIFT seconds; then filtered
// by the input's "ActionTaken", "Severity" and "ThreatSince". -4, -1, -35, -16.
PELUX_ANTIVIRUS_IMPL(AntivirusImpl_Common_GetThreatLogFromSQLite);
