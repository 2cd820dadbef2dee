// The mask's gate: a reader of single lines behind it finds on the lines it reads what it finds
// on the whole text, put back where they stand, and reads no line without one of its triggers.
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "DiagnoseMaskGate.h"

namespace {

using masking::GatedReader;
using masking::Masked;

// A reader of one line: after "tok=" (any case) the word is masked, and a "tok=" that begins the
// text is kept: a reader may tell the text's start from a line's.
void ReadTokens(const std::wstring& text, Masked& masked) {
  for (size_t at = 0; at < text.size(); ++at) {
    if (!masking::MatchesAt(text, at, L"tok=")) continue;
    size_t end = at + 4;
    while (end < text.size() && !masking::IsSpace(text[end])) ++end;
    masked.Mask(at + 4, end);
    if (at == 0) masked.Keep(at, at + 4);
  }
}

// The lines the reader was given, each time it read.
std::vector<std::wstring>& Seen() {
  static std::vector<std::wstring> seen;
  return seen;
}

void ReadAndNote(const std::wstring& text, Masked& masked) {
  Seen().push_back(text);
  ReadTokens(text, masked);
}

// Readers of triggers of one and two characters: the word after "@", and after "ds".
void ReadAfter(const std::wstring& text, const wchar_t* trigger, Masked& masked) {
  const size_t length = std::wcslen(trigger);
  for (size_t at = 0; at < text.size(); ++at) {
    if (!masking::MatchesAt(text, at, trigger)) continue;
    size_t end = at + length;
    while (end < text.size() && !masking::IsSpace(text[end])) ++end;
    masked.Mask(at + length, end);
  }
}
void ReadAfterAt(const std::wstring& text, Masked& masked) { ReadAfter(text, L"@", masked); }
void ReadAfterDs(const std::wstring& text, Masked& masked) { ReadAfter(text, L"ds", masked); }

std::wstring Done(Masked& masked, std::vector<std::pair<size_t, size_t>>& kept) {
  kept.clear();
  return masked.Done(kept);
}

TEST(DiagnoseMaskGate, GatedReaderFindsWhatItFindsOnTheWholeText) {
  const std::wstring texts[] = {
      L"TOK=first\nplain line\nx tok=second y\n",
      L"plain\nplain\ntok=a tok=b\nplain\r\ntok=c\r\nplain",
      L"tok=last line without its end",
      L"tok=x\nplain\ntok=\n tok=y\n",
      L"\n\n\ntok=after empty lines\n\n",
      L"tok=a\rplain after a lone return\ntok=b",
      L"",
      // Triggers at the text's last places, beside characters past ASCII, in capitals.
      L"a@",
      L"@",
      L"x\n@b",
      L"\u00e9@\u00fc\nplain",
      L"DS",
      L"\u00e4ds\u00e9 x\nds",
      L"d\ns\n@\r\nDs=1\r",
      L"TOK=x ds=y a@b\n",
  };
  const std::vector<GatedReader> readers = {
      {ReadTokens, {L"tok="}}, {ReadAfterAt, {L"@"}}, {ReadAfterDs, {L"ds"}}};
  std::vector<std::pair<size_t, size_t>> keptWhole, keptGated;
  for (const std::wstring& text : texts) {
    Masked whole(text), gated(text);
    for (const GatedReader& reader : readers) reader.read(text, whole);
    masking::ReadGated(text, readers, gated);
    EXPECT_EQ(Done(whole, keptWhole), Done(gated, keptGated)) << std::string(text.begin(), text.end());
    EXPECT_EQ(keptWhole, keptGated) << std::string(text.begin(), text.end());
  }
}

TEST(DiagnoseMaskGate, ReaderReadsOnlyTheLinesHoldingItsTriggers) {
  const std::wstring text = L"a\nb Tok=1\nc\nd\ntok=2\ne";
  Seen().clear();
  Masked masked(text);
  masking::ReadGated(text, {{ReadAndNote, {L"tok="}}, {ReadAndNote, {L"none"}}}, masked);
  // The second reader's trigger stands nowhere: it reads nothing. The first reads its two lines
  // after a line end, as they stand in the text.
  ASSERT_EQ(Seen().size(), 1u);
  EXPECT_EQ(Seen()[0], L"\nb Tok=1\ntok=2\n");
  // A trigger that is not ASCII in small letters cannot be looked for: its reader reads all.
  Seen().clear();
  masking::ReadGated(text, {{ReadAndNote, {L"Tok="}}}, masked);
  ASSERT_EQ(Seen().size(), 1u);
  EXPECT_EQ(Seen()[0], text);
}

}  // namespace
