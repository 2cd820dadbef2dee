// peluxdiagnose's mask: what a credential looks like in a text the support log takes, written
// as "***". Each reader of a kind of text finds its ranges in the text as it stands
// (DiagnoseMaskReaders.h); what looks random is judged last.
#include "DiagnoseMask.h"

#include "DiagnoseMaskFind.h"
#include "DiagnoseMaskGate.h"
#include "DiagnoseMaskRandom.h"
#include "DiagnoseMaskReaders.h"
#include "DiagnoseMaskShape.h"
#include "DiagnoseMaskTables.h"
#include "DiagnoseMaskWork.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace masking;

// The fingerprint of a public key after its type ("ssh2: ED25519 SHA256:..."): a digest of what
// is public, kept however random it looks.
void KeepFingerprints(const std::wstring& text, Masked& masked) {
  // "SHA256:", "MD5:" in either case: only where "sh" or "md" begins is a digest looked for.
  const auto digest = [](const wchar_t* p) {
    return (IsFoldedLetter(p[0], L's') & IsFoldedLetter(p[1], L'h')) |
           (IsFoldedLetter(p[0], L'm') & IsFoldedLetter(p[1], L'd'));
  };
  auto places = MaybePlacesOf<1>(text, digest);
  for (size_t at = places.From(0); at != npos; at = places.From(at + 1)) {
    const size_t end = PublicFingerprintEnd(text, at);
    masked.Keep(at, end);
    at = std::max(at, end);
  }
}

// A public key of ssh's line ("ssh-ed25519 AAAAC3Nza... ann@mac"), a package's integrity hash
// ("sha512-Pz9X...=="), and the body of a PGP public key block, a certificate or a public key
// to its END line: public, kept however random they look. The END line found serves every
// block that begins before it, so that a text of many blocks never ended is looked through once.
void KeepPublicKeys(const std::wstring& text, Masked& masked) {
  // One pass finds where a block's "-----BEGIN " and where a key's type may begin: every type
  // below begins with 's' or 'e' and has a '-' a few characters on. The blocks are read as they
  // are found, the types' places after them.
  const auto maybe = [](const wchar_t* p) {
    return ((p[0] == L'-') & (p[5] == L'B')) |
           (((p[0] == L's') | (p[0] == L'e')) &
            ((p[2] == L'-') | (p[3] == L'-') | (p[5] == L'-') | (p[6] == L'-')));
  };
  std::vector<size_t> types;
  size_t blockEnd = 0;
  bool endSought = false;
  bool blocksRead = false;  // a block cut before its END is the last one read
  static const FixedText kEnd(L"-----END ");
  auto places = MaybePlacesOf<6>(text, maybe);
  for (size_t at = places.From(0); at != npos; at = places.From(at + 1)) {
    if (text[at] == L's' || text[at] == L'e') {
      types.push_back(at);
      continue;
    }
    if (blocksRead || text.compare(at, 11, L"-----BEGIN ") != 0) continue;
    const wchar_t* kept = nullptr;
    for (const wchar_t* label : {L"PGP PUBLIC KEY BLOCK-----", L"PGP SIGNATURE-----", L"CERTIFICATE-----",
                                 L"PUBLIC KEY-----", L"X509 CRL-----", L"CERTIFICATE REQUEST-----"}) {
      if (text.compare(at + 11, std::wcslen(label), label) == 0) kept = label;
    }
    if (kept == nullptr) continue;
    if (!endSought || (blockEnd != npos && blockEnd < at)) {
      blockEnd = kEnd.In(text, at);
      endSought = true;
    }
    if (blockEnd == npos) {
      // A block cut before its END (a cap on what is recorded): its lines of base64 after the
      // BEGIN line, its armour's headers among them ("Version: ..."), to the first that is none.
      size_t line = LineEnd(text, at);
      const size_t body = line;
      while (line < text.size()) {
        size_t next = line;
        while (next < text.size() && IsLineEnd(text[next])) ++next;
        const size_t nextEnd = LineEnd(text, next);
        const bool base64 = nextEnd > next && nextEnd - next <= 80 &&
                            std::all_of(text.begin() + next, text.begin() + nextEnd, [](wchar_t c) {
                              return IsAsciiAlphaNumeric(c) || IsOneOf(c, L"+/=");
                            });
        if (!base64) break;
        line = nextEnd;
      }
      masked.Keep(body, line);
      blocksRead = true;
      continue;
    }
    // The block's own END line ends it; another's leaves it unkept. Its body begins after its
    // label, at a line end or at "\n" in a string that holds the block (a JSON member's).
    if (text.compare(blockEnd + 9, std::wcslen(kept), kept) == 0)
      masked.Keep(at + 11 + std::wcslen(kept), blockEnd);
  }
  size_t next = 0;  // the first place a type is looked for at
  for (const size_t at : types) {
    if (at < next) continue;
    if ((text[at] != L's' && text[at] != L'e') || at + 1 >= text.size() ||
        !IsOneOf(text[at + 1], L"sckh") || (at > 0 && IsKeyCharacter(text[at - 1])))
      continue;
    size_t body = npos;
    if (text.compare(at, 4, L"ssh-") == 0 || text.compare(at, 11, L"ecdsa-sha2-") == 0 ||
        text.compare(at, 7, L"sk-ssh-") == 0) {
      size_t type = at;
      while (type < text.size() && (IsKeyCharacter(text[type]) || text[type] == L'@')) ++type;
      if (type < text.size() && text[type] == L' ' && text.compare(type + 1, 4, L"AAAA") == 0)
        body = type + 1;
    } else if (text.compare(at, 4, L"sha2") == 0 || text.compare(at, 4, L"sha3") == 0 ||
               text.compare(at, 4, L"sha5") == 0) {
      for (const wchar_t* digest : {L"sha256-", L"sha384-", L"sha512-"}) {
        if (text.compare(at, 7, digest) == 0) body = at + 7;
      }
    }
    if (body == npos) continue;
    // A hashed host of known_hosts before the key ("|1|<salt>|<hash> ssh-rsa AAAA..."): a
    // digest of a host's name, no secret.
    {
      size_t line = at;
      while (line > 0 && at - line < 256 && !IsLineEnd(text[line - 1])) --line;
      if (text.compare(line, 3, L"|1|") == 0) masked.Keep(line, at);
    }
    size_t end = body;
    while (end < text.size() && (IsAsciiAlphaNumeric(text[end]) || IsOneOf(text[end], L"+/="))) ++end;
    if (end - body >= 40) masked.Keep(at, end);
    next = std::max(at, end) + 1;
  }
}

