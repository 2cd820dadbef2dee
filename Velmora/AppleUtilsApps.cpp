// Application lookup, the bundle map and system facts of CAppleUtils: where an application is
// installed, the handler of a URL scheme, the console user, the keychain's web passwords and
// old-style profile paths.
#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fnmatch.h>
#include <map>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "AppleUtils.h"
#include "CFBridge.h"
#include "CFHeld.h"
#include "ErrorInfo.h"
#include "FileUtils.h"
#include "Keychain.h"
#include "LaunchServices.h"
#include "PeluxTypes.h"
#include "PlistFilesRun.h"
#include "StringUtils.h"
#include "SystemConfiguration.h"
#include "UntrustedTime.h"

std::map<std::string, std::string> g_mBundleMap;

namespace {

// Bundles are mapped down to this many levels below /Applications.
const int kBundleScanDepth = 4;
// An application path from LaunchServices must fit this buffer with its terminator.
const CFIndex kAppPathBuffer = 2048;

// A string of a narrow text in the given encoding; null when the text is not valid in it.
CFStringRef MakeString(const std::string& text, CFStringEncoding encoding) {
  return CFStringCreateWithCString(kCFAllocatorDefault, text.c_str(), encoding);
}

// The bundles the map passed over for each identifier, with why: as root those root does not
// trust (they never enter the map), and any bundle a later one took the place of.
std::map<std::string, std::vector<PassedOverBundle>> g_passedOverInMap;
// The bundles the map passed over for every identifier: their Info.plist could not be read.
std::vector<PassedOverBundle> g_unreadInMap;

// Notes for the product whose version method is running the map's answer for `id`.
void NoteMapLookup(const std::string& id) {
  if (!CBundleLookupRecord::Recording()) return;
  CBundleLookupRecord::Lookup lookup;
  lookup.wanted = id;
  auto entry = g_mBundleMap.find(id);
  if (entry != g_mBundleMap.end()) lookup.chosen = entry->second;
  auto passed = g_passedOverInMap.find(id);
  if (passed != g_passedOverInMap.end()) lookup.passedOver = passed->second;
  lookup.passedOver.insert(lookup.passedOver.end(), g_unreadInMap.begin(), g_unreadInMap.end());
  if (!lookup.chosen.empty() || !lookup.passedOver.empty()) CBundleLookupRecord::Note(lookup);
}

// The bundle identifier of an information dictionary; empty when it has no string there.
std::string IdentifierOf(CFPropertyListRef list) {
  if (CFGetTypeID(list) != CFDictionaryGetTypeID()) return std::string();
  const void* value = CFDictionaryGetValue(static_cast<CFDictionaryRef>(list), CFSTR("CFBundleIdentifier"));
  std::wstring id;
  if (value == nullptr || CFGetTypeID(value) != CFStringGetTypeID() ||
      Pelux::CF_CFStringToWString(static_cast<CFStringRef>(value), id) != PRC_OK)
    return std::string();
  return CStringUtils::WStringToString(id);
}

// One bundle of the map's walk: its identifier, or why it has none it could be mapped by.
struct Walked {
  std::string path;
  std::string id;
  PassedOverBundle unread;  // its path empty when the Info.plist was read
};

// The map's walk of /Applications, by descriptors: each folder is entered from the one above it,
// never through a link, so no name a user renames between two steps chooses what is walked.
// Symbolic links are taken when their name fits but not followed down. What a bundle holds is
// not searched: a bundle inside another application's bundle (which its owner may fill as they
// like) would otherwise stand for its identifier, and the program of a product found by
// identifier is run, as root too. As root a folder root does not trust (a standard user's folder
// an administrator made for it in /Applications, or one below it) lists its entries, and a
// bundle in it its Info.plist, against the run's one bound of such entries (CUntrustedWalk):
// past it the walk enters no such folder and reads no further entry of one.
struct MapWalk {
  explicit MapWalk(std::vector<Walked>& into) : walked(into) {}

  std::vector<Walked>& walked;
  const bool asRoot = ::geteuid() == 0;
  CUntrustedWalk untrusted;

  // Whether root trusts the open folder by itself (owner, writers, ACL).
  static bool TrustedFolder(int folder) {
    struct stat st;
    return ::fstat(folder, &st) == 0 && CFileUtils::TrustRefusal(folder, st).empty();
  }

