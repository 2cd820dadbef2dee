#include "ArchiveLib.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "CryptoDES.h"
#include "ErrorInfo.h"
#include "FileUtils.h"
#include "LZARI.h"
#include "PeluxTypes.h"
#include "StringUtils.h"
#include "Unzip.h"
#include "VelmoraBuildSecrets.h"

CriticalSection archiveLibLock;

namespace {

// The lock is created when the library is loaded.
const int archiveLibLockCreated = rtSynCreateCriticalSection(archiveLibLock);

// Holds archiveLibLock for one scope.
class ArchiveLock {
 public:
  ArchiveLock() { rtSynEnterCriticalSection(archiveLibLock); }
  ~ArchiveLock() { rtSynLeaveCriticalSection(archiveLibLock); }
  ArchiveLock(const ArchiveLock&) = delete;
  ArchiveLock& operator=(const ArchiveLock&) = delete;
};

// Frees an LZARI output buffer when it goes out of scope.
struct LzariBuffer {
  unsigned char* data = nullptr;
  ~LzariBuffer() { LZARI_Compress::freebuffer(&data); }
};

// Deflate cannot expand data by more than about 1032 times; an entry that states more than this
// is damaged, and its buffer is not made.
const int64_t MAX_EXPANSION = 1032;
const int64_t EXPANSION_SLACK = 65536;

}  // namespace

// As root, an archive holds routing and code that root will follow and run: it is read only
// where root trusts it (CFileUtils::IsTrustedByRoot: the file and every folder above it root's
// or an administrator's and writable by no one else), opened without following a link or
// waiting on a pipe, checked again on the descriptor, and read from that descriptor, never
// reopened by name.
CZipArchive::CZipArchive(const std::string& path, const char* password) {
  if (::geteuid() != 0) {
    m_zip = OpenZipInternal(const_cast<char*>(path.c_str()), 0, ZIP_FILENAME, password);
    return;
  }
  if (!CFileUtils::IsTrustedByRoot(path, &m_refusal)) return;
  struct stat st;
  const int descriptor = CFileUtils::OpenRegularFile(path, O_RDONLY, LinkPolicy::NoFollow, &st);
  if (descriptor < 0) {
    if (errno == ELOOP)
      m_refusal = path + " is a link";
    else if (errno == EINVAL)
      m_refusal = path + " is not a regular file";
    else
      m_refusal = path + " cannot be opened: " + std::strerror(errno);
    return;
  }
  const std::string replaced = CFileUtils::TrustRefusal(descriptor, st);
  if (!replaced.empty()) {
    ::close(descriptor);
    m_refusal = path + " was replaced by a file that " + replaced;
    return;
  }
  m_stream = ::fdopen(descriptor, "rb");
  if (m_stream == nullptr) {
    m_refusal = path + " cannot be opened: " + std::strerror(errno);
    ::close(descriptor);
    return;
  }
  m_zip = OpenZipInternal(m_stream, 0, ZIP_HANDLE, password);
}

CZipArchive::~CZipArchive() {
  CloseZipU(m_zip);
  if (m_stream != nullptr) std::fclose(m_stream);
}

CArchiveLib::CArchiveLib(const std::wstring& archivePath) : m_archivePath(archivePath) {
  (void)archiveLibLockCreated;
}

int CArchiveLib::ExtractBin(const std::wstring& entryName, typeByteStream& bytes,
                            const std::wstring& password, ENCRYPTION_TYPE) {
  std::string narrowPassword =
      password.empty() ? std::string() : CStringUtils::WStringToString(password);
  std::string path = CStringUtils::WStringToString(m_archivePath);
  std::string name = CStringUtils::WStringToString(entryName);

  int rc = PRC_ERR_GENERAL;
  CZipArchive archive(path, narrowPassword.c_str());
  HZIP hz = archive.Handle();
  if (!archive.Refusal().empty()) {
    // The refusal heads the trail, so that a person reading it knows what to mend.
    CErrorInfo::addIfError(
        rc, CStringUtils::StringToWString("archive refused as root: " + archive.Refusal()).c_str(),
        0);
  }
  if (hz != nullptr) {
    int index = -1;
    ZIPENTRY entry;
    if (FindZipItem(hz, name.c_str(), true, &index, &entry) != ZR_OK) {
      // Named, so that the one who made the archive knows which entry to add.
      CErrorInfo::addIfError(
          rc, CStringUtils::StringToWString("archive " + path + " has no entry " + name).c_str(), 0);
    } else {
      // The stated size must fit a byte stream and be one the compressed data can give.
      int64_t size = entry.unc_size;
      bool plausible = size >= 0 && size <= INT32_MAX && entry.comp_size >= 0 &&
                       (entry.comp_size > INT32_MAX / MAX_EXPANSION ||
                        size <= entry.comp_size * MAX_EXPANSION + EXPANSION_SLACK);
      if (plausible) {
        unsigned char* buffer = bytes.realloc(static_cast<int32_t>(size));
        if (buffer != nullptr || size == 0) {
          unsigned long r = UnzipItem(hz, index, buffer, static_cast<unsigned int>(size));
          if (r == ZR_OK || r == ZR_MORE) rc = PRC_OK;
        }
      }
    }
  }
  std::memset(&narrowPassword[0], 0, narrowPassword.size());
  return PELUX_FUNNEL(rc);
}

