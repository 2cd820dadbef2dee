// peluxdiagnose's mask of what looks random: a credential that no key, prefix or form names.
#include "DiagnoseMaskRandom.h"

#include "DiagnoseMaskBlocks.h"
#include "DiagnoseMaskWords.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cwchar>

namespace {

// The bounds were chosen by measuring random tokens against file names, paths, the project's
// own identifiers and documentation (tests/diagnose/DiagnoseMaskRandomTest.cpp). Half a bit
// below a random string's entropy lets about 2 in 1,000 random words of 20 characters through,
// 1 in 100,000 of 64. Entropy alone takes long identifiers for random, as their letters are as
// spread as a random string's: the share of letters in words is what keeps them readable.
const size_t kShortestWord = 20;
const double kEntropyMargin = 0.5;
const double kMostWordRunLetters = 0.9;
const double kMostWordRunLettersWithoutDigits = 0.6;
const size_t kWordRun = 3;

// A word of one case is judged as a base32 secret's (a one-time password's key): capitals and the
// digits 2 to 7, from 16 characters on (80 bits). Entropy alone takes words written together in
// capitals for random ("CFBUNDLESHORTVERSIONSTRING"): a fifth or more of a word's neighbouring
// pairs among the commonest pairs of English letters keeps it readable; a random word of 16 has
// 4 in 100 of its pairs there, so about 1 in 20 such words is let through, 1 in 400 of 32.
const size_t kShortestBase32Word = 16;
const double kLeastCommonPairs = 0.2;
const char kCommonPairs[] =
    "TH HE IN ER AN RE ON AT EN ND TI ES OR TE OF ED IS IT AL AR ST TO NT NG SE HA AS OU IO LE "
    "VE CO ME DE HI RI RO IC NE EA RA CE LI CH LL BE MA SI OM UR";

// Lengths up to which a random string's entropy is computed exactly; beyond, the first-order
// bias of the estimate gives it within a thousandth of a bit.
const size_t kExactLengths = 1024;

using masking::IsDigit;
using masking::IsLower;
using masking::IsOneOf;
using masking::IsUpper;

// The characters below 128 that a test holds, as a table: the tests below are asked of every
// character of a text.
template <typename Test>
std::array<bool, 0x80> AsciiTable(Test test) {
  std::array<bool, 0x80> table{};
  for (size_t c = 0; c < table.size(); ++c) table[c] = test(static_cast<wchar_t>(c));
  return table;
}

bool InTable(const std::array<bool, 0x80>& table, wchar_t c) {
  return static_cast<unsigned long>(c) < table.size() && table[static_cast<size_t>(c)];
}

// The base64 and base64url alphabets, of which a random word is made.
const std::array<bool, 0x80> kWordCharacters = AsciiTable([](wchar_t c) {
  return IsLower(c) || IsUpper(c) || IsDigit(c) || c == L'+' || c == L'/' || c == L'-' || c == L'_';
});

bool IsWordCharacter(wchar_t c) { return InTable(kWordCharacters, c); }

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Whether `c` ends a path from the root, or stands before one: a blank, a line's end, a quote, '=',
// '(', '<' or '['.
const std::array<bool, 0x80> kRootedPathEnds =
    AsciiTable([](wchar_t c) { return IsBlank(c) || IsOneOf(c, L"\r\n\"'=(<["); });

bool EndsRootedPath(wchar_t c) { return InTable(kRootedPathEnds, c); }

// Whether `c` ends a web address: white space, a quote, '<', '>' or '`'.
const std::array<bool, 0x80> kWebAddressEnds =
    AsciiTable([](wchar_t c) { return masking::IsSpace(c) || IsOneOf(c, L"\"'<>`"); });

bool EndsWebAddress(wchar_t c) {
  return static_cast<unsigned long>(c) < kWebAddressEnds.size() ? kWebAddressEnds[static_cast<size_t>(c)]
                                                               : masking::IsSpace(c);
}

bool IsBase32Character(wchar_t c) { return IsUpper(c) || (c >= L'2' && c <= L'7'); }

// What a character below 128 is to the walk over plain text (NextPlainStop), as bits.
enum : unsigned char { kWordKind = 1, kCapitalKind = 2, kStopKind = 4 };

const std::array<unsigned char, 0x80> kPlainKinds = [] {
  std::array<unsigned char, 0x80> kinds{};
  for (size_t c = 0; c < kinds.size(); ++c) {
    const auto character = static_cast<wchar_t>(c);
    kinds[c] = static_cast<unsigned char>((IsWordCharacter(character) ? kWordKind : 0) |
                                          (IsUpper(character) ? kCapitalKind : 0) |
                                          (IsOneOf(character, L"/:~") ? kStopKind : 0));
  }
  return kinds;
}();

bool IsHexCapital(wchar_t c) { return IsDigit(c) || (c >= L'A' && c <= L'F'); }

// The entropy of a string of `length` characters drawn at random from `kAlphabet` characters, on
// average: the entropy of its character counts, each count binomial.
template <int kAlphabet>
double ComputeRandomEntropy(size_t length) {
  if (length > kExactLengths)
    return std::log2(kAlphabet) - (kAlphabet - 1) / (2.0 * length * std::log(2.0));
  const double n = static_cast<double>(length);
  const double p = 1.0 / kAlphabet;
  double probability = std::pow(1.0 - p, n);  // of a character's count being k, from k = 0
  double entropy = 0;
  for (size_t k = 1; k <= length; ++k) {
    probability *= (n - (k - 1)) / k * p / (1.0 - p);
    const double share = k / n;
    entropy -= kAlphabet * probability * share * std::log2(share);
  }
  return entropy;
}

// Each length's taken once a thread, when first asked: few words of a text get as far as their
// entropy, and a table of every length cost more than all of them.
template <int kAlphabet>
double RandomEntropy(size_t length) {
  if (length > kExactLengths) return ComputeRandomEntropy<kAlphabet>(length);
  thread_local std::array<double, kExactLengths + 1> known{};  // 0 where not taken yet
  double& entropy = known[length];
  if (entropy == 0) entropy = ComputeRandomEntropy<kAlphabet>(length);
  return entropy;
}

// Whether a word of capitals reads as words run together: its share of common pairs of letters.
bool ReadsAsWords(const wchar_t* word, size_t length) {
  static const std::array<bool, 26 * 26> common = [] {
    std::array<bool, 26 * 26> table{};
    for (const char* pair = kCommonPairs; pair[0] != '\0'; pair += pair[2] == '\0' ? 2 : 3)
      table[(pair[0] - 'A') * 26 + (pair[1] - 'A')] = true;
    return table;
  }();
  size_t found = 0;
  for (size_t i = 0; i + 1 < length; ++i) {
    if (IsUpper(word[i]) && IsUpper(word[i + 1]) &&
        common[(word[i] - L'A') * 26 + (word[i + 1] - L'A')])
      ++found;
  }
  return found >= kLeastCommonPairs * static_cast<double>(length - 1);
}

// The Shannon entropy of the characters of the word, of the counts given.
// The Shannon entropy of the characters of the word, each below 128: counted when a word gets
// this far, its characters' terms taken in their order, those it holds alone.
double Entropy(const wchar_t* word, size_t length) {
  std::array<size_t, 128> counts{};
  uint64_t held[2] = {};
  for (size_t i = 0; i < length; ++i) {
    const auto c = static_cast<size_t>(word[i]);
    ++counts[c];
    held[c / 64] |= uint64_t{1} << (c % 64);
  }
  const double n = static_cast<double>(length);
  double entropy = std::log2(n);
  for (size_t half = 0; half < 2; ++half) {
    for (uint64_t bits = held[half]; bits != 0; bits &= bits - 1) {
      const size_t count = counts[half * 64 + static_cast<size_t>(__builtin_ctzll(bits))];
      entropy -= count / n * std::log2(static_cast<double>(count));
    }
  }
  return entropy;
}

// The letters of a word, and those of them that stand in words of three letters or more: a run
// of capitals ("LLVM", "NOD"), or of small letters with the capital before them ("Directory",
// "lib"), as identifiers and file names are split into words where the case changes
// ("HTTPServer": "HTTP", "Server") and at any other character.
struct WordRuns {
  size_t letters = 0;
  size_t inWords = 0;
};

// The words of two letters a name is written with, a capital first ("TextWithNoUtf8FormIsRefused",
// "StringOrX4", "CodecId"): 22 of the 676 pairs of letters, so a random string's pairs rarely
// are; counted in a word with no run of more than three capitals.
bool IsShortWord(const wchar_t* word, size_t length) {
  static const wchar_t* const kShortWords[] = {L"An", L"As", L"At", L"Be", L"By", L"Do", L"Go", L"Id",
                                               L"If", L"In", L"Is", L"It", L"My", L"No", L"Of", L"Ok",
                                               L"On", L"Or", L"So", L"To", L"Up", L"We"};
  if (length != 2) return false;
  return std::any_of(std::begin(kShortWords), std::end(kShortWords), [word](const wchar_t* pair) {
    return word[0] == pair[0] && word[1] == pair[1];
  });
}

WordRuns CountWordRuns(const wchar_t* word, size_t length) {
  WordRuns runs;
  // A name's capitals run together are an abbreviation of three at most ("RFC", "XML"); a random
  // string's run longer, its pairs are no words either.
  size_t capitals = 0;
  bool longCapitals = false;
  for (size_t at = 0; at < length && !longCapitals; ++at) {
    capitals = IsUpper(word[at]) ? capitals + 1 : 0;
    longCapitals = capitals > 3;
  }
  auto piece = [&runs, word, longCapitals](size_t start, size_t end) {
    runs.letters += end - start;
    if (end - start >= kWordRun || (!longCapitals && IsShortWord(word + start, end - start)))
      runs.inWords += end - start;
  };
  size_t at = 0;
  while (at < length) {
    if (IsUpper(word[at])) {
      size_t end = at;
      while (end < length && IsUpper(word[end])) ++end;
      if (end == length || !IsLower(word[end])) {
        // Two capitals that begin a name or a part of it before its number ("IO80211Family",
        // "Package_for_KB2789645") are a prefix read as a word.
        if (end - at == 2 && end < length && IsDigit(word[end]) && (at == 0 || word[at - 1] == L'_'))
          runs.inWords += 2;
        // ... and so are two capitals that make a part of a name of their own between its '_'
        // or '-' ("DigiCert_Assured_ID_Root_G2", "QuoVadis_Root_CA_2_G3").
        else if (end - at == 2 && at > 0 && IsOneOf(word[at - 1], L"_-") &&
                 (end == length || IsOneOf(word[end], L"_-")))
          runs.inWords += 2;
        piece(at, end);
        at = end;
        continue;
      }
      // A constant's "k" and its framework's two capitals before its first word
      // ("kCWSecurityWPA2Personal") are read as a word.
      if (at == 1 && word[0] == L'k' && end - 1 - at == 2) runs.inWords += 3;
      piece(at, end - 1);  // the last capital begins the word of small letters after it
      at = end - 1;
    }
    if (IsUpper(word[at]) || IsLower(word[at])) {
      size_t end = at + 1;
      while (end < length && IsLower(word[end])) ++end;
      piece(at, end);
      at = end;
    } else {
      ++at;
    }
  }
  // A module's prefix of small letters before its '_' ("mv_Validate...", "tb_c2cMsg") is a word
  // of a name.
  size_t prefix = 0;
  while (prefix < length && prefix < 4 && IsLower(word[prefix])) ++prefix;
  if (prefix > 0 && prefix < kWordRun && prefix < length && word[prefix] == L'_') runs.inWords += prefix;
  return runs;
}

// Whether a piece of five characters stands twice in the word ("1C5CHFA_enHK732HK732"): a random
// string repeats none. Words longer than a token are not looked through, so that the look costs
// each word a bounded time.
const size_t kRepeatPiece = 5;
const size_t kRepeatLongestWord = 256;

bool RepeatsAPiece(const wchar_t* word, size_t length) {
  if (length < 2 * kRepeatPiece || length > kRepeatLongestWord) return false;
  // The pieces seen, each at a place its hash gives or the next free one, in a table of twice
  // as many places as the word has pieces at least.
  const uint64_t kFree = ~uint64_t{0};  // no piece, each of 40 bits
  std::array<uint64_t, 2 * kRepeatLongestWord> seen;
  size_t places = 32;
  while (places < 2 * (length - kRepeatPiece + 1)) places *= 2;
  std::fill(seen.begin(), seen.begin() + places, kFree);
  // Each piece is the one before less its first character, with the next.
  uint64_t piece = 0;
  for (size_t at = 0; at < length; ++at) {
    piece = (piece << 8 | (static_cast<uint64_t>(word[at]) & 0xff)) & ((uint64_t{1} << (8 * kRepeatPiece)) - 1);
    if (at + 1 < kRepeatPiece) continue;
    size_t place = static_cast<size_t>((piece * 0x9E3779B97F4A7C15ull) >> 32) & (places - 1);
    for (; seen[place] != kFree; place = (place + 1) & (places - 1)) {
      if (seen[place] == piece) return true;
    }
    seen[place] = piece;
  }
  return false;
}

// Whether the word has a part of six digits or more between its '_' ("tb_c2cMsg_2658655094"): a
// number, a record's or a table's, that its other parts are judged without. A '-' parts off a
// number only at the word's end: a UUID's first group is no part of a name.
const size_t kNumberPart = 6;

bool HasNumberPart(const wchar_t* word, size_t length) {
  for (size_t at = 0; at < length;) {
    size_t end = at;
    while (end < length && IsDigit(word[end])) ++end;
    if (end - at >= kNumberPart && (end == length || word[end] == L'_')) return true;
    while (end < length && word[end] != L'_') ++end;
    at = end + 1;
  }
  return false;
}

// Whether a component of a path [word, word + length) is plain to read: short, of one case
// (a hexadecimal name, a UUID's part, a temporary folder's name, a team's identifier) or made of
// words (90 % of its letters, digits or not). A piece of a random string cut at its '/' is none
// of these once it has a few letters.
const size_t kShortComponent = 8;

// Whether the word is written in one case, or holds no letter.
bool OfOneCase(const wchar_t* word, size_t length) {
  bool upper = false;
  bool lower = false;
  for (size_t at = 0; at < length; ++at) {
    upper = upper || IsUpper(word[at]);
    lower = lower || IsLower(word[at]);
  }
  return !upper || !lower;
}

bool HoldsCapital(const wchar_t* word, size_t length) {
  for (size_t at = 0; at < length; ++at) {
    if (IsUpper(word[at])) return true;
  }
  return false;
}

bool IsPlainComponent(const wchar_t* word, size_t length) {
  if (length < kShortComponent || OfOneCase(word, length)) return true;
  const WordRuns runs = CountWordRuns(word, length);
  return runs.inWords > kMostWordRunLetters * runs.letters;
}

// Whether the word [word, word + length) is a path, to be judged component by component: it
// holds a '/' and either a '-' or '_' as well (a standard base64 string holds no '-' or '_', a
// base64url one no '/') or, without a '+', only components plain to read or long enough to be
// judged alone. A base64 string cut at its '/' leaves pieces that are neither, and is judged
// whole.
bool IsPath(const wchar_t* word, size_t length) {
  // The marks the word holds, gathered without a branch a character.
  enum : unsigned char { kSlash = 1, kMixed = 2, kPlus = 4 };
  static const std::array<unsigned char, 0x80> kMarks = [] {
    std::array<unsigned char, 0x80> marks{};
    marks[L'/'] = kSlash;
    marks[L'-'] = marks[L'_'] = kMixed;
    marks[L'+'] = kPlus;
    return marks;
  }();
  unsigned held = 0;
  for (size_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned long>(word[i]);
    held |= c < kMarks.size() ? kMarks[c] : 0;
  }
  const bool slash = (held & kSlash) != 0;
  const bool mixed = (held & kMixed) != 0;
  const bool plus = (held & kPlus) != 0;
  if (!slash || mixed) return slash;
  if (plus) return false;
  for (size_t start = 0; start <= length;) {
    size_t end = start;
    while (end < length && word[end] != L'/') ++end;
    const size_t size = end - start;
    if (size < kShortestWord && !IsPlainComponent(word + start, size)) return false;
    start = end + 1;
  }
  return true;
}

// Whether a part of a name between its '+', '-' or '_' reads as one: three characters at most, a
// number, one case (a hexadecimal group, "38mm"), or words ("ReactiveCocoa", "Watch"). A random
// string's parts change case within a few letters.
bool IsNamePart(const wchar_t* part, size_t length) {
  if (length <= 3 || OfOneCase(part, length)) return true;
  const WordRuns runs = CountWordRuns(part, length);
  return runs.inWords >= kMostWordRunLetters * runs.letters;
}

// Whether the word is words joined by '+', '-' or '_', each part read as a name's: a query's
// words ("27+in+folderFeatures"), a user agent's ("Intel+Mac+OS+X+10_9_4"), a device's or a
// test's name ("Apple-Watch-Series-2-38mm", "ReactiveCocoaTests-053FD2B9-C61E-45E6"), an
// object and its address ("DriveXmppTask-0x1166eb590").
bool IsJoinedName(const wchar_t* word, size_t length) {
  // A word of one part is none, whatever it reads as.
  if (std::none_of(word, word + length, [](wchar_t c) { return IsOneOf(c, L"+-_"); })) return false;
  size_t parts = 0;
  for (size_t at = 0; at <= length;) {
    size_t end = at;
    while (end < length && !IsOneOf(word[end], L"+-_")) ++end;
    if (!IsNamePart(word + at, end - at)) return false;
    ++parts;
    at = end + 1;
  }
  return parts >= 2;
}

// The words a key's or a label's last word names an identifier or content by: its value names a
// record, a document, a request or a part, and is read to follow it ("doc_id=...", "doc ID '...'",
// "parent_doc_ids=frozenset([u'...'])", "boundary=batch_...").
bool IsIdentifierWord(const std::wstring& text, size_t start, size_t end) {
  static const wchar_t* const kIdentifierWords[] = {
      L"id", L"ids", L"uuid", L"guid", L"hash", L"etag", L"boundary", L"digest", L"checksum",
      L"cursor", L"sha", L"ref", L"revision", L"commit", L"fingerprint", L"h1",
      // ... or a field's content the program carries or checks, no secret of its own: a
      // telemetry event's payload, a request's nonce, the data a firewall matched.
      L"data", L"payload", L"nonce",
      // ... or what names a device or a program's code: a serial number, a symbol.
      L"serial", L"symbol"};
  for (const wchar_t* word : kIdentifierWords) {
    const size_t length = std::wcslen(word);
    if (end - start != length) continue;
    bool same = true;
    for (size_t i = 0; i < length && same; ++i) same = (text[start + i] | 0x20) == word[i];
    if (same) return true;
  }
  return false;
}

// Whether the word [start, end) names a bundle: a part of a reversed domain's name after it
// ("com.apple.AMDRadeonX4000GLDriver"), or a name before a bundle's extension
// ("Extensions/AMDRadeonX4000GLDriver.bundle", "QtOpenGL.framework"). The looks are bounded.
bool NamesBundle(const std::wstring& text, size_t start, size_t end) {
  for (const wchar_t* extension : {L".bundle", L".framework", L".app", L".kext", L".dylib",
                                   L".plugin", L".appex", L".xpc"}) {
    const size_t length = std::wcslen(extension);
    if (text.compare(end, length, extension) == 0 &&
        (end + length == text.size() || !IsLower(text[end + length]) ))
      return true;
  }
  if (start == 0 || text[start - 1] != L'.') return false;
  size_t run = start - 1;
  while (run > 0 && start - run < 64 &&
         (IsLower(text[run - 1]) || IsDigit(text[run - 1]) || IsOneOf(text[run - 1], L".-")))
    --run;
  for (const wchar_t* domain : {L"com.", L"org.", L"net.", L"io."}) {
    if (text.compare(run, std::wcslen(domain), domain) == 0) return true;
  }
  return false;
}

// Whether a file's extension follows the name that ends at `end`: a '.', one to five small
// letters or digits (a letter first), then no word's character ("fonts/xjAJXh38...E.ttf"). A
// path's last component so written names a file, whatever its name looks like.
bool NamesFile(const std::wstring& text, size_t end) {
  if (end >= text.size() || text[end] != L'.' || end + 1 >= text.size() || !IsLower(text[end + 1]))
    return false;
  size_t extension = end + 1;
  while (extension < text.size() && extension - end <= 6 && (IsLower(text[extension]) || IsDigit(text[extension])))
    ++extension;
  return extension - end <= 6 && (extension == text.size() || !(IsWordCharacter(text[extension]) || text[extension] == L'.'));
}

// Whether the word at `start` is a frame's symbol after its address in a backtrace
// ("0x00000001b1f1fe90 __CFRunLoopDoSources0 + 448", a mangled or generated name): what the
// program's code is named.
bool AfterFrameAddress(const std::wstring& text, size_t start) {
  size_t at = start;
  while (at > 0 && start - at < 8 && IsBlank(text[at - 1])) --at;
  size_t digits = at;
  while (digits > 0 && at - digits < 16 &&
         (IsDigit(text[digits - 1]) || (text[digits - 1] >= L'a' && text[digits - 1] <= L'f')))
    --digits;
  return at < start && at - digits >= 8 && digits >= 2 && text[digits - 1] == L'x' &&
         text[digits - 2] == L'0';
}

// Whether the word at `start` is the value of a key or a label whose last word names an
// identifier, a blank, a quote (Python's u'...' too), '=', ':' or an opening bracket between
// them, and one call's name ("frozenset([u'"). The look back is bounded: a few characters a word.
const size_t kLookBack = 48;
// A record's, a document's or a request's identifier is short (a UUID has 36 characters, a
// document's 44, a storage service's extended request id 76 of base64: "x-amz-id-2: vlR7...="); a
// handle much longer under an identifier's key carries a signed session ("upload-id: AEnB2U...",
// a resumable upload's, 119), and is judged as any word.
const size_t kLongestIdentifier = 96;

bool AfterIdentifierKey(const std::wstring& text, size_t start) {
  size_t at = start;
  const size_t from = start > kLookBack ? start - kLookBack : 0;
  for (int calls = 0; calls < 2; ++calls) {
    while (at > from) {
      const wchar_t c = text[at - 1];
      if (IsOneOf(c, L" \t'\"=:([{")) {
        --at;
      } else if (c == L'u' && at < text.size() && IsOneOf(text[at], L"'\"") && at >= 2 &&
                 !IsLower(text[at - 2]) && !IsUpper(text[at - 2])) {
        --at;
      } else {
        break;
      }
    }
    // A header's number after its name ("x-amz-id-2:") is no word of it.
    size_t number = at;
    while (number > from && IsDigit(text[number - 1])) --number;
    if (number < at && number > from + 1 && text[number - 1] == L'-' && IsLower(text[number - 2]))
      at = number - 1;
    // The key's last word: small letters and digits after its '_', '-' or '.' ("h1"), or a
    // capital's run or a capital and small letters ("docID", "DocId").
    const size_t wordEnd = at;
    size_t wordStart = wordEnd;
    while (wordStart > from && (IsLower(text[wordStart - 1]) || IsDigit(text[wordStart - 1]))) --wordStart;
    if (wordStart < wordEnd) {
      if (wordStart > from && IsUpper(text[wordStart - 1])) --wordStart;
    } else {
      while (wordStart > from && IsUpper(text[wordStart - 1])) --wordStart;
    }
    if (wordStart == wordEnd) return false;
    if (IsIdentifierWord(text, wordStart, wordEnd)) return true;
    // A call's name before its bracket: the key stands before it.
    if (wordEnd >= text.size() || text[wordEnd] != L'(') return false;
    while (wordStart > from && (IsLower(text[wordStart - 1]) || IsUpper(text[wordStart - 1]) ||
                                text[wordStart - 1] == L'_'))
      --wordStart;
    at = wordStart;
  }
  return false;
}

}  // namespace

