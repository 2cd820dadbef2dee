// mkarchive: makes an encrypted archive from readable files.
//
//   mkarchive [--unchecked] <archive> <entry name> <file> [<entry name> <file> ...]
//
// Its command line is read by the archive makers' one rule (toolfiles::ReadCommandLine): an
// unknown option or an argument it cannot use is named and nothing is written.
// Every entry of the zip archive written is a DES container (the archive pass phrase of the
// build) holding an LZARI stream of the file's bytes: exactly what CArchiveLib reads.
//
// It may run as root in folders other users control (a package built there), so it reads and
// writes as the library does. Each source is taken only when it is a regular file, opened
// without waiting (a pipe or device is refused at once); as root only when root trusts it
// (CFileUtils::ReadRegularFileRootTrusts: never through a link at its name), so that a user's
// link cannot pack a file only root may read into an archive the user reads. Every source is
// read before anything is written. The archive is written into a new file of its own beside it
// (created exclusively under a name no one can guess, owner-only until done) through that
// descriptor, flushed and renamed over the archive's name: whatever stood there (a link
// included) is replaced, never written through, and on any failure the old archive stays as
// it was; SIGINT, SIGTERM, SIGHUP or SIGQUIT remove the new file before the run ends. As root
// the archive's folder is reached by root's walk (no link another user owns or could replace on
// the way). The file rules are tools/ToolFiles.h's, shared with mkscriptzip.
//
// Every entry is written only as a text the reader takes (UTF-8, not UTF-16 or UTF-32), an
// entry named tables_mac.xml only as tables the framework would load (well-formed XML, each
// required table once), whatever the archive is called, and an archive named tables.dat only
// with both its entries; names are compared regardless of case, as the Mac's volumes and the
// archive reader compare them. Otherwise each fault is named and nothing is written.
// --unchecked writes it as given, for the tests of the readers' own refusals.
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include <zip.h>

#include "ArchiveText.h"
#include "CryptoDES.h"
#include "DbTableSet.h"
#include "LZARI.h"
#include "ToolFiles.h"
#include "VelmoraBuildSecrets.h"

