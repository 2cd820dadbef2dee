// Stand-in for the keychain services of the Mac platform, holding internet-password items only
// (server, protocol, account and modification date; no secret is kept). The default keychain is
// the property list ~/Library/Keychains/login.keychain.plist:
//
//   <dict><key>InternetPasswords</key><array>
//     <dict>
//       <key>Server</key><string>www.example.com</string>
//       <key>Protocol</key><string>http</string>      (four-character code; shorter is padded
//                                                      with blanks: "ftp" is "ftp ")
//       <key>Account</key><string>bob</string>
//       <key>Modified</key><date>2011-04-05T12:34:56Z</date>
//     </dict> ...
//   </array></dict>
//
// Searches, items and attribute lists behave as on a Mac: the search and each item are objects
// given back with CFRelease; attribute lists with SecKeychainItemFreeAttributesAndData.
#pragma once

#include "CoreFoundation.h"
#include "CoreFoundationCatalog.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef const struct VelCFObject* SecKeychainSearchRef;
typedef const struct VelCFObject* SecKeychainItemRef;

typedef UInt32 SecItemClass;
typedef UInt32 SecKeychainAttrType;

#define VEL_FOUR_CHAR(a, b, c, d) \
  (((UInt32)(unsigned char)(a) << 24) | ((UInt32)(unsigned char)(b) << 16) | ((UInt32)(unsigned char)(c) << 8) | (UInt32)(unsigned char)(d))

enum {
  kSecInternetPasswordItemClass = VEL_FOUR_CHAR('i', 'n', 'e', 't'),
  kSecGenericPasswordItemClass = VEL_FOUR_CHAR('g', 'e', 'n', 'p')
};

// Attribute tags.
enum {
  kSecModDateItemAttr = VEL_FOUR_CHAR('m', 'd', 'a', 't'),
  kSecServerItemAttr = VEL_FOUR_CHAR('s', 'r', 'v', 'r'),
  kSecProtocolItemAttr = VEL_FOUR_CHAR('p', 't', 'c', 'l'),
  kSecAccountItemAttr = VEL_FOUR_CHAR('a', 'c', 'c', 't')
};

// Protocol codes.
enum {
  kSecProtocolTypeHTTP = VEL_FOUR_CHAR('h', 't', 't', 'p'),
  kSecProtocolTypeHTTPS = VEL_FOUR_CHAR('h', 't', 'p', 's'),
  kSecProtocolTypeFTP = VEL_FOUR_CHAR('f', 't', 'p', ' ')
};

// Result codes.
enum {
  errSecSuccess = 0,
  errSecParam = -50,
  errSecIO = -36,
  errSecNoSuchKeychain = -25294,
  errSecInvalidKeychain = -25295,
  errSecItemNotFound = -25300,
  errSecNoSuchAttr = -25303,
  errSecNoDefaultKeychain = -25307
};

typedef struct {
  SecKeychainAttrType tag;
  UInt32 length;
  void* data;
} SecKeychainAttribute;

typedef struct {
  UInt32 count;
  SecKeychainAttribute* attr;
} SecKeychainAttributeList;

typedef struct {
  UInt32 count;
  UInt32* tag;
  UInt32* format;
} SecKeychainAttributeInfo;

// Starts a search of the default keychain (keychainOrArray must be null) for the items of a
// class; attribute filters are not supported (attrList must be null or empty). The items are
// those in the keychain when the search starts. errSecNoDefaultKeychain when the keychain file
// does not exist, errSecInvalidKeychain when it is not a keychain property list, errSecParam
// for other arguments.
OSStatus SecKeychainSearchCreateFromAttributes(CFTypeRef keychainOrArray, SecItemClass itemClass,
                                               const SecKeychainAttributeList* attrList,
                                               SecKeychainSearchRef* searchRef);
// The next item of the search (owned by the caller); errSecItemNotFound when none is left.
OSStatus SecKeychainSearchCopyNext(SecKeychainSearchRef searchRef, SecKeychainItemRef* itemRef);
// The attributes named by info (format 0: raw bytes) of an item, in a list the caller frees with
// SecKeychainItemFreeAttributesAndData. The modification date reads "YYYYMMDDhhmmssZ" and a NUL
// (16 bytes, UTC), the server and account are their UTF-8 bytes, the protocol is the four bytes
// of its code in memory order; an attribute the item lacks has length 0. No secret is kept: a
// requested length and data come back as 0 and null. errSecNoSuchAttr for an unknown tag.
OSStatus SecKeychainItemCopyAttributesAndData(SecKeychainItemRef itemRef, SecKeychainAttributeInfo* info,
                                              SecItemClass* itemClass, SecKeychainAttributeList** attrList,
                                              UInt32* length, void** outData);
OSStatus SecKeychainItemFreeAttributesAndData(SecKeychainAttributeList* attrList, void* data);
// Removes the item from its keychain. errSecItemNotFound when it is no longer there, errSecIO
// when the keychain cannot be written (it is then left as it was).
OSStatus SecKeychainItemDelete(SecKeychainItemRef itemRef);

#ifdef __cplusplus
}
#endif