// Whether the word is a name of three parts or more joined by '_', each of capitals or digits,
// small letters or digits, or capitals before small letters ("sk_X509_EXTENSION_value",
// "X509_REVOKED_add1_ext_i2d", "Package_for_KB2789645"): a random string's parts change case
// anywhere.
bool IsSnakeName(const wchar_t* word, size_t length) {
  size_t parts = 0;
  for (size_t at = 0; at <= length;) {
    size_t end = at;
    while (end < length && (IsUpper(word[end]) || IsDigit(word[end]))) ++end;
    while (end < length && (IsLower(word[end]) || IsDigit(word[end]))) ++end;
    if (end == at || (end < length && word[end] != L'_')) return false;
    ++parts;
    at = end + 1;
  }
  return parts >= 3;
}

// Whether the word is a Swift symbol as a crash report gives it: "s", then names each after its
// length ("s7Example10TokenStoreC9readTokenSSyKF": "Example", "TokenStore", ...), two at least.
bool IsSwiftSymbol(const wchar_t* word, size_t length) {
  if (length < 4 || word[0] != L's') return false;
  size_t names = 0;
  size_t at = 1;
  while (at < length && IsDigit(word[at])) {
    size_t size = 0;
    while (at < length && IsDigit(word[at]) && size < length) size = size * 10 + (word[at++] - L'0');
    if (size == 0 || at + size > length) break;
    at += size;
    ++names;
    if (at + 1 < length && IsUpper(word[at]) && IsDigit(word[at + 1])) ++at;  // a kind ("C", "V")
  }
  return names >= 2;
}

