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

// The places where what a reader seeks may begin, in the text's order: `maybe` tests the
// characters from a place, the last `reach` after it, written with '&' and '|' and no branch, and
// holds wherever such a thing may begin (the letters of its words in either case: (c | 0x20) ==
// 'k'). Sixteen places are tested at once, which lets the compiler look at several with one
// instruction where a reader asking of one character after another costs several each; the rest
// of a block where it held is asked place by place, so that a line dense with such places is
// tested once. The places too near the end for the test to read are each given: the caller's
// own look, bounded, judges them.
template <size_t reach, typename Test>
class MaybePlaces {
 public:
  MaybePlaces(const std::wstring& text, Test maybe) : text_(text), maybe_(maybe) {}

  // The first place at or after `from` where `maybe` holds, or npos.
  size_t From(size_t from) {
    const wchar_t* characters = text_.data();
    // The rest of the block where it last held is asked place by place.
    if (from >= block_ && from < blockEnd_) {
      for (; from < blockEnd_; ++from) {
        if (maybe_(characters + from)) return from;
      }
    }
    size_t at = from;
    for (; at + kBlock + reach <= text_.size(); at += kBlock) {
      int any = 0;
      for (size_t i = 0; i < kBlock; ++i) any |= maybe_(characters + at + i);
      if (any == 0) continue;
      block_ = at;
      blockEnd_ = at + kBlock;
      for (size_t i = 0;; ++i) {
        if (maybe_(characters + at + i)) return at + i;
      }
    }
    return at < text_.size() ? at : std::wstring::npos;
  }

 private:
  static constexpr size_t kBlock = 16;
  const std::wstring& text_;
  Test maybe_;
  // The last block where `maybe` held: [block_, blockEnd_).
  size_t block_ = 0;
  size_t blockEnd_ = 0;
};

// MaybePlaces of `text` for `maybe`, its reach given: MaybePlacesOf<3>(text, maybe).
template <size_t reach, typename Test>
MaybePlaces<reach, Test> MaybePlacesOf(const std::wstring& text, Test maybe) {
  return MaybePlaces<reach, Test>(text, maybe);
}

// Whether `c` is the small letter `lower` or its capital, for a test of MaybePlaces.
inline int IsFoldedLetter(wchar_t c, wchar_t lower) { return (c | 0x20) == lower; }

}  // namespace masking
