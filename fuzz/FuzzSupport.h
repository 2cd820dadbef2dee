// Shared pieces of the fuzz harnesses: the host's usual settings, the bytes as the library reads
// a file's text, argument lines and private temporary files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzsupport {

// Bytes decoded as the library decodes the content of a text file (byte-order mark, UTF-8).
std::wstring WideText(const uint8_t* data, size_t size);
std::wstring WideText(const std::string& bytes);

// Splits off the first line (up to the first line feed) and cuts it at tabs into at least
// `count` arguments (missing ones empty); `rest` is everything after that line feed.
std::vector<std::string> ArgumentLine(const uint8_t* data, size_t size, size_t count,
                                      std::string& rest);

// Cuts the bytes at line feeds into exactly `count` fields, the last one taking the remainder.
std::vector<std::string> Fields(const uint8_t* data, size_t size, size_t count);

// A file of the given bytes in a private folder of this process, removed when destroyed.
class TempFile {
 public:
  TempFile(const uint8_t* data, size_t size, const char* suffix = "");
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  bool ok() const { return ok_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool ok_;
};

// This process's private folder for files of its own (made at start-up).
const std::string& PrivateFolder();

// Drops the error trail the calls of one input left behind.
void EndInput();

// Reports a broken property of the code under test and stops, so that the fuzzer keeps the input.
[[noreturn]] void Fail(const char* what);

}  // namespace fuzzsupport