// An age recipient ("age1ql3z7hjy54pw3hyww5ayyfg7zqgvc7w3j2elw8zmrj2kg5sfn9aqmcac8p"), a public
// key in Bech32, and the public parts of a JSON web key ("n": its modulus, "e": its exponent):
// meant to be read, however random they look.
void KeepPublicKeyWords(const std::wstring& text, Masked& masked) {
  // One pass finds both: the recipients are kept as they are found, the members' places are
  // taken for after them, "n"'s before "e"'s.
  std::vector<size_t> members[2];
  const auto maybe = [](const wchar_t* p) {
    return ((p[0] == L'a') & (p[1] == L'g') & (p[2] == L'e') & (p[3] == L'1')) |
           ((p[0] == L'"') & (p[2] == L'"') & (p[3] == L':'));
  };
  auto places = MaybePlacesOf<3>(text, maybe);
  for (size_t at = places.From(0); at != npos; at = places.From(at + 1)) {
    if (text.compare(at, 4, L"\"n\":") == 0) members[0].push_back(at);
    if (text.compare(at, 4, L"\"e\":") == 0) members[1].push_back(at);
    if (text.compare(at, 4, L"age1") != 0 || (at > 0 && IsKeyCharacter(text[at - 1]))) continue;
    size_t end = at + 4;
    while (end < text.size() && (IsLower(text[end]) || IsDigit(text[end]))) ++end;
    if (end - at >= 50) masked.Keep(at, end);
  }
  for (const std::vector<size_t>& places : members) {
    for (const size_t at : places) {
      size_t value = at + 4;
      while (value < text.size() && IsBlank(text[value])) ++value;
      if (value >= text.size() || text[value] != L'"') continue;
      const size_t close = ClosingQuote(text, value + 1, L'"');
      masked.Keep(value + 1, close);
    }
  }
}

