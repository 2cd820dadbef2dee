#include "ZipFixtures.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "../../tools/PkwareCipher.h"

#include <zip.h>

#include "Sandbox.h"
#include "TestHelpers.h"

extern char** environ;

namespace archivetest {

namespace {

std::string rawDeflate(const std::string& data) {
  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  if (deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  std::string out(deflateBound(&zs, data.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
  zs.avail_out = static_cast<uInt>(out.size());
  if (deflate(&zs, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

}  // namespace

void WriteZip(const std::string& path, const std::vector<ZipEntrySpec>& entries) {
  zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (zf == nullptr) throw std::runtime_error("zipOpen64 " + path);
  for (const ZipEntrySpec& e : entries) {
    zip_fileinfo info;
    std::memset(&info, 0, sizeof info);
    info.tmz_date.tm_year = 2011;
    info.tmz_date.tm_mon = 5;
    info.tmz_date.tm_mday = 17;
    info.tmz_date.tm_hour = 13;
    info.tmz_date.tm_min = 45;
    info.tmz_date.tm_sec = 30;
    info.external_fa = e.externalAttr;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(e.data.data()),
                      static_cast<uInt>(e.data.size()));
    std::string payload = e.deflate ? rawDeflate(e.data) : e.data;
    uLong flag = 0;
    if (e.password != nullptr) {
      PkwareKeys keys;
      for (const char* p = e.password; *p; p++) keys.update(static_cast<unsigned char>(*p));
      std::string sealed;
      for (int i = 0; i < 11; i++) sealed.push_back(static_cast<char>(keys.encrypt(0x5A ^ i)));
      sealed.push_back(static_cast<char>(keys.encrypt(static_cast<unsigned char>(crc >> 24))));
      for (char c : payload)
        sealed.push_back(static_cast<char>(keys.encrypt(static_cast<unsigned char>(c))));
      payload = sealed;
      flag = 1;
    }
    const int method = e.deflate ? Z_DEFLATED : 0;
    if (zipOpenNewFileInZip4(zf, e.name.c_str(), &info, e.localExtra.data(),
                             static_cast<uInt>(e.localExtra.size()), nullptr, 0, nullptr, method,
                             9, 1, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, e.versionMadeBy,
                             flag) != ZIP_OK)
      throw std::runtime_error("zipOpenNewFileInZip4");
    if (!payload.empty() &&
        zipWriteInFileInZip(zf, payload.data(), static_cast<unsigned>(payload.size())) != ZIP_OK)
      throw std::runtime_error("zipWriteInFileInZip");
    if (zipCloseFileInZipRaw(zf, e.data.size(), crc) != ZIP_OK)
      throw std::runtime_error("zipCloseFileInZipRaw");
  }
  if (zipClose(zf, nullptr) != ZIP_OK) throw std::runtime_error("zipClose");
}

std::string MakeZip(const std::vector<ZipEntrySpec>& entries) {
  testsupport::TempFolder dir;
  WriteZip(dir / "z.zip", entries);
  return testsupport::ReadFile(dir / "z.zip");
}

int RunProgram(const std::vector<std::string>& argv, const std::string& stdoutPath,
               const std::string& stderrPath) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!stdoutPath.empty())
    posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  if (!stderrPath.empty())
    posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  pid_t pid;
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace archivetest