  // Adds the bundle `name` of the open folder `parent`, found at `path`, to `walked` by its
  // identifier, or as unread with why; nothing where it has neither. Its Info.plist is read below
  // the bundle's descriptor, links on the way followed as its path would be, on the same file
  // system only.
  void Bundle(int parent, const std::string& name, const std::string& path) {
    const int bundle = CUntrustedTime::EnterFolder(parent, name, path, true);
    const int contents = bundle < 0 ? -1 : CUntrustedTime::EnterFolder(bundle, "Contents", path + "/Contents", true);
    if (bundle >= 0) ::close(bundle);
    if (contents < 0) return;
    const std::string plist = path + "/Contents/Info.plist";
    CPlistFilesRun::Read read = CPlistFilesRun::ReadAt(contents, "Info.plist", LinkPolicy::FollowLast);
    ::close(contents);
    Walked found;
    found.path = path;
    if (read.list == nullptr) {
      // A link at Info.plist to another file system is not followed there; the lookups by
      // identifier name the bundle passed over for the link (they follow none), as root's rule
      // would for any link.
      if (read.failure.empty() || (read.error == EXDEV && read.failure != CFileUtils::kMountedThere)) return;
      found.unread = UnreadBundle(path, plist, read.failure, true);
    } else {
      CFHeld list(read.list);
      found.id = IdentifierOf(read.list);
      if (found.id.empty()) return;
    }
    walked.push_back(found);
  }