// Where the value that begins at `at` ends: an object or a list to its closing bracket on its
// line (which ends at `lineEnd`), a quoted text to its quote, else the word to a blank, a
// separator of values or parameters, a quote or a tag.
size_t ValueEnd(const std::wstring& text, size_t at, size_t lineEnd) {
  if (at < lineEnd && (text[at] == L'{' || text[at] == L'[')) {
    size_t depth = 0;
    for (size_t p = at; p < lineEnd; ++p) {
      if (IsQuote(text[p])) {
        p = std::min(ClosingQuote(text, p + 1, text[p], lineEnd), lineEnd - 1);
      } else if (text[p] == L'{' || text[p] == L'[') {
        ++depth;
      } else if ((text[p] == L'}' || text[p] == L']') && --depth == 0) {
        return p + 1;
      }
    }
    return lineEnd;
  }
  if (at < lineEnd && IsQuote(text[at])) return std::min(ClosingQuote(text, at + 1, text[at], lineEnd) + 1, lineEnd);
  size_t end = at;
  while (end < lineEnd && !IsSpace(text[end]) && !IsOneOf(text[end], L",;&\"'<")) ++end;
  return end;
}

// The value of a key that names what a program is made of or a digest of it ("instructionByteStream"
// of a crash report, "checksum", "integrity", an XML signature's "DigestValue" and
// "SignatureValue"): code bytes, digests and signatures are public, however random they look; an
// object's or a list's strings each. A key that also names a secret is judged by
// its secret word, and a secret's key among the strings has its value masked all the same.
void KeepPublicContent(const std::wstring& text, Masked& masked) {
  static const wchar_t* const kContentWords[] = {L"instruction", L"opcode", L"bytecode",
                                                 L"checksum", L"integrity", L"digest",
                                                 L"signature", L"id", L"cursor", L"certificate"};
  size_t lineEnd = 0;     // of the line of the last key found, looked for once a line
  size_t endTag = 0;      // the next "</" from the last element's text, looked for once an end
  bool endSought = false;
  // The words' first two letters, taken once: a word that begins otherwise is passed at one look.
  static const std::array<bool, 0x80 * 0x80> initials = [] {
    std::array<bool, 0x80 * 0x80> table{};
    for (const wchar_t* word : kContentWords)
      table[(static_cast<size_t>(word[0]) & 0x7f) << 7 | (static_cast<size_t>(word[1]) & 0x7f)] = true;
    return table;
  }();
  // ... and their first letters in either case, which most letters of a key are not.
  static const std::array<bool, 0x80> firsts = [] {
    std::array<bool, 0x80> table{};
    for (const wchar_t* word : kContentWords) {
      table[static_cast<size_t>(word[0])] = true;
      table[static_cast<size_t>(word[0] - L'a' + L'A')] = true;
    }
    return table;
  }();
  // Whether a word may begin at `at` (at + 1 < text.size()).
  const auto begins = [&](size_t at) {
    const wchar_t c = text[at];
    return c >= 0 && c < 0x80 && firsts[static_cast<size_t>(c)] && IsAsciiAlphaNumeric(text[at + 1]) &&
           initials[static_cast<size_t>(Folded(c)) << 7 | static_cast<size_t>(Folded(text[at + 1]))] &&
           !(at > 0 && IsAsciiAlphaNumeric(text[at - 1]) && !BeginsWord(text, at));
  };
  // What is kept from a word that may begin at `at`; returns the place the walk goes on after,
  // past the key or the value kept.
  const auto look = [&](size_t at) {
    const wchar_t* found = nullptr;
    const wchar_t first = Folded(text[at]);
    const wchar_t second = Folded(text[at + 1]);
    for (const wchar_t* word : kContentWords) {
      if (word[0] == first && word[1] == second && MatchesAt(text, at, word)) found = word;
    }
    if (found == nullptr) return at;
    size_t keyStart = at;
    while (keyStart > 0 && IsKeyCharacter(text[keyStart - 1])) --keyStart;
    size_t keyEnd = at;
    while (keyEnd < text.size() && IsKeyCharacter(text[keyEnd])) ++keyEnd;
    // An element's name, its namespace's prefix before it or not ("<ds:DigestValue>"): its text
    // to its end tag. A signature's element holds what was signed with, made to be read, as
    // does a digest's.
    size_t tag = keyStart;
    if (tag > 0 && text[tag - 1] == L':') {
      --tag;
      while (tag > 0 && IsKeyCharacter(text[tag - 1])) --tag;
    }
    if (tag > 0 && text[tag - 1] == L'<') {
      const bool secret = SecretWordIn(text, keyStart, keyEnd) != npos;
      size_t content = keyEnd;
      while (content < text.size() && content - keyEnd < 512 && text[content] != L'>' &&
             text[content] != L'<')
        ++content;
      if ((secret && !SignatureWordsOnly(text, keyStart, keyEnd)) || content >= text.size() ||
          text[content] != L'>' || text[content - 1] == L'/')
        return keyEnd;
      ++content;
      if (!endSought || (endTag != npos && endTag < content)) {
        endTag = text.find(L"</", content);
        endSought = true;
      }
      const size_t close = endTag == npos ? text.size() : endTag;
      masked.Keep(content, close);
      return std::max(at, close);
    }
    // An identifier's value ("uc?id=...", "fileId: ...") names what it is about, a cursor's
    // where a listing goes on ("cursor=eyJ0cy..."); "id" counts only as the key's last word.
    if (SecretWordIn(text, keyStart, keyEnd) != npos || MatchesAt(text, at, L"signature") ||
        (found[0] == L'i' && found[1] == L'd' && at + 2 != keyEnd))
      return keyEnd;
    size_t sign = keyEnd;
    if (sign < text.size() && IsQuote(text[sign])) ++sign;
    while (sign < text.size() && IsBlank(text[sign])) ++sign;
    if (sign >= text.size() || !IsOneOf(text[sign], L":=")) return keyEnd;
    size_t value = sign + 1;
    if (value < text.size() && text[value] == L'>') ++value;  // "=>"
    while (value < text.size() && IsBlank(text[value])) ++value;
    // ioreg writes a string of data in angle brackets ("board-id" = <"Mac-C86DACDC1CB83550">).
    if (value + 1 < text.size() && text[value] == L'<' && IsQuote(text[value + 1])) ++value;
    if (value >= lineEnd) lineEnd = LineEnd(text, value);
    const size_t end = ValueEnd(text, value, lineEnd);
    if (value < end && (text[value] == L'{' || text[value] == L'[')) {
      // An object's strings each, so that a secret's key among them still has its value masked.
      for (size_t p = value; p < end; ++p) {
        if (!IsQuote(text[p])) continue;
        const size_t close = std::min(ClosingQuote(text, p + 1, text[p], end), end);
        masked.Keep(p + 1, close);
        p = close;
      }
    } else {
      masked.Keep(value, end);
    }
    return std::max(at, end);
  };
  // A word is kept from only in a key an element's tag names ("<DigestValue>", "<ds:DigestValue>")
  // or one a ':' or '=' follows, a quote and blanks between: those keys are walked through in the
  // text's order, as a walk over every place would, the places between them passed.
  size_t next = 0;  // the first place the walk has not passed
  const auto walk = [&](size_t start, size_t end) {
    size_t at = std::max(next, start);
    for (; at < end && at + 1 < text.size(); ++at) {
      if (begins(at)) at = look(at);
    }
    next = std::max(next, at);
  };
  const auto sign = [](const wchar_t* p) { return (p[0] == L':') | (p[0] == L'=') | (p[0] == L'<'); };
  auto places = MaybePlacesOf<0>(text, sign);
  for (size_t at = places.From(0); at != npos; at = places.From(at + 1)) {
    size_t before = at;  // the key that ends at the sign
    if (text[at] == L':' || text[at] == L'=') {
      while (before > 0 && IsKeyCharacter(text[before - 1])) --before;
      size_t keyEnd = at;
      while (keyEnd > 0 && IsBlank(text[keyEnd - 1])) --keyEnd;
      if (keyEnd > 0 && IsQuote(text[keyEnd - 1])) --keyEnd;
      size_t keyStart = keyEnd == at ? before : keyEnd;
      while (keyStart > 0 && IsKeyCharacter(text[keyStart - 1])) --keyStart;
      walk(keyStart, keyEnd);
    }
    if (text[at] == L'<' || (text[at] == L':' && before > 0 && text[before - 1] == L'<')) {
      size_t keyEnd = at + 1;
      while (keyEnd < text.size() && IsKeyCharacter(text[keyEnd])) ++keyEnd;
      walk(at + 1, keyEnd);
    }
  }
}