bool LooksRandom(const wchar_t* word, size_t length) {
  if (length < kShortestBase32Word) return false;
  // A random word of either kind holds a capital, and so does every part of it judged alone. One
  // with a small letter is as long as a random word of both cases, or none: the parts of so short
  // a word that are judged alone are shorter than any random word.
  bool upper = false;
  bool lower = false;
  for (size_t i = 0; i < length; ++i) {
    upper = upper || IsUpper(word[i]);
    lower = lower || IsLower(word[i]);
  }
  if (!upper || (lower && length < kShortestWord) || IsSnakeName(word, length) ||
      IsSwiftSymbol(word, length) || IsJoinedName(word, length) || RepeatsAPiece(word, length))
    return false;
  // A date or a number after the last '-' ("REC-xml-c14n-20010315") ends a name the same way;
  // a UUID's last group is judged with the rest.
  size_t number = length;
  while (number > 0 && IsDigit(word[number - 1])) --number;
  const bool uuid = length == 36 && word[8] == L'-' && word[13] == L'-' && word[18] == L'-' &&
                    word[23] == L'-';
  if (length - number >= kNumberPart && number > 1 && word[number - 1] == L'-' && !uuid)
    return LooksRandom(word, number - 1);
  if (HasNumberPart(word, length)) {
    // The runs of parts between the numbers, each judged alone: one that looks random makes the
    // word.
    size_t piece = 0;
    for (size_t part = 0; part <= length;) {
      size_t partEnd = part;
      while (partEnd < length && word[partEnd] != L'_') ++partEnd;
      const bool number = partEnd - part >= kNumberPart &&
                          std::all_of(word + part, word + partEnd, IsDigit);
      if (number || partEnd == length) {
        const size_t pieceEnd = number ? (part > piece ? part - 1 : piece) : length;
        if (pieceEnd > piece && LooksRandom(word + piece, pieceEnd - piece)) return true;
        piece = partEnd + 1;
      }
      part = partEnd + 1;
    }
    return false;
  }
  bool digit = false;
  bool base32 = true;
  for (size_t i = 0; i < length; ++i) {
    const wchar_t c = word[i];
    if (!IsWordCharacter(c)) return false;
    digit = digit || IsDigit(c);
    base32 = base32 && IsBase32Character(c);
  }
  // Capitals and digits of hexadecimal alone are a number (a certificate's serial, a hash): a
  // base32 secret's letters run past F.
  if (base32 && std::all_of(word, word + length, IsHexCapital)) return false;
  if (base32) {
    return !ReadsAsWords(word, length) &&
           Entropy(word, length) >= RandomEntropy<32>(length) - kEntropyMargin;
  }
  if (length < kShortestWord || !upper || !lower) return false;
  const WordRuns runs = CountWordRuns(word, length);
  const double most = digit ? kMostWordRunLetters : kMostWordRunLettersWithoutDigits;
  if (runs.inWords > most * runs.letters) return false;
  return Entropy(word, length) >= RandomEntropy<64>(length) - kEntropyMargin;
}

