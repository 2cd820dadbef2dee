// peluxdiagnose's mask: the search for a fixed text in a text, by its least common character, and
// for the places where what a reader seeks may begin, many at a time.
#pragma once

#include <cstddef>
#include <cwchar>
#include <string>

namespace masking {

// A fixed text to find ("-----BEGIN ", "eyJ", "<data>"), looked for by the one of its characters
// that texts hold least often: a search led by a common first character ('e', '-', '<') stops at
// nearly every word, while its rarest character lets the library's search pass most of the text.
// It finds what std::wstring::find finds, the first place at or after `from`.
class FixedText {
 public:
  explicit FixedText(const wchar_t* needle) : needle_(needle), length_(std::wcslen(needle)) {
    for (size_t i = 1; i < length_; ++i) {
      if (Commonness(needle_[i]) < Commonness(needle_[anchor_])) anchor_ = i;
    }
  }

  size_t In(const std::wstring& text, size_t from = 0) const {
    if (length_ == 0) return from <= text.size() ? from : std::wstring::npos;
    for (size_t at = from + anchor_; (at = text.find(needle_[anchor_], at)) != std::wstring::npos; ++at) {
      const size_t start = at - anchor_;
      // Its first and last characters are asked first: most places its rarest one stands are
      // passed on them without a comparison of the whole.
      if (start + length_ <= text.size() && text[start] == needle_[0] &&
          text[start + length_ - 1] == needle_[length_ - 1] && text.compare(start, length_, needle_) == 0)
        return start;
    }
    return std::wstring::npos;
  }

  size_t size() const { return length_; }

 private:
  // How often a character stands in the logs and texts the mask reads, roughly: blanks, small
  // letters (by English letters' order) and the digits of times and counts most, then the marks
  // of paths, dates, strings and markup, capitals least. Only the order matters.
  static int Commonness(wchar_t c) {
    static const wchar_t kLettersByUse[] = L"etaoinsrhldcumfpgwybvkxjqz";
    if (c == L' ') return 100;
    if (c >= L'a' && c <= L'z') return 90 - static_cast<int>(std::wcschr(kLettersByUse, c) - kLettersByUse);
    if (c >= L'0' && c <= L'9') return 75;
    if (c >= L'A' && c <= L'Z') return 20;
    switch (c) {
      case L'"':
        return 60;
      case L'-': case L'/': case L'.': case L':': case L'=': case L'_':
        return 55;
      case L'<': case L'>':
        return 45;
      default:
        return 30;
    }
  }

  const wchar_t* needle_;
  size_t length_;
  size_t anchor_ = 0;
};

// The first place at or after `from` where `maybe` holds, or npos: a test of the characters from
// there, the last `reach` after it, written with '&' and '|' and no branch, that holds wherever
// what a reader seeks may begin (the letters of its words in either case: (c | 0x20) == 'k'). Asked
// of sixteen places at once, it lets the compiler look at several with one instruction, where a
// reader asking of one character after another costs several each. The places too near the end
// for the test to read are each given: the caller's own look, bounded, judges them.
template <size_t reach, typename Test>
size_t NextMaybe(const std::wstring& text, size_t from, Test maybe) {
  constexpr size_t kBlock = 16;
  const wchar_t* characters = text.data();
  size_t at = from;
  for (; at + kBlock + reach <= text.size(); at += kBlock) {
    int any = 0;
    for (size_t i = 0; i < kBlock; ++i) any |= maybe(characters + at + i);
    if (any == 0) continue;
    for (size_t i = 0;; ++i) {
      if (maybe(characters + at + i)) return at + i;
    }
  }
  return at < text.size() ? at : std::wstring::npos;
}

// Whether `c` is the small letter `lower` or its capital, for a test of NextMaybe.
inline int IsFoldedLetter(wchar_t c, wchar_t lower) { return (c | 0x20) == lower; }

}  // namespace masking
