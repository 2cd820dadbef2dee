// The mask measured on credential forms written outside the project (CredentialForms.h): each
// form of the sets B, C and D with fresh secrets, each command form wherever a command stands;
// the figures per set, per context and for the common forms, and the look-alikes changed.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "CredentialForms.h"

namespace {

using namespace maskcorpus;

TEST(DiagnoseMaskCredentialForms, MasksTheFormsOfOthersWhereverACommandStands) {
  const fs::path folder = CredentialFormsFolder();
  if (folder.empty()) GTEST_SKIP() << "no shared/corpus/credential-forms beside the source tree";
  std::vector<CredentialForm> forms;
  for (const auto& set : {std::make_pair("setB.py", 'B'), std::make_pair("setC.py", 'C'),
                          std::make_pair("setD.py", 'D')}) {
    for (CredentialForm& form : CredentialForms(folder / set.first, set.second))
      forms.push_back(std::move(form));
  }
  ASSERT_GT(forms.size(), 250u);
  const std::vector<FilledForm> filled = FilledCredentialForms(forms, 9301, 3);
  std::map<std::string, Tally> contexts;
  std::map<std::string, Tally> sets;
  Tally common;
  std::vector<std::string> missed;
  for (const FilledForm& one : filled) {
    const std::string masked = Narrowed(MaskText(Widened(one.line)));
    const bool hidden = CredentialHidden(masked, one.parts);
    const bool isCommon = one.form->tag == "common";
    for (Tally* tally : {&contexts[one.context], &sets[one.form->id.substr(0, 1)]}) {
      ++tally->variants;
      tally->masked += hidden ? 1 : 0;
    }
    if (isCommon) {
      ++common.variants;
      common.masked += hidden ? 1 : 0;
    }
    if (!hidden) missed.push_back(one.form->id + " | " + one.context + " | " + masked);
  }
  ReportTallies("credential forms, set", sets);
  ReportTallies("credential forms, context", contexts);
  ReportTallies("credential forms", {{"common", common}});
  for (size_t i = 0; i < missed.size() && i < kShownPerText; ++i)
    std::printf("  in the clear: %s\n", missed[i].c_str());
  if (const char* misses = MissesFolder()) {
    std::ofstream out(fs::path(misses) / "credential-forms-missed.txt", std::ios::trunc);
    for (const std::string& line : missed) out << line << "\n";
  }
  // The look-alikes hold no secret: each line as it stands.
  size_t changed = 0;
  const std::vector<CredentialForm> alikes = CredentialForms(folder / "setC.py", 'L');
  for (const CredentialForm& alike : alikes) {
    if (Narrowed(MaskText(Widened(alike.text))) == alike.text) continue;
    ++changed;
    std::printf("  look-alike changed: %s\n", alike.text.c_str());
  }
  char line[128];
  std::snprintf(line, sizeof line, "credential forms, look-alikes: %zu of %zu changed", changed,
                alikes.size());
  Summarize(line);
  EXPECT_EQ(common.variants, common.masked);
}

}  // namespace