// Keeps the text after each `opening` to its closing "'", a line's end or, where `blankEnds`, a
// blank: `most` characters at most.
void KeepQuotedAfter(const std::wstring& text, const wchar_t* opening, size_t most, bool blankEnds,
                     Masked& masked) {
  const FixedText sought(opening);
  const size_t length = sought.size();
  for (size_t at = sought.In(text); at != npos; at = sought.In(text, at + 1)) {
    size_t end = at + length;
    while (end < text.size() && end - at < most && text[end] != L'\'' && !IsLineEnd(text[end]) &&
           !(blankEnds && IsSpace(text[end])))
      ++end;
    masked.Keep(at + length, end);
    at = end - 1;
  }
}

// The unified log's own hiding of a value, a salted hash of it ("<mask.hash: 'Hk3s...Zg=='>"):
// already masked, kept as the log gives it. The name of a certificate the kernel loads, its
// key's digest in it ("Loaded X.509 cert 'Build time autogenerated kernel key: 4a1b...'"): a
// certificate is public.
void KeepLogRedactions(const std::wstring& text, Masked& masked) {
  KeepQuotedAfter(text, L"<mask.hash: '", 128, true, masked);
  KeepQuotedAfter(text, L"Loaded X.509 cert '", 256, false, masked);
}

