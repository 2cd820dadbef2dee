#include "ArchiveLib.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ArchiveText.h"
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
// reopened by name. Any other user reads an archive of its own choosing, through a link at its
// name too, but still only a regular file: a pipe or device in its place is refused at once.
CZipArchive::CZipArchive(const std::string& path, const char* password) {
  const bool asRoot = ::geteuid() == 0;
  // A missing archive is named as missing, not as one root refused: the look only chooses the
  // words, nothing is opened by it.
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
    m_openFault = path + " does not exist";
    return;
  }
  if (asRoot && !CFileUtils::IsTrustedByRoot(path, &m_refusal)) return;
  std::string& fault = asRoot ? m_refusal : m_openFault;
  const int descriptor =
      CFileUtils::OpenRegularFile(path, O_RDONLY, asRoot ? LinkPolicy::NoFollow : LinkPolicy::FollowLast, &st);
  if (descriptor < 0) {
    if (errno == ENOENT)
      m_openFault = path + " does not exist";
    else if (errno == ELOOP)
      fault = path + " is a link";
    else if (errno == EINVAL)
      fault = path + " is not a regular file";
    else
      fault = path + " cannot be opened: " + std::strerror(errno);
    return;
  }
  if (asRoot) {
    const std::string replaced = CFileUtils::TrustRefusal(descriptor, st);
    if (!replaced.empty()) {
      ::close(descriptor);
      m_refusal = path + " was replaced by a file that " + replaced;
      return;
    }
  }
  m_stream = ::fdopen(descriptor, "rb");
  if (m_stream == nullptr) {
    fault = path + " cannot be opened: " + std::strerror(errno);
    ::close(descriptor);
    return;
  }
  openZip(path, password);
}

// A file that opens but whose zip directory cannot be read (garbage, or an archive cut short,
// which loses the directory at its end) is named as such: the reader's own code says no more.
void CZipArchive::openZip(const std::string& path, const char* password) {
  m_zip = OpenZipInternal(m_stream, 0, ZIP_HANDLE, password);
  if (m_zip == nullptr) m_openFault = path + ": not a zip archive";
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
  // Each fault below is named with the file, so that whoever reads the trail knows what to mend.
  std::string fault = archive.OpenFault();
  if (hz != nullptr) {
    int index = -1;
    ZIPENTRY entry;
    if (FindZipItem(hz, name.c_str(), true, &index, &entry) != ZR_OK) {
      fault = "archive " + path + " has no entry " + name;
    } else {
      // The stated size must fit a byte stream and be one the compressed data can give.
      int64_t size = entry.unc_size;
      bool plausible = size >= 0 && size <= INT32_MAX && entry.comp_size >= 0 &&
                       (entry.comp_size > INT32_MAX / MAX_EXPANSION ||
                        size <= entry.comp_size * MAX_EXPANSION + EXPANSION_SLACK);
      const std::string where = path + ": entry " + name;
      if (!plausible) {
        fault = where + " is damaged: it states a size its data cannot hold";
      } else {
        unsigned char* buffer = bytes.realloc(static_cast<int32_t>(size));
        if (buffer != nullptr || size == 0) {
          unsigned long r = UnzipItem(hz, index, buffer, static_cast<unsigned int>(size));
          if (r == ZR_OK || r == ZR_MORE)
            rc = PRC_OK;
          else
            fault = where + " " + UnzipFailureText(hz, r);
        } else {
          fault = where + ": no memory for " + std::to_string(size) + " bytes";
        }
      }
    }
  }
  if (rc != PRC_OK && !fault.empty())
    CErrorInfo::addIfError(rc, CStringUtils::StringToWString(fault).c_str(), 0);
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

// A damaged entry, named in the trail ("<archive>: entry tables_mac.xml: DES container
// damaged"): -40.
int entryFault(const std::wstring& archivePath, const std::wstring& entryName,
               const std::string& what) {
  CErrorInfo::addIfError(PRC_ERR_CRITICAL,
                         (archivePath + L": entry " + entryName + L": " +
                          CStringUtils::StringToWString(what))
                             .c_str(),
                         0);
  return PELUX_FUNNEL(PRC_ERR_CRITICAL);
}

// The zip entry opened as DES container and LZARI stream: the decoded bytes, followed by a 0
// byte, in `decoded`, and their number (the 0 byte left out) in `length`. 0; ExtractBin's code;
// -40 when it is not a well-formed container or stream. The intermediate buffers are freed as
// soon as the next stage has its input.
int decodeEntry(CArchiveLib& archive, const std::wstring& archivePath,
                const std::wstring& entryName, const std::wstring& password,
                ENCRYPTION_TYPE type, LzariBuffer& decoded, size_t& length,
                std::vector<unsigned char>* stream = nullptr) {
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
      return entryFault(archivePath, entryName, "DES container damaged");
  }
  LZARI_Compress lzari;
  if (!lzari.lzari_decompress(plain, &decoded.data, plainLength))
    return entryFault(archivePath, entryName, "LZARI stream damaged");
  // A stream the decoder took states its length in its first four bytes, little-endian.
  length = static_cast<size_t>(plain[0]) | static_cast<size_t>(plain[1]) << 8 |
           static_cast<size_t>(plain[2]) << 16 | static_cast<size_t>(plain[3]) << 24;
  if (stream != nullptr) stream->assign(plain, plain + plainLength);
  return PRC_OK;
}

}  // namespace