namespace {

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

bool addEntry(zipFile zf, const std::string& name, time_t when, const std::string& entry) {
  zip_fileinfo info = toolfiles::EntryInfo(when);
  if (zipOpenNewFileInZip(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                          Z_DEFAULT_COMPRESSION) != ZIP_OK)
    return false;
  bool ok = zipWriteInFileInZip(zf, entry.data(), static_cast<unsigned>(entry.size())) == ZIP_OK;
  if (zipCloseFileInZip(zf) != ZIP_OK) ok = false;
  return ok;
}

// Writes the entries, encoded, as a zip archive through `output`'s new file; false once a
// fault is named.
bool writeArchive(toolfiles::ArchiveOutput& output, const std::string& archive,
                  const std::vector<std::string>& names, const std::vector<std::string>& sources,
                  const std::vector<std::string>& texts, const std::vector<time_t>& times) {
  zipFile zf = output.OpenZip();
  if (zf == nullptr) return false;
  bool ok = true;
  for (size_t i = 0; ok && i < names.size(); ++i) {
    std::string entry;
    if (!encodeEntry(texts[i], entry)) {
      std::fprintf(stderr, "mkarchive: cannot encode %s\n", sources[i].c_str());
      ok = false;
      continue;
    }
    errno = 0;
    if (!addEntry(zf, names[i], times[i], entry)) {
      std::fprintf(stderr, "mkarchive: cannot write entry %s of %s: %s\n", names[i].c_str(),
                   archive.c_str(), toolfiles::WriteFault().c_str());
      ok = false;
    }
  }
  return output.CloseZip(zf, !ok) && ok;
}

int usage() {
  std::fprintf(stderr,
               "usage: mkarchive [--unchecked] [--] <archive> <entry name> <file> [<entry name> <file> ...]\n"
               "Writes each file as an encrypted entry of the archive, under its entry name.\n"
               "A tables.dat holds two entries: tables_mac.xml (the data tables) and VERSION\n"
               "(the tables' version text), e.g.\n"
               "  mkarchive tables.dat tables_mac.xml tables_mac.xml VERSION VERSION\n"
               "An archive is refused, each fault named, unless every file is UTF-8 (not UTF-16\n"
               "or UTF-32), an entry tables_mac.xml is well-formed XML holding each of the tables\n"
               "ImplementationsForMethods, Implementations, Methods and Inputs once, and an\n"
               "archive named tables.dat holds both entries; --unchecked writes it all the same\n"
               "(a test fixture of broken entries). A file is taken only as a regular file (a\n"
               "link at its name followed, but not as root: as root only a file root trusts).\n"
               "After \"--\" an archive, entry or file that begins with \"-\" is taken.\n");
  return 2;
}

// The index of the entry whose name is `name` regardless of case, as the archive reader finds
// it; -1 when there is none.
int findEntry(const std::vector<std::string>& names, const char* name) {
  for (size_t i = 0; i < names.size(); ++i)
    if (strcasecmp(names[i].c_str(), name) == 0) return static_cast<int>(i);
  return -1;
}

// What keeps the framework from reading these entries, one text a fault: each entry's text by
// the reader's one rule (the reader takes an entry's text up to its first NUL byte and refuses
// it unless it is UTF-8 throughout), the tables entry as the loader reads it whatever the
// archive is called, and for a tables.dat both its entries.
std::vector<std::string> archiveFaults(bool tablesArchive, const std::vector<std::string>& names,
                                       const std::vector<std::string>& sources,
                                       const std::vector<std::string>& texts) {
  std::vector<std::string> faults;
  const int tables = findEntry(names, Pelux::kDbTablesEntry);
  const int version = findEntry(names, Pelux::kDbVersionEntry);
  if (tablesArchive && tables < 0)
    faults.push_back(std::string("no entry ") + Pelux::kDbTablesEntry + " (the tables)");
  if (tablesArchive && version < 0)
    faults.push_back(std::string("no entry ") + Pelux::kDbVersionEntry +
                     " (the tables' version text)");
  bool tablesReadable = true;
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string fault = Pelux::archiveTextFault(texts[i].data(), texts[i].size());
    if (fault.empty()) continue;
    faults.push_back(sources[i] + ": " + fault);
    if (static_cast<int>(i) == tables) tablesReadable = false;
  }
  if (tables < 0 || !tablesReadable) return faults;
  const size_t entry = static_cast<size_t>(tables);
  const std::string& text = texts[entry];
  TiXmlDocument document;
  const std::string xmlFault = Pelux::dbParseTablesText(
      text.c_str(), Pelux::archiveTextLength(text.data(), text.size()), document);
  if (!xmlFault.empty()) {
    faults.push_back(sources[entry] + ": " + xmlFault);
    return faults;
  }
  TiXmlElement* found[Pelux::kDbRequiredTableCount];
  for (const std::string& fault : Pelux::dbFindRequiredTables(document, found))
    faults.push_back(fault + " in entry " + names[entry] + " (" + sources[entry] + ")");
  return faults;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<toolfiles::ToolOption> options = {{"--unchecked", false, false, std::string()}};
  std::vector<std::string> operands;
  if (!toolfiles::ReadCommandLine("mkarchive", argc, argv, options, operands)) return usage();
  const bool checked = !options[0].given;
  if (operands.size() < 3) return usage();
  if (operands.size() % 2 == 0) {
    toolfiles::CommandLineFault("mkarchive", "the entry name '%s' has no file after it",
                                operands.back());
    return usage();
  }
  // The compressor reports its progress on standard output; a build tool stays quiet.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;

  const std::string archive = operands[0];
  std::vector<std::string> names;
  std::vector<std::string> sources;
  std::set<std::string> seen;
  for (size_t i = 1; i < operands.size(); i += 2) {
    const std::string& name = operands[i];
    if (name.empty() || !seen.insert(name).second) {
      toolfiles::CommandLineFault("mkarchive", "empty or repeated entry name '%s'", name);
      return 1;
    }
    names.push_back(name);
    sources.push_back(operands[i + 1]);
  }
  std::vector<std::string> texts;
  std::vector<time_t> times;
  if (!toolfiles::ReadSources("mkarchive", sources, texts, times)) return 1;

  toolfiles::ArchiveOutput output("mkarchive", archive);
  const std::string& fileName = output.FileName();
  if (fileName.empty()) {
    std::fprintf(stderr, "mkarchive: %s names no file\n", archive.c_str());
    return 1;
  }
  if (checked) {
    const std::vector<std::string> faults =
        archiveFaults(strcasecmp(fileName.c_str(), "tables.dat") == 0, names, sources, texts);
    for (const std::string& fault : faults)
      std::fprintf(stderr, "mkarchive: %s not written: %s\n", archive.c_str(), fault.c_str());
    if (!faults.empty()) return 1;
  }
  // An abandoned output removes its new file.
  const bool ok = output.Begin() && writeArchive(output, archive, names, sources, texts, times) &&
                  output.Commit();
  return ok ? 0 : 1;
}
