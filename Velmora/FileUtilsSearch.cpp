// Marker search in files and extraction of the text or bytes between markers.

#include "FileUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>


#include "ErrorInfo.h"
#include "PeluxTypes.h"
#include "StringUtils.h"

namespace {

// The start of a product's file opened for the marker search, as a stream over a copy of its
// first kMaxTextFileSize bytes: a regular file only (a pipe or device would hold the search),
// not through a link in its last component, and never more of it than the cap however large
// the file. `complete` tells whether the copy is the whole file. Null with errno set otherwise.
FILE* OpenFileStart(const std::wstring& path, std::string& bytes, bool& complete) {
  const int error =
      CFileUtils::ReadRegularFileStart(CStringUtils::WStringToString(path), LinkPolicy::NoFollow,
                                       bytes, CFileUtils::kMaxTextFileSize, complete);
  if (error != 0) {
    errno = error;
    return nullptr;
  }
  return ::fmemopen(&bytes[0], bytes.size(), "rb");
}

// The scan shared by the text and byte searches: reads byte by byte, and after a partial match
// that breaks off steps back so that scanning resumes one byte after where that match began.
// `matches(byte, index)` tells whether the byte equals pattern element `index`.
// Returns 0 when found (stream just after the match), 1 at the end of file, -1 when a seek
// back fails.
template <typename Matches>
int scanFor(FILE* stream, size_t length, Matches matches) {
  size_t matched = 0;
  for (;;) {
    const int c = std::fgetc(stream);
    if (c == EOF) return 1;
    if (matches(static_cast<unsigned char>(c), matched)) {
      if (++matched == length) return 0;
    } else if (matched > 0) {
      if (fseeko(stream, -static_cast<off_t>(matched), SEEK_CUR) != 0) return -1;
      matched = 0;
    }
  }
}

// Reads `count` bytes from the current position; false when fewer are there (`bytes` then
// holds those that were).
bool readExactly(FILE* stream, off_t count, std::string& bytes) {
  const size_t wanted = static_cast<size_t>(count);
  bytes.assign(wanted, '\0');
  if (wanted == 0) return true;
  const size_t got = std::fread(&bytes[0], 1, wanted, stream);
  bytes.resize(got);
  return got == wanted;
}

// Reads everything up to the end of file; false on a read error.
bool readToEnd(FILE* stream, std::string& bytes) {
  bytes.clear();
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) bytes.append(buffer, got);
  return std::ferror(stream) == 0;
}

// Each byte becomes the wide character of the same value.
std::wstring widenBytes(const std::string& bytes) {
  std::wstring text;
  text.reserve(bytes.size());
  for (unsigned char c : bytes) text.push_back(static_cast<wchar_t>(c));
  return text;
}

bool isSkipMarker(const typeByteStream* marker) {
  return marker != nullptr && marker->getSize() > 0 && marker->getConstPtr() == nullptr;
}

}  // namespace

int32_t CFileUtils::SearchFile(FILE* stream, std::wstring pattern) {
  if (pattern.empty()) return PELUX_FUNNEL(PRC_OK);
  if (stream == nullptr) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  // A byte matches a character of the same code (the markers in use are ASCII; bytes above
  // 0x7F compare as the Latin-1 character of the same value, as the extraction widens them).
  const int found = scanFor(stream, pattern.size(), [&pattern](unsigned char byte, size_t i) {
    return static_cast<wchar_t>(byte) == pattern[i];
  });
  return PELUX_FUNNEL(found == 0 ? PRC_OK : PRC_ERR_GENERAL);
}

int32_t CFileUtils::SearchFileBinary(FILE* stream, const typeByteStream* pattern) {
  if (pattern == nullptr || pattern->getSize() <= 0) return PELUX_FUNNEL(PRC_OK);
  if (stream == nullptr) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (isSkipMarker(pattern)) {
    // Moving past the end of the file is allowed; the next read then meets the end.
    if (fseeko(stream, static_cast<off_t>(pattern->getSize()), SEEK_CUR) != 0)
      return PELUX_FUNNEL(PRC_ERR_GENERAL);
    return PELUX_FUNNEL(PRC_OK);
  }
  const unsigned char* bytes = pattern->getConstPtr();
  const int found = scanFor(stream, static_cast<size_t>(pattern->getSize()),
                            [bytes](unsigned char byte, size_t i) { return byte == bytes[i]; });
  if (found == 0) return PELUX_FUNNEL(PRC_OK);
  return PELUX_FUNNEL(found > 0 ? PRC_ERR_INVALIDSTATE : PRC_ERR_GENERAL);
}

