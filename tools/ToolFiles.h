// The archive makers' files (mkarchive, mkscriptzip): their command lines read by one rule,
// sources read as the library reads a file others control, and the archive written through a new
// file of its own beside it, reached as root by root's walk and removed again should a signal end
// the run.
#pragma once

#include <sys/stat.h>

#include <ctime>
#include <string>
#include <vector>

#include <zip.h>

#include "FileUtils.h"

namespace toolfiles {

// One option of a tool, "--name" or, when it takes a value, "--name=VALUE" or "--name VALUE";
// `given` and `value` say what the command line held.
struct ToolOption {
  const char* name;  // with its "--"
  bool valued;
  bool given;
  std::string value;
};

// Reads a tool's command line: its options anywhere before "--", every other argument an
// operand, in order. An argument that begins with "-" before "--" is one of the options or
// refused, never an operand, and so is one that would be a value given as the next argument (a
// mistyped option or a forgotten value would otherwise name the archive or a source); a value
// that begins with "-" follows "=". False with the fault named on standard error,
// "<program>: unknown option '--bogus'" (the word escaped), after which the caller gives its
// usage and ends with the usage status: nothing is read or written.
bool ReadCommandLine(const char* program, int argc, char** argv, std::vector<ToolOption>& options,
                     std::vector<std::string>& operands);

// "<program>: <fault>" on standard error, for an operand the tool cannot use; `word` is the
// outside argument, written escaped in place of "%s".
void CommandLineFault(const char* program, const char* fault, const std::string& word);

// The bytes of the source at `path` and its status, as the library reads a file others may
// control: a regular file only, opened without waiting, at most CFileUtils::kMaxReadSize bytes.
// As root only a file root trusts, never through a link at its name; otherwise a link there is
// followed (a build tree links its sources). Empty, or why the source is refused.
std::string ReadSource(const std::string& path, bool asRoot, std::string& content,
                       struct stat& status);

// Every source read by ReadSource's rules (as root when the run is root's), before anything is
// written: each one's bytes and modification time in `contents` and `times`. False once one is
// refused, named on standard error ("<program>: cannot read <source>: <why>").
bool ReadSources(const char* program, const std::vector<std::string>& sources,
                 std::vector<std::string>& contents, std::vector<time_t>& times);

// An entry's zip information dated `when` in local time, as zip dates are read (unzip -l shows
// it): a zeroed date reads as day 0 of 1980.
zip_fileinfo EntryInfo(time_t when);

// The archive `archive` as `program` writes it: Begin makes the new file beside it (standard
// error names the fault when it cannot), the caller writes through Descriptor() or a zip writer
// on it (OpenZip), and Commit renames it over the archive's name with the mode a new file gets
// (0666 less the umask). Until then the old archive stays byte for byte; an abandoned output
// removes its new file, and so does SIGINT, SIGTERM, SIGHUP or SIGQUIT ending the run, which
// then ends by that signal as it would have. One output at a time in a process.
class ArchiveOutput {
 public:
  ArchiveOutput(const char* program, const std::string& archive);
  ~ArchiveOutput();
  ArchiveOutput(const ArchiveOutput&) = delete;
  ArchiveOutput& operator=(const ArchiveOutput&) = delete;

  // The archive's last name, empty when the path names no file.
  const std::string& FileName() const { return m_fileName; }
  bool Begin();
  int Descriptor() const { return m_replacement.Descriptor(); }
  // A zip writer writing through the new file (a copy of its descriptor, which the writer
  // closes); null with the fault named.
  zipFile OpenZip();
  // Closes the zip writer (flushing it: a full disk shows here at the latest); false with the
  // fault named, unless a fault of the writing was named already (`faultNamed`).
  bool CloseZip(zipFile zip, bool faultNamed = false);
  bool Commit();

 private:
  void Abandon();

  const char* m_program;
  std::string m_archive;
  std::string m_folder;
  std::string m_fileName;
  int m_folderDescriptor = -1;
  CFileReplacement m_replacement;
};

// Why the zip writer failed: the system's reason when a call of its stream set one.
std::string WriteFault();

}  // namespace toolfiles
