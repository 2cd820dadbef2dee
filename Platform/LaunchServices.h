// Stand-in for the application registry of the Mac platform: finds application bundles by
// bundle identifier or name, and keeps the default handler of each URL scheme.
//
// Applications are found by reading the Contents/Info.plist of each bundle ("*.app") in the
// places a Mac keeps them, in this order: /Applications and its subfolders (bundles down to the
// fourth level, those inside other bundles included), ~/Applications (the same depth), then the
// Applications folder of each volume under /Volumes (volumes in name order). The first bundle
// found that declares the identifier (compared without regard to A-Z case) is the answer; as
// root, the first that root trusts is, wherever it is found, and one root does not trust never
// is (CTrustedBundleChoice): another user's copy in a folder of their own neither stands for
// root's nor makes a product root does not have installed.
// Within a run of the framework each application folder is walked once and the lookups answer
// from that walk (CApplicationIndex, LaunchServicesIndex.h); outside one each lookup walks.
//
// Default handlers live in the user's LaunchServices preferences,
// ~/Library/Preferences/com.apple.LaunchServices/com.apple.launchservices.secure.plist: its
// "LSHandlers" array holds one dictionary per scheme with "LSHandlerURLScheme" (the scheme,
// compared without regard to case) and "LSHandlerRoleAll" (the handler's bundle identifier).
#pragma once

#include "CoreFoundation.h"
#include "CoreFoundationCatalog.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef UInt32 LSRolesMask;
enum {
  kLSRolesNone = 0x00000001,
  kLSRolesViewer = 0x00000002,
  kLSRolesEditor = 0x00000004,
  kLSRolesShell = 0x00000008,
  kLSRolesAll = 0xFFFFFFFFu
};

// No creator code.
enum { kLSUnknownCreator = 0 };

// Result codes.
enum {
  kLSApplicationNotFoundErr = -10814,
  kLSUnknownErr = -10810
};

// Finds an application by bundle identifier (inBundleID) or, when that is null, by the file name
// of its bundle (inName, "X.app"), as root only a bundle root trusts, as said above. The creator
// code is not looked at. On success fills
// *outAppRef and *outAppURL (each when given; the URL is a folder URL
// "file://localhost/.../X.app/" owned by the caller) and returns noErr; paramErr when neither
// identifier nor name is given, kLSApplicationNotFoundErr when no bundle matches.
OSStatus LSFindApplicationForInfo(UInt32 inCreator, CFStringRef inBundleID, CFStringRef inName,
                                  FSRef* outAppRef, CFURLRef* outAppURL);

// The bundle identifier of the scheme's default handler (owned by the caller), or null when the
// scheme has none.
CFStringRef LSCopyDefaultHandlerForURLScheme(CFStringRef inURLScheme);

// The application that opens the URL: the default handler of its scheme, found as by
// LSFindApplicationForInfo. The roles are not told apart. noErr with *outAppRef and *outAppURL
// filled (each when given); paramErr for a null URL; kLSApplicationNotFoundErr when the scheme
// has no handler or the handler is not installed.
OSStatus LSGetApplicationForURL(CFURLRef inURL, LSRolesMask inRoleMask, FSRef* outAppRef, CFURLRef* outAppURL);

// Makes inHandlerBundleID the default handler of the scheme, keeping the other schemes' entries
// and any further keys of the scheme's own entry. noErr; paramErr for a null or empty argument;
// kLSUnknownErr when the preferences cannot be read (a file that is not a property list) or
// written.
OSStatus LSSetDefaultHandlerForURLScheme(CFStringRef inURLScheme, CFStringRef inHandlerBundleID);

#ifdef __cplusplus
}
#endif
