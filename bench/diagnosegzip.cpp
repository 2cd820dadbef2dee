// peluxdiagnose's mask against gzip -1 on the same bytes, in one run: the generated Mac texts
// (made by the corpus's generator into a scratch folder) and the real texts and logs kept beside
// the project's clone (shared/corpus, or BENCH_CORPUS), each corpus as one text. A file is
// recorded as the program records one (RecordedPieces: read in pieces, decoded, masked, escaped,
// written as UTF-8) and, apart, only masked (MaskText over each piece's decoded text); zlib's
// level 1 in gzip's wrapper compresses the same bytes, and the gzip program itself (-1, the
// file written to a scratch file, its processor time as the system counts its child's, the best
// of three) is run on them. The goal: recorded at most 3x the gzip -1 program's processor time;
// zlib's level 1 in this process, faster than the program, is shown beside it. The memory freed stays with the process, as in bench_diagnosemask, so that
// the runs measure the mask's work, not the kernel's page faults of one iteration after another.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DataFolder.h"
#include "CorpusFolder.h"
#include "DiagnoseEnvironment.h"
#include "DiagnoseMask.h"
#include "DiagnoseRecord.h"
#include "Ratios.h"
#include "StringUtils.h"

namespace {

namespace fs = std::filesystem;

// The size of each read, as the program reads a file.
const size_t kRead = 64 * 1024;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The files of `folder` with one of `extensions`, in name order, joined.
std::string Joined(const fs::path& folder, const std::vector<std::string>& extensions) {
  std::vector<fs::path> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string extension = entry.path().extension().string();
    if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end())
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::string joined;
  for (const fs::path& file : files) joined += ReadAll(file);
  return joined;
}

// The generator's texts written into a scratch folder, joined; empty when it could not run.
std::string GeneratedTexts(const fs::path& corpus) {
  const fs::path generator = corpus / "generated-texts/gen13.py";
  if (!fs::exists(generator)) return {};
  char folder[] = "/tmp/bench-diagnosegzip-XXXXXX";
  if (::mkdtemp(folder) == nullptr) return {};
  std::string joined;
  if (bench::RunProgram({"/usr/bin/python3", generator.string(), folder}))
    joined = Joined(folder, {".txt"});
  std::error_code error;
  fs::remove_all(folder, error);
  return joined;
}

void Record(benchmark::State& state, const std::string* bytes) {
  for (auto _ : state) {
    size_t written = 0;
    RecordedPieces pieces([&written](const std::wstring& text) {
      written += CStringUtils::WStringToString(text).size();
      return true;
    });
    for (size_t at = 0; at < bytes->size(); at += kRead)
      pieces.Add(bytes->data() + at, std::min(kRead, bytes->size() - at));
    pieces.Finish();
    benchmark::DoNotOptimize(written);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes->size()));
}

// Each piece of the program's size decoded, then masked: the mask's own share of a record.
void Mask(benchmark::State& state, const std::vector<std::wstring>* pieces) {
  size_t characters = 0;
  for (const std::wstring& piece : *pieces) characters += piece.size();
  for (auto _ : state) {
    for (const std::wstring& piece : *pieces) benchmark::DoNotOptimize(MaskText(piece));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * characters));
}

// gzip -1: zlib's level 1 with gzip's header, the same reads, the output thrown away.
void Gzip(benchmark::State& state, const std::string* bytes) {
  std::vector<unsigned char> out(2 * kRead);
  for (auto _ : state) {
    z_stream stream{};
    if (deflateInit2(&stream, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      state.SkipWithError("deflateInit2 failed");
      return;
    }
    for (size_t at = 0; at <= bytes->size(); at += kRead) {
      const size_t size = at < bytes->size() ? std::min(kRead, bytes->size() - at) : 0;
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes->data() + at));
      stream.avail_in = static_cast<uInt>(size);
      const int flush = at + size >= bytes->size() ? Z_FINISH : Z_NO_FLUSH;
      do {
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, flush);
      } while (stream.avail_out == 0);
      if (flush == Z_FINISH) break;
    }
    benchmark::DoNotOptimize(stream.total_out);
    deflateEnd(&stream);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes->size()));
}