// A property list's data ("<data>AAlDYW1w...</data>", a Wi-Fi scan's record, a network's name):
// bytes a tool wrote, read as they stand; one under a key naming a secret is masked by the key's
// rule all the same. The end tag found serves every data element before it.
void KeepPropertyListData(const std::wstring& text, Masked& masked) {
  size_t close = 0;
  static const FixedText kOpen(L"<data>");
  static const FixedText kClose(L"</data>");
  for (size_t at = kOpen.In(text); at != npos; at = kOpen.In(text, at + 6)) {
    if (close != npos && close < at + 6) close = kClose.In(text, at + 6);
    if (close == npos) break;
    masked.Keep(at + 6, close);
  }
}

// The data of a DNS record that publishes a key, a signature or a digest of one ("example.com.
// 3600 IN DNSKEY 257 3 13 mdss...", dig +dnssec's RRSIG, DS, TLSA, SSHFP): published for anyone
// to read, however random it looks. Its data runs to the line's end: a zone file's record
// written over lines in brackets is judged line by line.
void KeepDnsRecords(const std::wstring& text, Masked& masked) {
  static const wchar_t* const kTypes[] = {L"DNSKEY", L"CDNSKEY", L"RRSIG", L"DS", L"CDS", L"NSEC3",
                                          L"NSEC3PARAM", L"TLSA", L"SSHFP", L"SMIMEA", L"OPENPGPKEY",
                                          L"IPSECKEY", L"CERT", L"KEY", L"SIG"};
  for (size_t at = text.find(L"IN"); at != npos; at = text.find(L"IN", at + 2)) {
    if (at == 0 || !IsBlank(text[at - 1]) || at + 3 >= text.size() || !IsBlank(text[at + 2])) continue;
    size_t type = at + 3;
    while (type < text.size() && IsBlank(text[type])) ++type;
    size_t typeEnd = type;
    while (typeEnd < text.size() && (IsUpper(text[typeEnd]) || IsDigit(text[typeEnd]))) ++typeEnd;
    if (typeEnd >= text.size() || !IsBlank(text[typeEnd])) continue;
    bool published = false;
    for (const wchar_t* name : kTypes) published = published || WordIs(text, type, typeEnd, name);
    if (!published) continue;
    const size_t end = LineEnd(text, typeEnd);
    masked.Keep(typeEnd, end);
    at = end;
  }
}

// The words of a table, in small letters: a gated reader's triggers.
template <typename Row, typename Word>
std::vector<std::wstring> Lowered(const Table<Row>& table, Word word) {
  std::vector<std::wstring> words;
  for (const Row& row : table) {
    std::wstring lowered = word(row);
    for (wchar_t& c : lowered) c = Folded(c);
    words.push_back(lowered);
  }
  return words;
}

// The readers of single lines behind the gate, each with its triggers (DiagnoseMaskGate.h): a
// reader finds nothing on a line that holds none of them, so it reads only the lines that do. A
// reader of one line added to the mask stands here with the words and marks it begins from.
const std::vector<GatedReader>& GatedReaders() {
  static const std::vector<GatedReader> readers = [] {
    std::vector<std::wstring> makes = Lowered(kTokenMakes, [](const TokenMake& make) { return make.prefix; });
    makes.push_back(L":aa");  // a chat bot's token after its number
    return std::vector<GatedReader>{
        {MaskHeaders, {L"authorization:", L"cookie:"}},
        {MaskSchemeTokens, {L"bearer", L"basic"}},
        {MaskBareAddressPasswords, {L"@"}},
        {MaskPrefixedTokens, makes},
        {MaskWebhookAddresses, Lowered(kWebhookAddresses, [](const wchar_t* address) { return address; })},
        {KeepDnsRecords, {L"key", L"sig", L"ds", L"tlsa", L"sshfp", L"nsec3", L"cert", L"smimea"}},
    };
  }();
  return readers;
}