int32_t CFileUtils::ParseSubstring(FILE* stream, std::wstring& out,
                                   const std::wstring& firstMarker,
                                   const std::wstring& secondMarker,
                                   const std::wstring& endMarker) {
  if (stream == nullptr) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (SearchFile(stream, firstMarker) < 0 || SearchFile(stream, secondMarker) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const off_t start = ftello(stream);
  if (start < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);

  off_t end = -1;  // -1: the value runs to the end of the file
  if (!endMarker.empty()) {
    if (SearchFile(stream, endMarker) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    end = ftello(stream);
    if (end < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  if (fseeko(stream, start, SEEK_SET) != 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);

  out.clear();
  std::string bytes;
  if (end < 0) {
    if (!readToEnd(stream, bytes)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  } else if (!readExactly(stream, end - start, bytes)) {
    // The file got shorter since the search: keep what could be read and fail.
    out = widenBytes(bytes);
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  out = widenBytes(bytes);
  // The value ends just before the end marker.
  if (end >= 0) out.erase(out.size() - std::min(out.size(), endMarker.size()));
  return PELUX_FUNNEL(PRC_OK);
}

int32_t CFileUtils::ParseSubstring(const std::wstring& path, std::wstring& out,
                                   const std::wstring& firstMarker,
                                   const std::wstring& secondMarker,
                                   const std::wstring& endMarker) {
  std::string bytes;
  bool complete = false;
  FILE* stream = OpenFileStart(path, bytes, complete);
  if (stream == nullptr)
    return PELUX_FUNNEL(errno == EACCES ? PRC_ERR_ACCESSDENIED : PRC_ERR_GENERAL);
  // The value is taken into `out` only once the call succeeds: a caller that reads `out`
  // regardless never gets a value cut at the cap.
  std::wstring value;
  int32_t result = ParseSubstring(stream, value, firstMarker, secondMarker, endMarker);
  if (result < 0) result = PRC_ERR_GENERAL;
  // A value running to the end of a file longer than the part looked at would be cut short.
  if (result == PRC_OK && endMarker.empty() && !complete) result = PRC_ERR_GENERAL;
  if (std::fclose(stream) != 0) result = PRC_ERR_GENERAL;
  if (result == PRC_OK) out.swap(value);
  return PELUX_FUNNEL(result);
}

int32_t CFileUtils::ParseSubstringBinary(FILE* stream, typeByteStream& out,
                                         const typeByteStream* firstMarker,
                                         const typeByteStream* secondMarker,
                                         const typeByteStream* endMarker) {
  if (stream == nullptr) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  if (SearchFileBinary(stream, firstMarker) < 0 || SearchFileBinary(stream, secondMarker) < 0)
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const off_t start = ftello(stream);
  if (start < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);

  off_t end = -1;  // -1: the value runs to the end of the file
  if (endMarker != nullptr && endMarker->getSize() > 0) {
    if (SearchFileBinary(stream, endMarker) < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    end = ftello(stream);
    if (end < 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    // A searched end marker ends the value at its first byte; a skip marker bounds the value
    // to the number of bytes it skips.
    if (!isSkipMarker(endMarker)) end -= endMarker->getSize();
  }
  if (fseeko(stream, start, SEEK_SET) != 0) return PELUX_FUNNEL(PRC_ERR_GENERAL);

  std::string bytes;
  if (end < 0) {
    if (!readToEnd(stream, bytes)) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  } else if (!readExactly(stream, end - start, bytes)) {
    return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  if (bytes.size() > 0x7FFFFFFFu) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  const int32_t size = static_cast<int32_t>(bytes.size());
  typeByteStream value(reinterpret_cast<const unsigned char*>(bytes.data()), size);
  if (value.getSize() != size) return PELUX_FUNNEL(PRC_ERR_GENERAL);  // out of memory
  out = value;
  if (out.getSize() != size) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  return PELUX_FUNNEL(PRC_OK);
}

int32_t CFileUtils::ParseSubstringBinary(const std::wstring& path, typeByteStream& out,
                                         const typeByteStream* firstMarker,
                                         const typeByteStream* secondMarker,
                                         const typeByteStream* endMarker) {
  std::string bytes;
  bool complete = false;
  FILE* stream = OpenFileStart(path, bytes, complete);
  if (stream == nullptr) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  // As for the text form: `out` is replaced only on success.
  typeByteStream value;
  int32_t result = ParseSubstringBinary(stream, value, firstMarker, secondMarker, endMarker);
  const bool toEnd = endMarker == nullptr || endMarker->getSize() <= 0;
  if (result == PRC_OK && toEnd && !complete) result = PRC_ERR_GENERAL;
  if (std::fclose(stream) != 0) result = PRC_ERR_GENERAL;
  if (result == PRC_OK) {
    out = value;
    if (out.getSize() != value.getSize()) result = PRC_ERR_GENERAL;  // out of memory
  }
  return PELUX_FUNNEL(result);
}
