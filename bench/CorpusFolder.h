// The shared corpus of texts nobody here wrote, for the mask's benchmarks: the folder beside the
// source tree, or the one BENCH_CORPUS names.
#pragma once

#include <cstdlib>
#include <filesystem>

namespace bench {

// The corpus folder, or empty when there is none (the benchmarks that need it say so).
inline std::filesystem::path CorpusFolder() {
  if (const char* given = std::getenv("BENCH_CORPUS")) return given;
  for (std::filesystem::path at = std::filesystem::absolute(VELMORA_BENCH_SOURCE_DIR);
       at.has_relative_path(); at = at.parent_path()) {
    if (std::filesystem::is_directory(at / "shared/corpus/real-texts")) return at / "shared/corpus";
  }
  return {};
}

}  // namespace bench
