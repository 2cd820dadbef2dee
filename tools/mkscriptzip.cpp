// mkscriptzip: writes the uninstall-script archive from readable scripts.
//   mkscriptzip [--password TEXT] OUTPUT.zip NAME=FILE...
// Every entry is stored and encrypted with the traditional zip cipher (done here: the system's
// minizip writer is built without it); the password is the
// build's uninstall-script password unless --password is given (test archives with a wrong one).
#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "PkwareCipher.h"
#include "VelmoraBuildSecrets.h"


int main(int argc, char** argv) {
  std::string password = VELMORA_UNINSTALL_SCRIPT_PASSWORD;
  int i = 1;
  if (i + 1 < argc && std::strcmp(argv[i], "--password") == 0) {
    password = argv[i + 1];
    i += 2;
  }
  if (i >= argc) {
    fputs("usage: mkscriptzip [--password TEXT] OUTPUT.zip NAME=FILE...\n", stderr);
    return 2;
  }
  std::string output = argv[i++];
  zipFile zf = zipOpen64(output.c_str(), APPEND_STATUS_CREATE);
  if (zf == nullptr) {
    fprintf(stderr, "mkscriptzip: cannot create %s\n", output.c_str());
    return 1;
  }
  bool ok = true;
  for (; i < argc && ok; ++i) {
    std::string spec = argv[i];
    size_t eq = spec.find('=');
    if (eq == std::string::npos) {
      fprintf(stderr, "mkscriptzip: %s is not NAME=FILE\n", spec.c_str());
      ok = false;
      break;
    }
    std::ifstream in(spec.substr(eq + 1), std::ios::binary);
    std::stringstream data;
    data << in.rdbuf();
    if (!in) {
      fprintf(stderr, "mkscriptzip: cannot read %s\n", spec.substr(eq + 1).c_str());
      ok = false;
      break;
    }
    std::string bytes = data.str();
    unsigned long crc = crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
    PkwareKeys keys;
    for (char c : password) keys.update(static_cast<unsigned char>(c));
    std::string sealed;
    // Twelve header bytes; the last is the check byte taken from the entry's CRC.
    for (int n = 0; n < 11; n++) sealed.push_back(static_cast<char>(keys.encrypt(static_cast<unsigned char>(0x5A ^ n))));
    sealed.push_back(static_cast<char>(keys.encrypt(static_cast<unsigned char>(crc >> 24))));
    for (char c : bytes) sealed.push_back(static_cast<char>(keys.encrypt(static_cast<unsigned char>(c))));
    zip_fileinfo info;
    std::memset(&info, 0, sizeof(info));
    info.external_fa = 0100755u << 16;
    if (zipOpenNewFileInZip4(zf, spec.substr(0, eq).c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 1,
                             -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, 0x0314, 1) != ZIP_OK ||
        zipWriteInFileInZip(zf, sealed.data(), static_cast<unsigned>(sealed.size())) != ZIP_OK ||
        zipCloseFileInZipRaw(zf, bytes.size(), crc) != ZIP_OK) {
      ok = false;
    }
  }
  if (zipClose(zf, nullptr) != ZIP_OK) ok = false;
  if (!ok) {
    std::remove(output.c_str());
    return 1;
  }
  return 0;
}