// The gzip program's processor time (user and system) to compress `bytes` at level 1, the best
// of three runs; 0 when it could not be run.
double GzipProgramSeconds(const std::string& bytes) {
  // Written through the descriptor that made the file, and read by the program through it: the
  // name is never opened again, only removed.
  char path[] = "/tmp/bench-diagnosegzip-XXXXXX";
  const int file = ::mkstemp(path);
  if (file < 0) return 0;
  ::unlink(path);
  bool written = true;
  for (size_t at = 0; at < bytes.size() && written;) {
    const ssize_t n = ::write(file, bytes.data() + at, bytes.size() - at);
    written = n > 0;
    if (written) at += static_cast<size_t>(n);
  }
  const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  double best = 0;
  for (int run = 0; run < 3 && written && out >= 0; ++run) {
    if (::lseek(file, 0, SEEK_SET) != 0) break;
    const pid_t pid = ::fork();
    if (pid < 0) break;
    if (pid == 0) {
      if (::dup2(file, 0) < 0 || ::dup2(out, 1) < 0) _exit(127);
      char* const args[] = {const_cast<char*>("/usr/bin/gzip"), const_cast<char*>("-1"),
                            const_cast<char*>("-c"), nullptr};
      ::execv(args[0], args);
      _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      best = 0;
      break;
    }
    const double seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (best == 0 || seconds < best) best = seconds;
  }
  if (out >= 0) ::close(out);
  ::close(file);
  return best;
}

// The program's pieces of `bytes`, decoded as it decodes them (no cut moved for the mask).
std::vector<std::wstring> DecodedPieces(const std::string& bytes) {
  std::vector<std::wstring> pieces;
  for (size_t at = 0; at < bytes.size(); at += RecordedPieces::kPieceBytes)
    pieces.push_back(DecodedBytes(bytes.substr(at, RecordedPieces::kPieceBytes)));
  return pieces;
}

}  // namespace

int main(int argc, char** argv) {
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, -1);
  const fs::path corpus = bench::CorpusFolder();
  // Kept while the benchmarks run.
  static std::vector<std::pair<std::string, std::string>> texts;
  static std::vector<std::vector<std::wstring>> decoded;
  if (!corpus.empty()) {
    texts.emplace_back("generated", GeneratedTexts(corpus));
    texts.emplace_back("real-texts", Joined(corpus / "real-texts", {".txt"}) +
                                         Joined(corpus / "real-texts/set2", {".txt"}));
    texts.emplace_back("real-logs", Joined(corpus / "real-logs", {".txt", ".log"}));
  }
  texts.erase(std::remove_if(texts.begin(), texts.end(), [](const auto& t) { return t.second.empty(); }),
              texts.end());
  decoded.reserve(texts.size());
  std::vector<bench::Ratio> ratios;
  for (const auto& [name, bytes] : texts) {
    decoded.push_back(DecodedPieces(bytes));
    const std::string suffix = "/" + name;
    benchmark::RegisterBenchmark(("Gzip1" + suffix).c_str(), Gzip, &bytes)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Record" + suffix).c_str(), Record, &bytes)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Mask" + suffix).c_str(), Mask, &decoded.back())
        ->Unit(benchmark::kMillisecond);
    const double program = GzipProgramSeconds(bytes);
    ratios.push_back({name + " recorded / gzip -1 program", "Record" + suffix, "", 3.0, true, program});
    ratios.push_back({name + " masked only / gzip -1 program", "Mask" + suffix, "", 3.0, true, program});
    ratios.push_back({name + " recorded / zlib level 1", "Record" + suffix, "Gzip1" + suffix, 0, true});
    ratios.push_back({name + " masked only / zlib level 1", "Mask" + suffix, "Gzip1" + suffix, 0, true});
    bench::ExtraLines().push_back(name + ": " + std::to_string(bytes.size()) + " bytes");
  }
  if (texts.empty()) bench::ExtraLines().push_back("no shared/corpus beside the source tree: nothing measured");
  return bench::RunAndPrintRatios(argc, argv, ratios);
}