int CArchiveLib::ExtractText(const std::wstring& entryName, std::wstring& text,
                             const std::wstring& password, ENCRYPTION_TYPE type) {
  typeByteStream bytes;
  int rc = ExtractBin(entryName, bytes, password, type);
  if (rc == PRC_OK) rc = CStringUtils::ReadFileBufferIntoString(bytes, text);
  return PELUX_FUNNEL(rc);
}

namespace {

// The zip entry opened as DES container and LZARI stream: the decoded bytes, followed by a 0
// byte, in `decoded`. 0; ExtractBin's code; -40 when it is not a well-formed container or
// stream. The intermediate buffers are freed as soon as the next stage has its input.
int decodeEntry(CArchiveLib& archive, const std::wstring& entryName,
                const std::wstring& password, ENCRYPTION_TYPE type, LzariBuffer& decoded) {
  CryptoDES crypto;
  unsigned char* plain = nullptr;
  int plainLength = 0;
  {
    typeByteStream bytes;
    // ExtractBin has already handed its failure to the funnel.
    int rc = archive.ExtractBin(entryName, bytes, password, type);
    if (rc != PRC_OK) return rc;
    if (!crypto.Decrypt_From_Data_To_Data(VELMORA_ARCHIVE_PASSPHRASE,
                                          reinterpret_cast<char*>(bytes.getPtr()),
                                          bytes.getSize(), &plain, plainLength))
      return PELUX_FUNNEL(PRC_ERR_CRITICAL);
  }
  LZARI_Compress lzari;
  if (!lzari.lzari_decompress(plain, &decoded.data, plainLength))
    return PELUX_FUNNEL(PRC_ERR_CRITICAL);
  return PRC_OK;
}

using Pelux::ConversionResult;
using Pelux::UTF32;
using Pelux::UTF8;

// Whether `length` bytes at `text` convert to wide characters without an ill-formed sequence
// (the strict conversion the wide texts are made with). `converted` becomes the length of the
// part that converts: all of it, or all but an incomplete sequence at the end.
bool convertsCleanly(const char* text, size_t length, size_t& converted) {
  const UTF8* source = reinterpret_cast<const UTF8*>(text);
  const UTF8* const end = source + length;
  UTF32 scratch[64];
  for (;;) {
    // Plain ASCII converts to itself: skipped eight bytes at a time.
    while (end - source >= 8) {
      uint64_t word;
      std::memcpy(&word, source, 8);
      if (word & 0x8080808080808080ULL) break;
      source += 8;
    }
    while (source < end && *source < 0x80) source++;
    if (source == end) break;
    UTF32* target = scratch;
    const ConversionResult result = Pelux::ConvertUTF8toUTF32(&source, end, &target, scratch + 64,
                                                       Pelux::strictConversion);
    if (result == Pelux::sourceIllegal) return false;
    if (result == Pelux::sourceExhausted) break;  // an incomplete sequence at the end
  }
  converted = static_cast<size_t>(source - reinterpret_cast<const UTF8*>(text));
  return true;
}

}  // namespace

int CArchiveLib::ExtractTextCompressedAndEncrypted(const std::wstring& entryName,
                                                   std::wstring& text,
                                                   const std::wstring& password,
                                                   ENCRYPTION_TYPE type) {
  ArchiveLock lock;
  LzariBuffer decoded;
  const int rc = decodeEntry(*this, entryName, password, type, decoded);
  if (rc != PRC_OK) return rc;

  // The text ends at the first NUL byte.
  const char* narrow = reinterpret_cast<const char*>(decoded.data);
  text = CStringUtils::StringToWString(std::string(narrow, std::strlen(narrow)));
  return PELUX_FUNNEL(PRC_OK);
}

int CArchiveLib::ExtractUtf8CompressedAndEncrypted(const std::wstring& entryName,
                                                   std::string& text,
                                                   const std::wstring& password,
                                                   ENCRYPTION_TYPE type) {
  CArchiveText decoded;
  const int rc = ExtractUtf8CompressedAndEncrypted(entryName, decoded, password, type);
  if (rc == PRC_OK) text.assign(decoded.c_str());
  return rc;
}

int CArchiveLib::ExtractUtf8CompressedAndEncrypted(const std::wstring& entryName,
                                                   CArchiveText& text,
                                                   const std::wstring& password,
                                                   ENCRYPTION_TYPE type) {
  text.reset();
  ArchiveLock lock;
  LzariBuffer decoded;
  const int rc = decodeEntry(*this, entryName, password, type, decoded);
  if (rc != PRC_OK) return rc;

  // The text ends at the first NUL byte. Well-formed UTF-8 is what the wide text gives back
  // (without an incomplete sequence at the end, cut off here); anything else goes the wide way.
  char* narrow = reinterpret_cast<char*>(decoded.data);
  const size_t length = std::strlen(narrow);
  size_t converted = 0;
  if (convertsCleanly(narrow, length, converted)) {
    narrow[converted] = '\0';
    text.m_decoded = decoded.data;
    decoded.data = nullptr;
  } else {
    text.m_converted = CStringUtils::WStringToString(
        CStringUtils::StringToWString(std::string(narrow, length)));
  }
  return PELUX_FUNNEL(PRC_OK);
}

const char* CArchiveText::c_str() const {
  return m_decoded != nullptr ? reinterpret_cast<const char*>(m_decoded) : m_converted.c_str();
}

void CArchiveText::reset() {
  LZARI_Compress::freebuffer(&m_decoded);
  m_decoded = nullptr;
  std::string().swap(m_converted);
}
