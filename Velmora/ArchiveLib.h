// CArchiveLib: reads one entry of the framework's encrypted archives (tables.dat, scpt.dat).
// Such an entry is a zip entry whose bytes are a DES container holding an LZARI stream of UTF-8
// text. The archive is opened anew for every entry read, as CZipArchive opens it: as root only
// when only root can change it, through one descriptor opened without following a link;
// otherwise the read fails with the refusal at the head of the error trail.
#pragma once

#include <string>
#include <vector>

#include "Sync.h"
#include "Unzip.h"

class typeByteStream;

// Taken by the extraction operations; its value is not used.
enum ENCRYPTION_TYPE { ENCRYPTION_DEFAULT = 0 };

// Serialises the reading of encrypted entries in the whole process. Created (free) when the
// library is loaded, never destroyed while the library is in use.
extern CriticalSection archiveLibLock;

// An entry's UTF-8 text as ExtractUtf8CompressedAndEncrypted gives it, held where the decoder
// wrote it: a text of megabytes (the tables) is not copied, and is freed as soon as its reader
// lets it go.
class CArchiveText {
 public:
  CArchiveText() = default;
  ~CArchiveText() { reset(); }
  CArchiveText(const CArchiveText&) = delete;
  CArchiveText& operator=(const CArchiveText&) = delete;

  // The text, ending with a 0 byte ("" when there is none).
  const char* c_str() const;
  // Its length in bytes (the 0 byte left out).
  size_t size() const { return m_length; }
  void reset();

  // A reader that goes through the text once, front to back, gives back what lies before `p`
  // (inside the text) as it goes, so that a large text and what is made of it are not held
  // whole together. What is given back reads as 0 bytes until restore().
  void dropBefore(const char* p);
  // The whole text again, decoded afresh from the entry's stream (kept for that) when a part
  // was given back. False when there is no memory for it.
  bool restore();

 private:
  friend class CArchiveLib;
  unsigned char* m_decoded = nullptr;  // the decoder's buffer, cut at the text's end
  size_t m_length = 0;
  std::vector<unsigned char> m_stream;  // the entry's decrypted stream, a fraction of the text
  bool m_dropped = false;
};

// A zip archive open for reading by this process. As root it is opened only when root trusts it
// (CFileUtils::IsTrustedByRoot: the file and every folder above it root's or an administrator's
// and writable by no one else), through one descriptor opened without following a link or waiting on a pipe and checked
// again on that descriptor; otherwise it stays closed and Refusal says why. Other callers open it
// by name, as ever. The framework's archives and the uninstall-script archive are read so.
// An archive that is not refused but does not open says why in OpenFault.
class CZipArchive {
 public:
  CZipArchive(const std::string& path, const char* password);
  ~CZipArchive();
  CZipArchive(const CZipArchive&) = delete;
  CZipArchive& operator=(const CZipArchive&) = delete;

  // The open archive, or null.
  HZIP Handle() const { return m_zip; }
  // Why root refused the archive; empty when it was not refused (as root or not).
  const std::string& Refusal() const { return m_refusal; }
  // Why an archive not refused did not open: "<path> does not exist", "<path> cannot be
  // opened: <reason>" or "<path>: not a zip archive" (garbage, or cut short); empty when it is
  // open or refused.
  const std::string& OpenFault() const { return m_openFault; }

 private:
  void openZip(const std::string& path, const char* password);

  FILE* m_stream = nullptr;  // root's descriptor, which the archive reads through
  HZIP m_zip = nullptr;
  std::string m_refusal;
  std::string m_openFault;
};

class CArchiveLib {
 public:
  explicit CArchiveLib(const std::wstring& archivePath);

  // The entry's raw bytes. 0, or -1 (no archive, an archive refused as root, no such entry,
  // wrong password, damaged entry, or a stated size that cannot be had); the trail names the
  // file and the fault ("<path>: not a zip archive", "archive <path> has no entry VERSION",
  // "<path>: entry VERSION is damaged: its deflate stream is damaged: invalid block type").
  int ExtractBin(const std::wstring& entryName, typeByteStream& bytes,
                 const std::wstring& password, ENCRYPTION_TYPE type = ENCRYPTION_DEFAULT);
  // The entry's bytes read as a text file (no decryption). 0 or -1.
  int ExtractText(const std::wstring& entryName, std::wstring& text,
                  const std::wstring& password, ENCRYPTION_TYPE type = ENCRYPTION_DEFAULT);
  // The entry as zip entry, DES container and LZARI stream of UTF-8 text, up to its first NUL
  // byte. 0; -1 when the entry cannot be read; -40 when it is not a well-formed container or
  // stream, or its text is not UTF-8 throughout (never a guessed or empty text): the trail then
  // names the archive, the entry and the fault ("<path>: entry tables_mac.xml: byte 1234 (line
  // 12) is not UTF-8", "...: DES container damaged"). `text` is written only on success. Runs
  // under archiveLibLock.
  int ExtractTextCompressedAndEncrypted(const std::wstring& entryName, std::wstring& text,
                                        const std::wstring& password,
                                        ENCRYPTION_TYPE type = ENCRYPTION_DEFAULT);
  // The same entry as UTF-8 bytes: the decoded bytes themselves up to the first NUL byte,
  // without a wide copy, checked by the same rule (Pelux::archiveTextFault). Same results,
  // trail and lock.
  int ExtractUtf8CompressedAndEncrypted(const std::wstring& entryName, std::string& text,
                                        const std::wstring& password,
                                        ENCRYPTION_TYPE type = ENCRYPTION_DEFAULT);
  // The same text without a copy (see CArchiveText); `text` is reset first.
  int ExtractUtf8CompressedAndEncrypted(const std::wstring& entryName, CArchiveText& text,
                                        const std::wstring& password,
                                        ENCRYPTION_TYPE type = ENCRYPTION_DEFAULT);

 private:
  std::wstring m_archivePath;
};
