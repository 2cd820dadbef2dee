// mkarchive: makes an encrypted archive from readable files.
//
//   mkarchive <archive> <entry name> <file> [<entry name> <file> ...]
//
// Every entry of the zip archive written is a DES container (the archive pass phrase of the
// build) holding an LZARI stream of the file's bytes: exactly what CArchiveLib reads. The
// archive is written to a temporary file beside it and renamed into place when complete.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include <zip.h>

#include "CryptoDES.h"
#include "LZARI.h"
#include "VelmoraBuildSecrets.h"

namespace {

bool readWholeFile(const std::string& path, std::string& content) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char chunk[65536];
  size_t got;
  content.clear();
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) content.append(chunk, got);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// The entry's bytes: the LZARI stream of the text, in a DES container.
bool encodeEntry(const std::string& text, std::string& entry) {
  LZARI_Compress* lzari = new LZARI_Compress();
  unsigned char* stream = nullptr;
  long length = lzari->lzari_compress(&stream, reinterpret_cast<unsigned char*>(
                                                   const_cast<char*>(text.data())),
                                      static_cast<long>(text.size()));
  delete lzari;
  if (stream == nullptr || length < 8) {
    LZARI_Compress::freebuffer(&stream);
    return false;
  }
  std::string compressed(reinterpret_cast<const char*>(stream), static_cast<size_t>(length));
  LZARI_Compress::freebuffer(&stream);
  CryptoDES crypto;
  return crypto.Crypt_From_Data_To_Data(VELMORA_ARCHIVE_PASSPHRASE, compressed, entry);
}

bool addEntry(zipFile zf, const std::string& name, const std::string& sourcePath,
              const std::string& entry) {
  zip_fileinfo info;
  std::memset(&info, 0, sizeof info);
  struct stat st;
  time_t when = stat(sourcePath.c_str(), &st) == 0 ? st.st_mtime : std::time(nullptr);
  struct tm local;
  localtime_r(&when, &local);
  info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
  info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
  info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
  info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
  info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
  info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
  if (zipOpenNewFileInZip(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                          Z_DEFAULT_COMPRESSION) != ZIP_OK)
    return false;
  bool ok = zipWriteInFileInZip(zf, entry.data(), static_cast<unsigned>(entry.size())) == ZIP_OK;
  if (zipCloseFileInZip(zf) != ZIP_OK) ok = false;
  return ok;
}

int usage() {
  std::fprintf(stderr,
               "usage: mkarchive <archive> <entry name> <file> [<entry name> <file> ...]\n"
               "Writes each file as an encrypted entry of the archive, under its entry name.\n"
               "A tables.dat holds two entries: tables_mac.xml (the data tables) and VERSION\n"
               "(the tables' version text), e.g.\n"
               "  mkarchive tables.dat tables_mac.xml tables_mac.xml VERSION VERSION\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || (argc - 2) % 2 != 0) return usage();
  // The compressor reports its progress on standard output; a build tool stays quiet.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;

  const std::string archive = argv[1];
  const std::string temporary = archive + ".tmp";
  std::set<std::string> names;
  for (int i = 2; i < argc; i += 2) {
    std::string name = argv[i];
    if (name.empty() || !names.insert(name).second) {
      std::fprintf(stderr, "mkarchive: empty or repeated entry name '%s'\n", argv[i]);
      return 1;
    }
  }

  zipFile zf = zipOpen64(temporary.c_str(), APPEND_STATUS_CREATE);
  if (zf == nullptr) {
    std::fprintf(stderr, "mkarchive: cannot create %s: %s\n", temporary.c_str(),
                 std::strerror(errno));
    return 1;
  }
  bool ok = true;
  for (int i = 2; ok && i < argc; i += 2) {
    std::string text;
    std::string entry;
    if (!readWholeFile(argv[i + 1], text)) {
      std::fprintf(stderr, "mkarchive: cannot read %s\n", argv[i + 1]);
      ok = false;
    } else if (!encodeEntry(text, entry)) {
      std::fprintf(stderr, "mkarchive: cannot encode %s\n", argv[i + 1]);
      ok = false;
    } else if (!addEntry(zf, argv[i], argv[i + 1], entry)) {
      std::fprintf(stderr, "mkarchive: cannot write entry %s\n", argv[i]);
      ok = false;
    }
  }
  if (zipClose(zf, nullptr) != ZIP_OK) ok = false;
  if (!ok || std::rename(temporary.c_str(), archive.c_str()) != 0) {
    if (ok) std::fprintf(stderr, "mkarchive: cannot write %s\n", archive.c_str());
    unlink(temporary.c_str());
    return 1;
  }
  return 0;
}