namespace {

// Where the walk of MaskRandomWords, at `at` (a word's first character or none of a word's) and
// in no path from the root and no web address, next has anything to do: a word that may look
// random (as long as the shortest, a capital in it), a path from the root ('/' or "~/" after
// what ends one, as the walk reads them), a web address's "://". What stands before changes
// nothing the walk keeps. The characters are passed without a branch each, and, where the
// processor compares 16 at once, a block of 16 in which none of these can stand at one look.
size_t NextPlainStop(const std::wstring& text, size_t at) {
  const wchar_t* const characters = text.data();
  const size_t size = text.size();
  size_t run = 0;        // the characters of a word up to `at`, its own included
  unsigned capital = 0;  // whether they hold a capital
  // Whether the walk stops at the character at `at`, or where its word begins.
  const auto stops = [&](size_t& at) {
    const auto c = static_cast<unsigned long>(characters[at]);
    const unsigned kind = c < kPlainKinds.size() ? kPlainKinds[c] : 0;
    const unsigned word = kind & kWordKind;
    run = (run + 1) & (0 - static_cast<size_t>(word));
    capital = (capital | kind) & kCapitalKind & (0u - word);
    if (((capital != 0) & (run >= kShortestBase32Word)) | ((kind & kStopKind) != 0)) {
      if (run >= kShortestBase32Word && capital != 0) {
        at = at + 1 - run;
        return true;
      }
      if (c == L'/' ? run == 1 && (at == 0 || EndsRootedPath(characters[at - 1]))
                    : at + 1 < size && characters[at + 1] == L'/')
        return true;
    }
    return false;
  };
#if DIAGNOSE_MASK_BLOCKS
  using namespace masking::blocks;
  unsigned previousWords = 0;  // the word characters of the block before, as bits
  for (; at + kShortestBase32Word < size; at += 16) {
    const __m128i bytes = Bytes(characters + at);
    const __m128i slashes = Of(bytes, '/');
    const unsigned words =
        Bits(Either(Either(In(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), 'a', 'z'), In(bytes, '0', '9')),
                    Either(Either(slashes, Of(bytes, '+')), Either(Of(bytes, '-'), Of(bytes, '_')))));
    const unsigned slash = Bits(slashes);
    const unsigned beforeSlash = Bits(Either(Of(bytes, ':'), Of(bytes, '~')));
    // Bit p: the 16 characters to p, the block's and those of the one before, are a word's.
    unsigned runs = words << 16 | previousWords;
    runs &= runs << 1;
    runs &= runs << 2;
    runs &= runs << 4;
    runs &= runs << 8;
    const unsigned wordStartSlashes = slash & ~(words << 1 | previousWords >> 15);
    const unsigned slashAfter = slash >> 1 | (characters[at + 16] == L'/' ? 0x8000u : 0u);
    const unsigned capitals = Bits(In(bytes, 'A', 'Z'));
    // A word of 16 that ends in the block holds no capital where neither the block nor the word
    // before it does.
    const bool longWord = (runs >> 16) != 0 && (capitals != 0 || capital != 0);
    if (longWord || (wordStartSlashes | (beforeSlash & slashAfter)) != 0) {
      for (const size_t end = at + 16; at < end; ++at) {
        if (stops(at)) return at;
      }
      at -= 16;
    } else if (words == 0xFFFFu) {
      run += 16;
    } else {
      const unsigned highestOther = 31u - static_cast<unsigned>(__builtin_clz(~words & 0xFFFFu));
      run = 15 - highestOther;
      capital = (capitals >> highestOther >> 1) != 0 ? kCapitalKind : 0;
    }
    previousWords = words;
  }
#endif
  for (; at < size; ++at) {
    if (stops(at)) return at;
  }
  return at;
}

}  // namespace

