// The mask measured on variants of its forms that no list names: each command form wherever a
// command stands and each form in every spelling its tool accepts (MaskVariants.h), with fresh
// passwords of every mark. The three channels of the log are measured on the same variants by
// DiagnoseProgram.WritesNoSecretOfTheFormVariants.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "MaskVariants.h"

namespace {

using namespace maskcorpus;

const std::string kData = VELMORA_TEST_SOURCE_DIR "/diagnose/data/";
const std::string kPage = VELMORA_TEST_SOURCE_DIR "/../docs/mask.md";

TEST(DiagnoseMaskVariants, MasksEveryFormWhereverACommandStandsAndHoweverSpelled) {
  const std::vector<Variant> variants = MaskVariants(kData, kPage, 87);
  ASSERT_GT(variants.size(), 5000u);
  std::map<std::string, Tally> contexts;
  std::map<std::string, Tally> spellings;
  std::vector<std::string> missed;
  for (const Variant& variant : variants) {
    const std::string masked = Narrowed(MaskText(Widened(variant.line)));
    const bool hidden = Hidden(masked, variant.values);
    Tally& tally = variant.spelling == "as written" ? contexts[variant.context]
                                                    : spellings[variant.spelling];
    ++tally.variants;
    tally.masked += hidden ? 1 : 0;
    if (!hidden)
      missed.push_back(variant.context + " | " + variant.spelling + " | " + variant.origin +
                       " | " + masked);
  }
  ReportTallies("variants, context", contexts);
  ReportTallies("variants, spelling", spellings);
  for (size_t i = 0; i < missed.size() && i < kShownPerText; ++i)
    std::printf("  in the clear: %s\n", missed[i].c_str());
  if (const char* folder = MissesFolder()) {
    std::ofstream out(fs::path(folder) / "variants-missed.txt", std::ios::trunc);
    for (const std::string& line : missed) out << line << "\n";
  }
  char total[128];
  std::snprintf(total, sizeof total, "variants: %zu of %zu masked (%.1f %%)",
                variants.size() - missed.size(), variants.size(),
                100.0 * (variants.size() - missed.size()) / variants.size());
  Summarize(total);
  EXPECT_GE((variants.size() - missed.size()) * 1000, variants.size() * 995);
}

}  // namespace