  // Each folder is entered never onto another file system (CUntrustedTime::EnterFolder): a user
  // who owns a folder in /Applications (a bundle they installed) may mount on a folder of it a
  // file system whose server never answers, and this runs in root's Pelux_Init. A disk an
  // administrator mounted inside /Applications is left out the same way: the kernel does not
  // tell whose server would answer without asking it.
  // Adds the bundles in the open folder `folder`, found at `path` (at `depth` levels below
  // /Applications; `trusted` when root trusts it and all above), to `walked`. Closes `folder`.
  void Folder(int folder, const std::string& path, int depth, bool trusted) {
    const bool bounded = asRoot && !trusted;
    DIR* listing = ::fdopendir(folder);
    if (listing == nullptr) {  // a folder that cannot be read adds nothing
      ::close(folder);
      return;
    }
    std::vector<std::string> names;
    while (const struct dirent* entry = ::readdir(listing)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      if (bounded && !untrusted.TakeOne()) break;
      // A name with no wide form cannot be named again: leave it out.
      if (!CStringUtils::StringToWString(std::string(entry->d_name)).empty())
        names.emplace_back(entry->d_name);
    }
    for (const std::string& name : names) {
      const std::string child = path + "/" + name;
      if (fnmatch("*.app", name.c_str(), 0) == 0) {
        if (bounded && !untrusted.TakeOne()) break;  // its Info.plist
        Bundle(::dirfd(listing), name, child);
        continue;
      }
      if (depth >= kBundleScanDepth) continue;
      const int sub = CUntrustedTime::EnterFolder(::dirfd(listing), name, child, false);
      if (sub < 0) continue;  // no folder, a link, or a file system mounted there
      if (bounded && untrusted.Left() == 0) {
        ::close(sub);
        untrusted.SetCut();  // past the bound no folder root does not trust is entered
        break;
      }
      Folder(sub, child, depth + 1, trusted && (!asRoot || TrustedFolder(sub)));
    }
    ::closedir(listing);
  }
};

// Maps the bundles under /Applications. Where several declare one identifier, the first in the
// order of BundleComesFirst that may stand for it is mapped, whatever order the folders list
// them in; as root, one root does not trust never is: a user may plant one with any identifier
// in a folder of their own.
void MapBundles() {
  std::vector<Walked> walked;
  MapWalk walk(walked);
  const int top = ::open("/Applications", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (top >= 0)
    walk.Folder(top, "/Applications", 1, !walk.asRoot || CFileUtils::IsTrustedByRoot("/Applications"));
  if (walk.untrusted.Cut()) walk.untrusted.Stopped("Application folder /Applications");
  std::stable_sort(walked.begin(), walked.end(),
                   [](const Walked& a, const Walked& b) { return BundleComesFirst(a.path, b.path); });
  for (const Walked& bundle : walked) {
    if (!bundle.unread.path.empty()) {
      g_unreadInMap.push_back(bundle.unread);
      continue;
    }
    std::string why;
    if (::geteuid() == 0 && !CFileUtils::IsTrustedBundle(bundle.path, &why)) {
      g_passedOverInMap[bundle.id].push_back({bundle.path, "not trusted: " + why});
      continue;
    }
    auto held = g_mBundleMap.find(bundle.id);
    if (held != g_mBundleMap.end())
      g_passedOverInMap[bundle.id].push_back({bundle.path, "met after " + held->second});
    else
      g_mBundleMap[bundle.id] = bundle.path;
  }
}

// Whether a four-byte protocol text names HTTP or HTTPS, in either byte order.
bool IsWebProtocol(const std::wstring& protocol) {
  return protocol == L"ptth" || protocol == L"spth" || protocol == L"http" || protocol == L"htps";
}

// The modification date of a keychain attribute text, "YYYYMMDDhhmmss" followed by a zone
// letter, taken as GMT. A text too short to hold the fields gives no date.
bool KeychainDate(const std::wstring& text, typeTime& out) {
  if (text.size() < 12) return false;
  CFGregorianDate date;
  date.year = CStringUtils::StrToI32(text.substr(0, 4));
  date.month = (SInt8)CStringUtils::StrToI32(text.substr(4, 2));
  date.day = (SInt8)CStringUtils::StrToI32(text.substr(6, 2));
  date.hour = (SInt8)CStringUtils::StrToI32(text.substr(8, 2));
  date.minute = (SInt8)CStringUtils::StrToI32(text.substr(10, 2));
  date.second = CStringUtils::StrToI32(text.substr(12));
  CFHeld cfDate(CFDateCreate(kCFAllocatorDefault, CFGregorianDateGetAbsoluteTime(date, nullptr)));
  if (cfDate.ref == nullptr) return false;
  ConvertCFDateToTypeTime(out, static_cast<CFDateRef>(cfDate.ref));
  return true;
}

// LS_GetAppPathByAppId without the funnel (only its final result passes it).
int32_t AppPathByAppId(const std::wstring& bundleId, std::wstring& path) {
  const std::string narrowId = CStringUtils::WStringToString(bundleId);
  CFHeld idString(MakeString(narrowId, kCFStringEncodingASCII));
  CFURLRef url = nullptr;
  OSStatus status = kLSApplicationNotFoundErr;
  if (idString.ref != nullptr)
    status = LSFindApplicationForInfo(kLSUnknownCreator, static_cast<CFStringRef>(idString.ref), nullptr, nullptr,
                                      &url);
  if (status == noErr && url != nullptr) {
    CFHeld held(url);
    std::vector<UInt8> buffer((size_t)kAppPathBuffer, 0);
    if (!CFURLGetFileSystemRepresentation(url, true, buffer.data(), kAppPathBuffer)) return PRC_ERR_GENERAL;
    const std::string found(reinterpret_cast<const char*>(buffer.data()));
    if (found.compare(0, 9, "/Volumes/") == 0) {
      // A bundle on another volume may go away with it.
      path.clear();
      return PRC_ERR_GENERAL;
    }
    path = CStringUtils::StringToWString(found);
    return PRC_OK;
  }
  CFRelease(url);

  NoteMapLookup(narrowId);
  auto entry = g_mBundleMap.find(narrowId);
  if (entry == g_mBundleMap.end()) return PRC_ERR_GENERAL;
  path = CStringUtils::StringToWString(entry->second);
  return PRC_OK;
}

}  // namespace

int32_t CAppleUtils::LS_GetAppPathByAppId(std::wstring bundleId, std::wstring& path) {
  return PELUX_FUNNEL(AppPathByAppId(bundleId, path));
}

int32_t CAppleUtils::GetAppPathInApplicationsByBundleId(const std::wstring& bundleId, std::wstring& path) {
  const std::string narrowId = CStringUtils::WStringToString(bundleId);
  NoteMapLookup(narrowId);
  auto entry = g_mBundleMap.find(narrowId);
  if (entry == g_mBundleMap.end()) return PRC_ERR_NOT_FOUND;
  path = CStringUtils::StringToWString(entry->second);
  return PRC_OK;
}

int32_t CAppleUtils::Impl_Helper_PopulateBundleMap() {
  g_mBundleMap.clear();
  g_passedOverInMap.clear();
  g_unreadInMap.clear();
  MapBundles();
  return PELUX_FUNNEL(PRC_OK);
}

int32_t CAppleUtils::LS_GetDefaultAppBundleIdByURLScheme(const std::wstring& scheme, std::wstring& bundleId) {
  CFHeld schemeString(MakeString(CStringUtils::WStringToString(scheme), kCFStringEncodingUTF8));
  if (schemeString.ref == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);

  std::wstring version;
  if (GetOSVersion(version) != PRC_OK) return PELUX_FUNNEL(PRC_ERR_GENERAL);

  // Systems before 10.4 have no per-scheme handler query.
  if (!CStringUtils::BeginsWith(version, L"10.3", 0) && !CStringUtils::BeginsWith(version, L"10.2", 0)) {
    CFHeld handler(LSCopyDefaultHandlerForURLScheme(static_cast<CFStringRef>(schemeString.ref)));
    if (handler.ref != nullptr)
      return PELUX_FUNNEL(CF_CFStringToWString(static_cast<CFStringRef>(handler.ref), bundleId));
  }

  // No handler of its own: the application that opens web addresses.
  CFHeld webUrl(CFURLCreateWithString(kCFAllocatorDefault, CFSTR("http://"), nullptr));
  if (webUrl.ref == nullptr) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  CFURLRef appUrl = nullptr;
  OSStatus status = LSGetApplicationForURL(static_cast<CFURLRef>(webUrl.ref), kLSRolesAll, nullptr, &appUrl);
  CFHeld heldApp(appUrl);
  if (status != noErr || appUrl == nullptr) return PELUX_FUNNEL(PRC_ERR_GENERAL);

  // The bundle's path by the rules of file URLs (escapes decoded, with or without a host).
  std::vector<UInt8> buffer((size_t)kAppPathBuffer, 0);
  if (!CFURLGetFileSystemRepresentation(appUrl, true, buffer.data(), kAppPathBuffer)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  std::wstring plist = CStringUtils::StringToWString(std::string(reinterpret_cast<const char*>(buffer.data())));
  if (plist.empty() || plist.back() != L'/') plist += L'/';
  plist += L"Contents/Info.plist";
  if (CF_GetPListInfo(plist, L"CFBundleIdentifier", bundleId, LinkPolicy::FollowLast) != PRC_OK)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PELUX_FUNNEL(PRC_OK);
}

int32_t CAppleUtils::LS_SetDefaultAppBundleIdForURLScheme(const std::wstring& scheme, const std::wstring& bundleId) {
  CFHeld schemeString(MakeString(CStringUtils::WStringToString(scheme), kCFStringEncodingASCII));
  CFHeld idString(MakeString(CStringUtils::WStringToString(bundleId), kCFStringEncodingASCII));
  if (schemeString.ref != nullptr && idString.ref != nullptr)
    LSSetDefaultHandlerForURLScheme(static_cast<CFStringRef>(schemeString.ref), static_cast<CFStringRef>(idString.ref));
  return PELUX_FUNNEL(PRC_OK);
}

int32_t CAppleUtils::GetCurrentLoggedInUserInfo(std::wstring& home, int32_t* userId, int32_t* groupId) {
  uid_t uid = 0;
  gid_t gid = 0;
  CFHeld name(SCDynamicStoreCopyConsoleUser(nullptr, &uid, &gid));
  std::wstring user;
  if (name.ref == nullptr || CF_CFStringToWString(static_cast<CFStringRef>(name.ref), user) != PRC_OK ||
      user == L"loginwindow") {
    home.clear();
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  if (userId != nullptr) *userId = (int32_t)uid;
  if (groupId != nullptr) *groupId = (int32_t)gid;

  struct passwd entry;
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwnam_r(CStringUtils::WStringToString(user).c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_dir == nullptr) {
    home.clear();
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  home = CStringUtils::StringToWString(found->pw_dir);
  if (home.empty()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (home.find(L"/Users") == std::wstring::npos) {
    home.clear();
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  return PELUX_FUNNEL(PRC_OK);
}

int32_t CAppleUtils::DeleteKeyChainsForPasswords(typeTime first, typeTime second, std::vector<std::wstring>& hosts,
                                                 bool remove) {
  SecKeychainSearchRef search = nullptr;
  if (SecKeychainSearchCreateFromAttributes(nullptr, kSecInternetPasswordItemClass, nullptr, &search) != errSecSuccess)
    return PRC_OK;
  CFHeld heldSearch(search);

  // The names an item's server is matched against. An empty name would match every server.
  std::vector<std::wstring> names;
  if (remove) {
    for (std::wstring name : hosts) {
      CStringUtils::ToLower(name);
      if (!name.empty()) names.push_back(name);
    }
  }

  int32_t result = PRC_OK;
  for (;;) {
    SecKeychainItemRef item = nullptr;
    OSStatus status = SecKeychainSearchCopyNext(search, &item);
    if (status == errSecItemNotFound) break;
    if (status != errSecSuccess) {
      result = PRC_ERR_GENERAL;  // the items past this one were not looked at
      break;
    }
    CFHeld heldItem(item);

    UInt32 tags[3] = {kSecModDateItemAttr, kSecServerItemAttr, kSecProtocolItemAttr};
    UInt32 formats[3] = {0, 0, 0};
    SecKeychainAttributeInfo info = {3, tags, formats};
    SecKeychainAttributeList* attributes = nullptr;
    if (SecKeychainItemCopyAttributesAndData(item, &info, nullptr, &attributes, nullptr, nullptr) != errSecSuccess ||
        attributes == nullptr)
      continue;

    // Each value is the text of exactly its stated length, lowercased; texts[i] for tags[i].
    std::wstring texts[3];
    for (UInt32 i = 0; i < attributes->count; ++i) {
      const SecKeychainAttribute& a = attributes->attr[i];
      for (int t = 0; t < 3; ++t) {
        if (a.tag != tags[t] || a.data == nullptr || a.length == 0) continue;
        texts[t] = CStringUtils::StringToWString(std::string(static_cast<const char*>(a.data), a.length));
        CStringUtils::ToLower(texts[t]);
      }
    }
    SecKeychainItemFreeAttributesAndData(attributes, nullptr);
    const std::wstring& server = texts[1];
    if (!IsWebProtocol(texts[2])) continue;

    if (!remove) {
      hosts.push_back(server);
      continue;
    }
    typeTime modified;
    if (!texts[0].empty()) KeychainDate(texts[0], modified);
    if (first.getYear() != 0 && !(modified <= first)) continue;
    if (second.getYear() != 0 && !(modified >= second)) continue;
    bool named = false;
    for (const std::wstring& name : names) {
      if (server.find(name) != std::wstring::npos) {
        named = true;
        break;
      }
    }
    if (named && SecKeychainItemDelete(item) != errSecSuccess) result = PRC_ERR_GENERAL;
  }
  return result;
}

int32_t CAppleUtils::DecodeBase64FirefoxProfilePath(std::wstring encoded, std::wstring& path) {
  const std::string text = CStringUtils::WStringToString(encoded);
  size_t length = 0;
  unsigned char* decoded = NewBase64Decode(text.c_str(), text.size(), &length);
  if (decoded == nullptr) return PELUX_FUNNEL(PRC_ERR_GENERAL);

  // The readable runs of the record; the first that holds a colon is the path. Any byte outside
  // printable ASCII (binary fields of the record) ends a run.
  std::string run, result;
  bool found = false;
  for (size_t i = 0; i < length && !found; ++i) {
    const unsigned char c = decoded[i];
    if (c >= 0x20 && c <= 0x7E && strchr("*<=>?", c) == nullptr) {
      run.push_back((char)c);
    } else if (run.find(':') != std::string::npos) {
      result = run;
      found = true;
    } else {
      run.clear();
    }
  }
  free(decoded);
  if (!found) return PELUX_FUNNEL(PRC_ERR_GENERAL);

  std::wstring wide = CStringUtils::StringToWString(result.substr(result.find(':')));
  CStringUtils::ReplaceAll(wide, L":", L"/");
  path = wide;
  return PELUX_FUNNEL(PRC_OK);
}
