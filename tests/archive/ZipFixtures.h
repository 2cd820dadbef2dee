// Zip archives written by the tests themselves (with minizip's zip writer), and small helpers.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace archivetest {

struct ZipEntrySpec {
  ZipEntrySpec() = default;
  ZipEntrySpec(std::string n, std::string d, bool deflated = true, const char* pw = nullptr)
      : name(std::move(n)), data(std::move(d)), deflate(deflated), password(pw) {}
  // The MS-DOS attributes of a folder.
  ZipEntrySpec& Folder() {
    externalAttr = 0x10;
    return *this;
  }

  std::string name;
  std::string data;
  bool deflate = true;
  // With a password the entry is encrypted here with the traditional PKWARE cipher, sizes and
  // CRC in the local header (the check byte is the CRC's high byte).
  const char* password = nullptr;
  std::string localExtra;
  unsigned long externalAttr = 0;
  unsigned long versionMadeBy = 0;
};

// Writes the zip to `path`.
void WriteZip(const std::string& path, const std::vector<ZipEntrySpec>& entries);
// The zip as bytes.
std::string MakeZip(const std::vector<ZipEntrySpec>& entries);

// Runs a program with an argument vector (no shell); standard output goes to `stdoutPath`,
// standard error to `stderrPath`, when not empty. Returns the exit status, or -1 when it could
// not run.
int RunProgram(const std::vector<std::string>& argv, const std::string& stdoutPath = "",
               const std::string& stderrPath = "");

}  // namespace archivetest
