// The built-in catalog methods: interface methods over the framework's own data tables (which
// products, vendors, security interfaces and methods exist, which products implement what and
// which are installed, what a method looks like) plus the version texts and secure deletion.
//
// Each has the implementation-function shape and is registered under the module "PeluxCore".
// The first four arguments are not used: everything comes from keys of the `in` map and every
// result goes into `out`.
//
// Shared conventions:
//  - An input key is read with the typed map read; a missing key (-6) or one of another kind
//    (-4) is recorded in the calling thread's error trail and the method returns -1 without
//    touching `out`.
//  - Ids and names enter queries only as quoted XPath literals, so a name is matched as a value,
//    character for character.
//  - "List" methods append their elements to `out` (turning it into a list on the first append);
//    with nothing to append `out` stays exactly as it was handed in. "Keyed" methods turn `out`
//    into a map and set their keys, keeping other keys already there.
//  - A failed query returns the data store's code (-14 when no tables are loaded).
#pragma once

#include "Pelux.h"

extern "C" {

// Registers the 23 catalog methods under "PeluxCore" in the static registry. Always 0.
PELUX_API int Pelux_InitStaticPeluxCore();

#define PELUX_CATALOG_METHOD(name)                                                      \
  PELUX_API int name(int productId, int securityInterfaceId, int methodId,              \
                     const Pelux::CSoftwareVersion* version, typeProperty* in, typeProperty* out)

// out = the utility layer's version text. -1 when it cannot be read.
PELUX_CATALOG_METHOD(IPeluxCore_GetVelmoraModuleVersion);
// List of {"Product ID", "Security Interface ID", "Method ID", "Bottom version", "Top version"},
// one per implementation row; a row equal to the row directly before it is left out.
PELUX_CATALOG_METHOD(Pelux_CreateCapReport);
// "Security Interface ID" -> list of {"Product ID", "Product version"}, one per installed
// version (asked from each product's version method) whose rows implement the interface.
PELUX_CATALOG_METHOD(Pelux_FindInstalledProductsImplementingInterface);
// "Security Interface ID" -> list of distinct product ids.
PELUX_CATALOG_METHOD(Pelux_FindProductsImplementingInterface);
// "Security Interface ID", "Method ID" -> list of distinct product ids.
PELUX_CATALOG_METHOD(Pelux_FindProductsImplementingInterfaceMethod);
// "Product ID", optional "Product version" -> list of interface ids, one per implementation row
// whose window (bottom inclusive, top exclusive, a bound equal to version 0 open) holds the
// version; every row with no version. -16 when the product's rows cannot be read.
PELUX_CATALOG_METHOD(Pelux_FindSecurityInterfaceImplementedForProduct);
// "Security Interface ID" -> list of method ids.
PELUX_CATALOG_METHOD(Pelux_GetAllMethodsInSecurityInterface);
// List of every interface id.
PELUX_CATALOG_METHOD(Pelux_GetAllSecurityInterfaces);
// "Product ID", "Product version" -> list of distinct {"Security Interface ID", "Method ID"} of
// the rows whose window holds the version (both bounds inclusive; open only when both are "0").
PELUX_CATALOG_METHOD(Pelux_GetCapabilityReportForProduct);
// Keyed "tables.dat" = the data-table version; nothing written when there is none. Always 0.
PELUX_CATALOG_METHOD(Pelux_GetDatFileVersions);
// "Security Interface ID", "Method ID" -> keyed "Method name", "Input signature",
// "Output signature", "Method brief description", "Method description", "Method return".
// -6 no such method, -1 listed more than once.
PELUX_CATALOG_METHOD(Pelux_GetMethodDescription);
// "Method name" -> list of {"Security Interface ID", "Method ID"}. -6 none.
PELUX_CATALOG_METHOD(Pelux_GetMethodIdForName);
// "Security Interface ID", "Method ID" -> keyed "Method name"; nothing written when none.
PELUX_CATALOG_METHOD(Pelux_GetMethodNameForId);
// out = the framework's version text (a null out is left alone). Always 0.
PELUX_CATALOG_METHOD(Pelux_GetModuleVersion);
// "Product ID" -> list of product names.
PELUX_CATALOG_METHOD(Pelux_GetNamesForProductId);
// "Vendor ID" -> list of vendor names. -6 none.
PELUX_CATALOG_METHOD(Pelux_GetNamesForVendorId);
// "Product name" -> keyed "Product ID" (the first row's). -6 none.
PELUX_CATALOG_METHOD(Pelux_GetProductIdForName);
// "Security Interface name" -> keyed "Security Interface ID". -6 none.
PELUX_CATALOG_METHOD(Pelux_GetSecurityInterfaceIdForName);
// "Security Interface ID" -> keyed "Security Interface name". -6 none.
PELUX_CATALOG_METHOD(Pelux_GetSecurityInterfaceNameForSecurityInterfaceId);
// "Vendor name" -> keyed "Vendor ID". -6 none.
PELUX_CATALOG_METHOD(Pelux_GetVendorIdForName);
// "Product ID" -> keyed "Vendor ID". -6 none.
PELUX_CATALOG_METHOD(Pelux_GetVendorIdForProductId);
// "Product ID" -> list with the first vendor name of each of the product's vendor ids. -6 none.
PELUX_CATALOG_METHOD(Pelux_GetVendorNamesForProductId);
// "TARGET" (path), "MODE" (0 delete; 1, 2, 3 overwrite with 1, 7 or 35 passes first) -> the file
// is deleted. -3 an input missing or ill-typed, -1 the deletion failed.
PELUX_CATALOG_METHOD(Pelux_SecureDelete);

#undef PELUX_CATALOG_METHOD

}  // extern "C"