namespace {

// The text with every word that looks random masked, in `result`: false, `result` left empty,
// where no word is.
bool MaskedRandomWords(const std::wstring& text, const std::vector<std::pair<size_t, size_t>>& kept,
                       std::wstring& result) {
  size_t keep = 0;  // the first range kept that may hold a word from here on
  bool masked = false;
  size_t copied = 0;
  const auto mask = [&](size_t start, size_t end) {
    if (!masked) result.reserve(text.size());
    masked = true;
    result.append(text, copied, start - copied);
    result += L"***";
    copied = end;
  };
  size_t at = 0;
  bool rooted = false;  // the run of characters without a blank at `at` is a path from the root
  // Where a web address stands: its path names what it reaches and its query's values are a
  // request's words and identifiers ("files/1HXhsMw-...?q=...", a referrer's "ei=", "usg="); a
  // parameter named as a secret ("sig=", "X-Amz-Signature=", "token=") is still judged.
  bool address = false;
  bool query = false;
  bool secretParameter = false;
  bool search = false;
  size_t parameter = 0;
  while (at < text.size()) {
    if (!rooted && !address) {
      at = NextPlainStop(text, at);
      if (at == text.size()) break;
    }
    if (!IsWordCharacter(text[at])) {
      const wchar_t c = text[at];
      if (EndsRootedPath(c)) rooted = false;
      // A path from the home folder ("~/.config/JetBrains/PyCharmCE2024.1") is one from the root.
      if (c == L'~' && at + 1 < text.size() && text[at + 1] == L'/' &&
          (at == 0 || EndsRootedPath(text[at - 1])))
        rooted = true;
      if (EndsWebAddress(c)) {
        address = false;
      } else if (c == L':' && text.compare(at, 3, L"://") == 0 &&
                 ((at >= 4 && text.compare(at - 4, 4, L"http") == 0) ||
                  (at >= 5 && text.compare(at - 5, 5, L"https") == 0) ||
                  (at >= 3 && text.compare(at - 3, 3, L"ftp") == 0))) {
        address = true;
        query = false;
        search = false;
        secretParameter = false;
      } else if (address && (c == L'?' || c == L'&' || c == L';')) {
        query = query || c == L'?';
        parameter = at + 1;
        secretParameter = false;
      } else if (address && query && c == L'=' && parameter < at) {
        // A search's address ("?q=...") tracks a search by its signature ("sig2="), no secret.
        search = search || (at - parameter == 1 && text[parameter] == L'q');
        secretParameter = masking::SecretWordIn(text, parameter, at) != std::wstring::npos &&
                          !(search && masking::SignatureWordsOnly(text, parameter, at));
      }
      ++at;
      continue;
    }
    size_t start = at;
    if (start == 0 || EndsRootedPath(text[start - 1]))
      rooted = text[start] == L'/';
    while (at < text.size() && IsWordCharacter(text[at])) ++at;
    // A word shorter than any random one, and every part of it, is passed at one look.
    if (at - start < kShortestBase32Word || !HoldsCapital(text.data() + start, at - start))
      continue;
    while (keep < kept.size() && kept[keep].second <= start) ++keep;
    if (keep < kept.size() && kept[keep].first <= start) continue;
    if (address && (!query || !secretParameter)) continue;
    // A terminal's colour ("\x1b[39;1mNSCollectionViewSpec"): its digits and "m" are no part
    // of the word after them, also where a record shows its ESC escaped ("\x1b[32m", "\033[",
    // "\u001b[", "\e[", "^[[").
    if (start > 0 && IsOneOf(text[start - 1], L"[;")) {
      size_t digits = start;
      while (digits < at && IsDigit(text[digits])) ++digits;
      size_t open = start - 1;
      while (open > 0 && start - open < 12 && text[open] != L'[') --open;
      bool escape = false;
      if (text[open] == L'[') {
        for (const wchar_t* written : {L"\\x1b", L"\\x1B", L"\\033", L"\\u001b", L"\\u001B", L"\\e", L"\\E", L"^["})
          escape = escape || (open >= std::wcslen(written) &&
                              text.compare(open - std::wcslen(written), std::wcslen(written), written) == 0);
        escape = escape || (open > 0 && text[open - 1] == L'\x1b');
      }
      if (digits > start && digits + 1 < at && text[digits] == L'm' && escape) start = digits + 1;
    }
    // A package's build after its version ("pandoc-2.6-KJOG5Az39JY3gSdTOt6p98"), and the value
    // of a key or a label that names an identifier.
    if (start >= 2 && text[start - 1] == L'.' && IsDigit(text[start - 2]) && IsDigit(text[start])) {
      size_t digits = start;
      while (digits < at && IsDigit(text[digits])) ++digits;
      if (digits < at && text[digits] == L'-') continue;
    }
    // A path's components are judged each alone: a UUID's folder, a temporary folder or a
    // team's identifier among words is no random string, while a token as a component is one.
    // A word that goes on a path from the root after a '.' ("/private/tmp/com.apple.launchd.
    // Xa7bC9dEfG/Listeners") is the rest of a component, judged as one.
    const bool pathRest = rooted && start > 0 && text[start - 1] == L'.' &&
                          std::find(text.begin() + start, text.begin() + at, L'/') != text.begin() + at;
    // A base64 word padded to its length by '=' is one string, whatever its '/' part: a key
    // written so is masked whole, not only to its last '/'.
    size_t padding = at;
    while (padding < text.size() && padding - at < 2 && text[padding] == L'=') ++padding;
    const bool padded = padding > at && (padding - start) % 4 == 0 && at - start >= 16 &&
                        (padding == text.size() || !IsWordCharacter(text[padding]));
    if (!padded && (pathRest || IsPath(text.data() + start, at - start))) {
      for (size_t component = start; component < at;) {
        size_t end = component;
        while (end < at && text[end] != L'/') ++end;
        if (LooksRandom(text.data() + component, end - component) && !NamesBundle(text, component, end) &&
            !(end == at && NamesFile(text, end)))
          mask(component, end);
        component = end + 1;
      }
      continue;
    }
    if (!LooksRandom(text.data() + start, at - start) || AfterFrameAddress(text, start) ||
        NamesBundle(text, start, at) ||
        (at - start <= kLongestIdentifier && AfterIdentifierKey(text, start)))
      continue;
    // Padding ends a base64 token: "=" or "==" with no word glued after it.
    size_t end = at;
    while (end < text.size() && end - at < 2 && text[end] == L'=') ++end;
    if (end < text.size() && IsWordCharacter(text[end])) end = at;
    mask(start, end);
    at = end;
  }
  if (!masked) return false;
  result.append(text, copied, std::wstring::npos);
  return true;
}

}  // namespace

std::wstring MaskRandomWords(const std::wstring& text) { return MaskRandomWords(text, {}); }

std::wstring MaskRandomWords(const std::wstring& text,
                             const std::vector<std::pair<size_t, size_t>>& kept) {
  std::wstring result;
  return MaskedRandomWords(text, kept, result) ? result : text;
}

std::wstring MaskRandomWords(std::wstring&& text, const std::vector<std::pair<size_t, size_t>>& kept) {
  std::wstring result;
  return MaskedRandomWords(text, kept, result) ? result : std::move(text);
}