void ReadGatedLines(const std::wstring& text, Masked& masked) { ReadGated(text, GatedReaders(), masked); }

// The shapes a credential takes; each finds its ranges in the text as it stands.
void (*const kShapes[])(const std::wstring&, Masked&) = {
    MaskAddressPasswords,  ReadGatedLines,        MaskKeyedValues,      MaskElements,
    MaskPrivateKeys,       MaskCommandPasswords,  MaskWebTokens,
    MaskPromptAnswers,     MaskPrintedSecrets,    MaskPasswordFileLines, MaskSpacedKeys,
    MaskCallArguments,     MaskNamedValues,       MaskNamedYamlValues,  MaskSecretSections,   MaskArgumentArrays,
    MaskSecretBlocks,
    MaskUserPasswordPairs, KeepFingerprints,      KeepPublicKeys,       KeepPublicContent,
    KeepLogRedactions,     KeepPropertyListData,  KeepPublicKeyWords,
};

}  // namespace

namespace masking {
thread_local unsigned long long tWork = 0;
thread_local bool tEveryLine = false;
}  // namespace masking

unsigned long long MaskWork() { return masking::tWork; }

std::wstring MaskTextReadingEveryLine(const std::wstring& text) {
  struct EveryLine {
    EveryLine() { masking::tEveryLine = true; }
    ~EveryLine() { masking::tEveryLine = false; }
  } everyLine;
  return MaskText(text);
}

std::wstring MaskText(const std::wstring& given) {
  // One look over the text tells which of the passes below it needs: most texts hold no NUL
  // character and no stray byte, and are read as they stand. Sixteen characters a step, a loop
  // of a fixed count that the compiler writes as vector compares.
  const auto stray = [](wchar_t c) {
    return static_cast<uint32_t>(c) - static_cast<uint32_t>(kStrayByteBase + 0x80) <= 0x7f;
  };
  const wchar_t* const characters = given.data();
  unsigned nuls = 0, strays = 0;
  size_t at = 0;
  for (; at + 16 <= given.size(); at += 16) {
    for (size_t k = 0; k < 16; ++k) {
      nuls |= characters[at + k] == L'\0';
      strays |= stray(characters[at + k]);
    }
  }
  for (; at < given.size(); ++at) {
    nuls |= characters[at] == L'\0';
    strays |= stray(characters[at]);
  }
  // The log leaves NUL characters out: masked with them, "pass\0word=..." would be no key and
  // its value would reach the log as "password=...".
  std::wstring withoutNuls;
  if (nuls != 0) {
    withoutNuls = given;
    withoutNuls.erase(std::remove(withoutNuls.begin(), withoutNuls.end(), L'\0'), withoutNuls.end());
  }
  const std::wstring& text = nuls != 0 ? withoutNuls : given;
  // A byte that begins no UTF-8 character is read as the Latin-1 character it would be, so that
  // a key or a blank of that encoding ("contrase\xf1a=", "password\xa0=") reads as one, while
  // the text masked keeps the byte as it stands, to be written as a byte.
  std::wstring read;
  if (strays != 0) {
    read = text;
    for (wchar_t& c : read) {
      if (stray(c)) c = static_cast<wchar_t>(c - kStrayByteBase);
    }
  }
  Masked masked(text);
  // Lines are joined only where a "\\" stands before a line end: a text whose backslashes are
  // paths' and escapes' is read as it stands.
  bool continued = false;
  for (size_t at = text.find(L'\\'); at != npos && !continued; at = text.find(L'\\', at + 1))
    continued = at + 1 < text.size() && IsLineEnd(text[at + 1]);
  if (continued) {
    if (read.empty()) read = text;
    JoinContinuedLines(read, masked);
  }
  for (const auto shape : kShapes) {
    CountWork(text.size());
    const std::wstring& given = read.empty() ? text : read;
    const ValueLooksScope looks(given);
    shape(given, masked);
  }
  // What looks random is judged last, on what the shapes left: a token no key or form names,
  // while the "***" already written is no word to judge.
  std::vector<std::pair<size_t, size_t>> kept;
  std::wstring done = masked.Done(kept);
  CountWork(2 * done.size());
  return MaskRandomWords(std::move(done), kept);
}
