// Property lists as files and byte streams. The readers take the XML and the binary format; the
// writers always write XML. Paths are UTF-8. The tree, keyed-archive and date operations are
// members of CAppleUtils (AppleUtils.h).
//
// Every function hands its result to the error funnel: 0, or -1 for any failure.
#pragma once

#include <cstdint>
#include <string>

#include "CoreFoundation.h"
#include "FileUtils.h"
#include "PeluxTypes.h"

namespace Pelux {

// Reads and parses a property-list file (not a folder) into a new list owned by the caller. Only a
// regular file of at most CFileUtils::kMaxPropertyListSize bytes is read, and a link in the last
// component is refused (another user could plant one to a file only root may read) unless the
// call names LinkPolicy::FollowLast.
int32_t CF_CreatePropertyListFromFileName(std::string path, CFPropertyListRef& out,
                                          LinkPolicy links = LinkPolicy::NoFollow);
// Parses property-list bytes into a new list owned by the caller; a parse error is also written to
// the standard error stream.
int32_t CF_CreatePropertyListFromBinary(const typeByteStream& bytes, CFPropertyListRef& out);
// Writes the list as an XML property-list file, creating or replacing it.
int32_t CF_CreateFileFromPropertyList(std::string path, CFPropertyListRef plist);
// Replaces the stream's content by the list's XML property-list bytes.
int32_t CF_CreateBinaryFromPropertyList(typeByteStream& out, CFPropertyListRef plist);

}  // namespace Pelux

using Pelux::CF_CreatePropertyListFromFileName;
using Pelux::CF_CreatePropertyListFromBinary;
using Pelux::CF_CreateFileFromPropertyList;
using Pelux::CF_CreateBinaryFromPropertyList;