int CArchiveLib::ExtractTextCompressedAndEncrypted(const std::wstring& entryName,
                                                   std::wstring& text,
                                                   const std::wstring& password,
                                                   ENCRYPTION_TYPE type) {
  ArchiveLock lock;
  LzariBuffer decoded;
  size_t length = 0;
  const int rc = decodeEntry(*this, m_archivePath, entryName, password, type, decoded, length);
  if (rc != PRC_OK) return rc;

  // The text ends at the first NUL byte. It decides what runs (a script, a version): a text in
  // another encoding, or a byte that is not UTF-8, fails the entry, where a guessing conversion
  // would give a locale's reading or an empty script.
  const char* narrow = reinterpret_cast<const char*>(decoded.data);
  const std::string fault = Pelux::archiveTextFault(narrow, length);
  if (!fault.empty()) return entryFault(m_archivePath, entryName, fault);
  const std::string bytes(narrow, Pelux::archiveTextLength(narrow, length));
  size_t bad = 0;
  std::wstring wide;
  if (!CStringUtils::DecodeUtf8Strict(bytes, wide, &bad))
    return entryFault(m_archivePath, entryName, Pelux::archiveBadByteText(narrow, bad));
  text.swap(wide);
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
  size_t length = 0;
  std::vector<unsigned char> stream;
  const int rc =
      decodeEntry(*this, m_archivePath, entryName, password, type, decoded, length, &stream);
  if (rc != PRC_OK) return rc;

  // The text ends at the first NUL byte and is taken only when it is UTF-8 throughout (the same
  // rule as the wide text above, and as mkarchive checks before it writes an entry): the bytes
  // themselves, without a copy.
  const char* narrow = reinterpret_cast<const char*>(decoded.data);
  const std::string fault = Pelux::archiveTextFault(narrow, length);
  if (!fault.empty()) return entryFault(m_archivePath, entryName, fault);
  text.m_length = Pelux::archiveTextLength(narrow, length);
  text.m_decoded = decoded.data;
  decoded.data = nullptr;
  text.m_stream.swap(stream);
  return PELUX_FUNNEL(PRC_OK);
}

const char* CArchiveText::c_str() const {
  return m_decoded != nullptr ? reinterpret_cast<const char*>(m_decoded) : "";
}

void CArchiveText::reset() {
  LZARI_Compress::freebuffer(&m_decoded);
  m_decoded = nullptr;
  m_length = 0;
  std::vector<unsigned char>().swap(m_stream);
  m_dropped = false;
}

void CArchiveText::dropBefore(const char* p) {
  if (m_decoded == nullptr || p < c_str() || p > c_str() + m_length) return;
  if (LZARI_Compress::dropPagesBefore(m_decoded, reinterpret_cast<const unsigned char*>(p)))
    m_dropped = true;
}

bool CArchiveText::restore() {
  if (!m_dropped) return true;
  // The same stream gives the same bytes, checked when the text was first taken.
  unsigned char* decoded = nullptr;
  LZARI_Compress lzari;
  if (!lzari.lzari_decompress(m_stream.data(), &decoded, static_cast<long>(m_stream.size())))
    return false;
  LZARI_Compress::freebuffer(&m_decoded);
  m_decoded = decoded;
  m_dropped = false;
  return true;
}
