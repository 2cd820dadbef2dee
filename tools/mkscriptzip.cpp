// mkscriptzip: writes the uninstall-script archive (Script.zip) from readable scripts.
//
//   mkscriptzip [--password TEXT] <archive> <entry name>=<file> [<entry name>=<file> ...]
//
// Its command line is read by the archive makers' one rule (toolfiles::ReadCommandLine): an
// unknown option or an argument it cannot use is named and nothing is written.
// Every entry is stored and encrypted with the traditional zip cipher (done here: the system's
// minizip writer is built without it); the password is the build's uninstall-script password
// unless --password is given (test archives with a wrong one). It is never printed.
//
// Its scripts run as root, and it may run as root in folders other users control, so it reads
// and writes by mkarchive's rules (tools/ToolFiles.h): each source a regular file opened without
// waiting, as root only one root trusts; every source read before anything is written; the
// archive written into a new file of its own beside it, renamed over the archive's name, the old
// archive left byte for byte on any failure or ending signal.
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "PkwareCipher.h"
#include "ToolFiles.h"
#include "VelmoraBuildSecrets.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: mkscriptzip [--password TEXT] [--] <archive> <entry name>=<file> [<entry name>=<file> ...]\n"
               "Writes each file as an entry of the uninstall-script archive purgona reads\n"
               "(Script.zip, beside the program), encrypted with the build's uninstall-script\n"
               "password (the setting VELMORA_UNINSTALL_SCRIPT_PASSWORD), or with TEXT.\n"
               "An uninstall script's entry is named as the uninstall table names it,\n"
               "Purgona_<Vendor>_<Product>_<n>_Uninstall; purgona extracts it with <entry name>.py\n"
               "and dockutil when the archive holds them and runs it as a program (a script\n"
               "begins with its #! line), e.g.\n"
               "  mkscriptzip Script.zip Purgona_Intego_VirusBarrier_X6_10_Uninstall=virusbarrier.sh\n"
               "A file is taken only as a regular file (a link at its name followed, but not as\n"
               "root: as root only a file root trusts). --password=TEXT gives a TEXT that begins\n"
               "with \"-\"; after \"--\" an archive or entry that begins with \"-\" is taken.\n");
  return 2;
}

// The entry's stored bytes: the twelve header bytes of the traditional cipher (the last is the
// check byte taken from the entry's CRC), then the sealed content.
std::string sealEntry(const std::string& password, const std::string& bytes, unsigned long crc) {
  PkwareKeys keys;
  for (char c : password) keys.update(static_cast<unsigned char>(c));
  std::string sealed;
  for (int n = 0; n < 11; n++)
    sealed.push_back(static_cast<char>(keys.encrypt(static_cast<unsigned char>(0x5A ^ n))));
  sealed.push_back(static_cast<char>(keys.encrypt(static_cast<unsigned char>(crc >> 24))));
  for (char c : bytes)
    sealed.push_back(static_cast<char>(keys.encrypt(static_cast<unsigned char>(c))));
  return sealed;
}

bool addEntry(zipFile zf, const std::string& name, time_t when, const std::string& bytes,
              const std::string& password) {
  const unsigned long crc = crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()),
                                  static_cast<uInt>(bytes.size()));
  const std::string sealed = sealEntry(password, bytes, crc);
  // Dated by its source's modification time: a zeroed date shows as 1980-01-00.
  zip_fileinfo info = toolfiles::EntryInfo(when);
  info.external_fa = 0100755u << 16;
  if (zipOpenNewFileInZip4(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 1,
                           -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, 0x0314, 1) != ZIP_OK)
    return false;
  bool ok = zipWriteInFileInZip(zf, sealed.data(), static_cast<unsigned>(sealed.size())) == ZIP_OK;
  if (zipCloseFileInZipRaw(zf, bytes.size(), crc) != ZIP_OK) ok = false;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<toolfiles::ToolOption> options = {{"--password", true, false, std::string()}};
  std::vector<std::string> operands;
  if (!toolfiles::ReadCommandLine("mkscriptzip", argc, argv, options, operands)) return usage();
  std::string password = options[0].given ? options[0].value : VELMORA_UNINSTALL_SCRIPT_PASSWORD;
  if (operands.size() < 2) return usage();
  const std::string archive = operands[0];
  std::vector<std::string> names;
  std::vector<std::string> sources;
  std::set<std::string> seen;
  for (size_t i = 1; i < operands.size(); ++i) {
    const std::string& spec = operands[i];
    const size_t eq = spec.find('=');
    if (eq == std::string::npos) {
      toolfiles::CommandLineFault("mkscriptzip", "'%s' is not <entry name>=<file>", spec);
      return usage();
    }
    if (eq == 0 || !seen.insert(spec.substr(0, eq)).second) {
      toolfiles::CommandLineFault("mkscriptzip", "empty or repeated entry name '%s'",
                                  spec.substr(0, eq));
      return 1;
    }
    names.push_back(spec.substr(0, eq));
    sources.push_back(spec.substr(eq + 1));
  }
  std::vector<std::string> contents;
  std::vector<time_t> times;
  if (!toolfiles::ReadSources("mkscriptzip", sources, contents, times)) return 1;

  toolfiles::ArchiveOutput output("mkscriptzip", archive);
  if (!output.Begin()) return 1;
  zipFile zf = output.OpenZip();
  if (zf == nullptr) return 1;
  bool ok = true;
  for (size_t n = 0; ok && n < names.size(); ++n) {
    errno = 0;
    if (!addEntry(zf, names[n], times[n], contents[n], password)) {
      std::fprintf(stderr, "mkscriptzip: cannot write entry %s of %s: %s\n", names[n].c_str(),
                   archive.c_str(), toolfiles::WriteFault().c_str());
      ok = false;
    }
  }
  for (std::string* copy : {&password, &options[0].value})
    if (!copy->empty()) std::memset(&(*copy)[0], 0, copy->size());
  ok = output.CloseZip(zf, !ok) && ok;
  // An abandoned output removes its new file.
  return ok && output.Commit() ? 0 : 1;
}
