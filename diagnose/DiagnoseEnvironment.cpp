// peluxdiagnose's record of the environment: env's output cut into variables, each written on
// its own with its credentials masked.
#include "DiagnoseEnvironment.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cwctype>
#include <utility>
#include <vector>

#include "DiagnoseMask.h"
#include "DiagnoseMaskBlocks.h"
#include "StringUtils.h"

namespace {

const size_t npos = std::wstring::npos;
const wchar_t kMask[] = L"***";

// The log goes to support staff: variables that hold credentials are recorded by name only. A
// name says so by its words as a whole (split at '_' and where small letters meet a capital):
// a password's, a secret's, a token's, a key's, a credential's or an authentication's word
// ("DB_PWD", "GITHUB_TOKEN", "AWS_SECRET_ACCESS_KEY", "VAULT_SECRET_ID"), or a word ending in
// one of the longer of them ("DBPASSWORD", "NPMTOKEN"). The letters inside another word name
// nothing ("AUTHOR_NAME", "KEYCHAIN_PATH", "TOKENIZERS_PARALLELISM", "GIT_ASKPASS"), nor do the
// variables the system and the shells set for a folder, a socket or a program ("PWD",
// "OLDPWD", "SSH_AUTH_SOCK"), or a name whose last word says what the secret is about rather
// than the secret ("KEYCHAIN_PATH", "TOKEN_URL", "PASSWORD_STORE_DIR").
bool IsSecretName(const std::wstring& name) {
  std::vector<std::wstring> words;
  std::wstring word;
  for (size_t i = 0; i < name.size(); ++i) {
    const wchar_t c = name[i];
    const bool letter = std::iswalnum(c) != 0;
    if (!letter || (i > 0 && std::iswlower(name[i - 1]) && std::iswupper(c))) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    }
    if (letter) word += static_cast<wchar_t>(std::towupper(c));
  }
  if (!word.empty()) words.push_back(word);
  if (words.empty() || name == L"PWD" || name == L"OLDPWD") return false;
  const auto endsIn = [](const std::wstring& text, const wchar_t* end) {
    const std::wstring ending(end);
    return text.size() >= ending.size() &&
           text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
  };
  static const wchar_t* const kAbout[] = {L"PATH", L"DIR", L"FILE", L"SOCK", L"SOCKET", L"URL",
                                          L"URI", L"HOST", L"PORT", L"NAME", L"USER", L"TYPE",
                                          L"MODE", L"METHOD", L"ENDPOINT", L"TTL", L"TIMEOUT",
                                          L"PARALLELISM", L"HELPER", L"PROGRAM", L"COMMAND",
                                          L"PROMPT", L"STORE", L"AGENT", L"PID", L"LENGTH"};
  for (const wchar_t* about : kAbout) {
    if (words.back() == about) return false;
  }
  for (const std::wstring& part : words) {
    for (const wchar_t* secret : {L"PASS", L"PASSWORD", L"PASSWORDS", L"PASSWD", L"PWD", L"PW",
                                  L"PASSPHRASE", L"SECRET", L"SECRETS", L"TOKEN", L"TOKENS",
                                  L"KEY", L"KEYS", L"APIKEY", L"CRED", L"CREDS", L"CREDENTIAL",
                                  L"CREDENTIALS", L"AUTH", L"PSK"}) {
      if (part == secret) return true;
    }
    for (const wchar_t* ending : {L"PASSWORD", L"PASSWD", L"PASSPHRASE", L"SECRET", L"TOKEN",
                                  L"APIKEY", L"ACCESSKEY", L"SECRETKEY", L"PRIVATEKEY"}) {
      if (endsIn(part, ending)) return true;
    }
  }
  return false;
}

using Mask = std::wstring (*)(const std::wstring&);

// Where the value that the mask wrote as the "***" before masked[after] ends in `plain`, from
// `from` on: the first place from which `plain` reads as `masked` goes on after it (up to its next
// "***", at most 64 characters), or `from` for a "***" the mask wrote where nothing stood; the
// end of `plain` when nothing follows. Where no such place is found, the tail is taken to be
// what follows it.
size_t MaskedValueEnd(const std::wstring& plain, size_t from, const std::wstring& masked,
                      size_t after) {
  if (after == masked.size()) return plain.size();
  size_t window = std::min<size_t>(64, masked.size() - after);
  const size_t next = masked.find(kMask, after);
  if (next != npos) window = std::min(window, next - after);
  if (window == 0) return from;
  for (size_t end = from; end + window <= plain.size(); ++end) {
    if (plain[end] == masked[after] && plain.compare(end, window, masked, after, window) == 0)
      return end;
  }
  const size_t tail = masked.size() - after;
  return plain.size() >= from + tail ? plain.size() - tail : from;
}

// The text masked by `mask`, with its NUL characters kept. The mask judges the text without them
// (a UTF-16 text read as bytes has every key word split by NULs, "pass\0word" is to be read as
// "password"); the NULs are then put back where they stood among what the mask left: one inside
// a masked value goes with the value, every other stands between the characters it stood
// between, so that the record shows where a file was padded or cut.
std::wstring MaskedKeepingNuls(const std::wstring& text, Mask mask) {
  if (text.find(L'\0') == npos) return mask(text);
  // Each run of NULs: the index in the text without them before which it stood, and its length.
  std::vector<std::pair<size_t, size_t>> runs;
  std::wstring plain;
  plain.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    if (text[at] != L'\0') {
      plain += text[at++];
      continue;
    }
    const size_t end = std::min(text.find_first_not_of(L'\0', at), text.size());
    runs.emplace_back(plain.size(), end - at);
    at = end;
  }
  const std::wstring masked = mask(plain);
  std::wstring out;
  out.reserve(masked.size() + text.size() - plain.size());
  size_t run = 0;
  // Writes the runs that stood before plain[at]; those before it not yet written lay in a value.
  const auto putRuns = [&](size_t at) {
    for (; run < runs.size() && runs[run].first <= at; ++run) {
      if (runs[run].first == at) out.append(runs[run].second, L'\0');
    }
  };
  // The masked text is the plain one with some runs of it (maybe empty) written "***".
  size_t i = 0;
  for (size_t j = 0; j < masked.size();) {
    putRuns(i);
    if (masked.compare(j, 3, kMask) == 0 && plain.compare(i, 3, kMask) != 0) {
      out += kMask;
      j += 3;
      i = MaskedValueEnd(plain, i, masked, j);
      continue;
    }
    if (i < plain.size() && plain[i] == masked[j]) ++i;
    out += masked[j++];
  }
  putRuns(i);
  // Runs the walk lost track of (the masked text read otherwise than the plain one) still count.
  for (; run < runs.size(); ++run) out.append(runs[run].second, L'\0');
  return out;
}

// The length of the UTF-8 character at `at` (strict: no overlong form, no surrogate, nothing past
// U+10FFFF), or 0 when the byte there begins none.
size_t Utf8Length(const unsigned char* bytes, size_t size, size_t at) {
  const auto byte = [bytes](size_t i) { return bytes[i]; };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (size - at < length || byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

bool IsStrayByte(wchar_t c) { return c >= kStrayByteBase + 0x80 && c <= kStrayByteBase + 0xFF; }

// UTF-8 decoded character by character into `text` (DecodedBytes), which is written a run at a
// time from a small buffer: its room is taken once and never cleared first.
void DecodeInto(const char* bytes, size_t size, std::wstring& text) {
  text.clear();
  // A text is never longer than its bytes. Runs of ASCII, most of any text, go sixteen bytes a
  // step.
  text.reserve(size);
  const size_t kRun = 1024;
  wchar_t run[kRun + 16];
  size_t held = 0;
  const unsigned char* const in = reinterpret_cast<const unsigned char*>(bytes);
  for (size_t at = 0; at < size;) {
    if (held >= kRun) {
      text.append(run, held);
      held = 0;
    }
    if (at + 16 <= size) {
#if defined(DIAGNOSE_MASK_BLOCKS)
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
      if (_mm_movemask_epi8(block) == 0) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i low = _mm_unpacklo_epi8(block, zero);
        const __m128i high = _mm_unpackhi_epi8(block, zero);
        __m128i* const to = reinterpret_cast<__m128i*>(run + held);
        _mm_storeu_si128(to, _mm_unpacklo_epi16(low, zero));
        _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(low, zero));
        _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(high, zero));
        _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(high, zero));
        held += 16;
        at += 16;
        continue;
      }
#else
      unsigned high = 0;
      for (size_t k = 0; k < 16; ++k) high |= in[at + k];
      if ((high & 0x80) == 0) {
        for (size_t k = 0; k < 16; ++k) run[held + k] = static_cast<wchar_t>(in[at + k]);
        held += 16;
        at += 16;
        continue;
      }
#endif
    }
    const size_t length = Utf8Length(in, size, at);
    const unsigned char lead = in[at];
    if (length == 0) {
      run[held++] = static_cast<wchar_t>(kStrayByteBase + lead);
      ++at;
      continue;
    }
    char32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (size_t i = 1; i < length; ++i) c = c << 6 | (in[at + i] & 0x3F);
    run[held++] = static_cast<wchar_t>(c);
    at += length;
  }
  text.append(run, held);
}

}  // namespace

std::wstring DecodedBytes(const std::string& bytes) {
  std::wstring text;
  DecodeInto(bytes.data(), bytes.size(), text);
  return text;
}

namespace {

// Whether the record writes the character at `at` as \xHH or \uHHHH.
bool IsEscaped(const std::wstring& text, size_t at) {
  const wchar_t c = text[at];
  // Printable ASCII, most of any text, is written as it stands: asked of every character.
  if (c >= 0x20 && c < 0x7f) return false;
  if (c == L'\t' || c == L'\n') return false;
  if (c == L'\r') return at + 1 == text.size() || text[at + 1] != L'\n';
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || IsStrayByte(c) ||
         CStringUtils::EndsOrReordersLine(static_cast<char32_t>(c));
}

}  // namespace

bool NeedsRecordedEscape(const std::wstring& text) {
  // Sixteen characters a step while all are printable ASCII, tabs and line feeds, which are
  // never escaped: a loop of a fixed count that the compiler writes as vector compares.
  const wchar_t* const characters = text.data();
  size_t i = 0;
  for (; i + 16 <= text.size(); i += 16) {
    unsigned other = 0;
    for (size_t k = 0; k < 16; ++k) {
      const wchar_t c = characters[i + k];
      other |= !((static_cast<uint32_t>(c) - 0x20 < 0x5f) | (c == L'\t') | (c == L'\n'));
    }
    if (other == 0) continue;
    for (size_t k = 0; k < 16; ++k) {
      if (IsEscaped(text, i + k)) return true;
    }
  }
  for (; i < text.size(); ++i) {
    if (IsEscaped(text, i)) return true;
  }
  return false;
}

std::wstring NulRunText(unsigned long long count) {
  if (count == 0) return std::wstring();
  return count == 1 ? std::wstring(L"\\x00") : L"\\0{" + std::to_wstring(count) + L"}";
}

namespace {

// Whether the "\" at `at` would begin what reads as an escape where it stands: what is written
// after it begins "x", "u", "0" or "\" (as every escape of the next character does), or is not
// known, the text ending there (the next text may begin "x41").
bool BeginsEscape(const std::wstring& text, size_t at) {
  if (at + 1 == text.size()) return true;
  const wchar_t next = text[at + 1];
  return next == L'x' || next == L'u' || next == L'0' || next == L'\\' || next == L'\0' ||
         IsEscaped(text, at + 1);
}

// Where from `at` on the first character stands that EscapedWhole does not write as it stands: a
// "\" or one IsEscaped names; the text's size when none. Sixteen characters a step while all are
// printable ASCII but "\", tabs and line feeds.
size_t NextToEscape(const std::wstring& text, size_t at) {
  const wchar_t* const characters = text.data();
#if defined(DIAGNOSE_MASK_BLOCKS)
  // Only the characters of a step that are not plain are asked about.
  using namespace masking::blocks;
  for (; at + 16 <= text.size(); at += 16) {
    const __m128i bytes = Bytes(characters + at);
    const unsigned plain = (Bits(In(bytes, 0x20, 0x7e)) & ~Bits(Of(bytes, '\\'))) |
                           Bits(Either(Of(bytes, '\t'), Of(bytes, '\n')));
    for (unsigned other = ~plain & 0xFFFF; other != 0; other &= other - 1) {
      const size_t k = at + static_cast<size_t>(__builtin_ctz(other));
      if (characters[k] == L'\\' || IsEscaped(text, k)) return k;
    }
  }
#endif
  for (; at + 16 <= text.size(); at += 16) {
    unsigned other = 0;
    for (size_t k = 0; k < 16; ++k) {
      const wchar_t c = characters[at + k];
      const bool printable = (static_cast<uint32_t>(c) - 0x20 < 0x5f) & (c != L'\\');
      other |= !(printable | (c == L'\t') | (c == L'\n'));
    }
    if (other == 0) continue;
    for (size_t k = 0; k < 16; ++k) {
      if (characters[at + k] == L'\\' || IsEscaped(text, at + k)) return at + k;
    }
  }
  for (; at < text.size(); ++at) {
    if (characters[at] == L'\\' || IsEscaped(text, at)) return at;
  }
  return text.size();
}

// The character at `at`, one that is not written as it stands (NextToEscape), as the record
// writes it, through `out`, which appends what it is given or only counts it: "\" as "\\" where
// it would begin what reads as an escape (BeginsEscape), a run of NULs as NulRunText writes it,
// every other character IsEscaped names as \xHH (a byte: a control character of ASCII, a stray
// byte) or \uHHHH (a character beyond ASCII, a C1 control among them), so that read from left
// to right the record gives back the bytes read: "\\" a backslash, \xHH a byte, \uHHHH a
// character, \0{N} N NULs, any other "\" itself. Returns where the text goes on.
template <typename Out>
size_t WriteEscapeAt(const std::wstring& text, size_t at, Out& out) {
  static const wchar_t kHex[] = L"0123456789abcdef";
  const wchar_t c = text[at];
  if (c == L'\\') {
    out.Append(L"\\\\", BeginsEscape(text, at) ? 2 : 1);
  } else if (c == L'\0') {
    size_t end = at + 1;
    while (end < text.size() && text[end] == L'\0') ++end;
    const std::wstring run = NulRunText(end - at);
    out.Append(run.data(), run.size());
    return end;
  } else if (!IsEscaped(text, at)) {
    out.Append(&c, 1);
  } else if (c >= 0x80 && !IsStrayByte(c)) {
    const std::string escape = CStringUtils::UnicodeEscape(static_cast<char32_t>(c));
    const std::wstring wide(escape.begin(), escape.end());
    out.Append(wide.data(), wide.size());
  } else {
    const unsigned code = static_cast<unsigned>(IsStrayByte(c) ? c - kStrayByteBase : c);
    const wchar_t written[] = {L'\\', L'x', kHex[code >> 4], kHex[code & 0xF]};
    out.Append(written, 4);
  }
  return at + 1;
}

// The text escaped (WriteEscapeAt at every character not written as it stands, the runs between
// them as they stand); `first`: where the first such character stands (NextToEscape). The
// places to escape are found first, with the room the whole takes, and the text is then written
// into room of its length, its runs copied between those places: a text that grows past its
// room is copied whole, and room taken at a guess is either short or held unused.
std::wstring EscapedWhole(const std::wstring& text, size_t first) {
  struct Counted {
    size_t size = 0;
    void Append(const wchar_t*, size_t length) { size += length; }
  } counted;
  std::vector<size_t> places;
  size_t escaped = 0;  // the characters the escapes stand for
  for (size_t at = first; at < text.size();) {
    places.push_back(at);
    const size_t next = WriteEscapeAt(text, at, counted);
    escaped += next - at;
    at = NextToEscape(text, next);
  }
  struct Written {
    std::wstring out;
    void Append(const wchar_t* run, size_t length) { out.append(run, length); }
  } written;
  written.out.reserve(text.size() - escaped + counted.size);
  size_t from = 0;
  for (const size_t at : places) {
    written.out.append(text, from, at - from);
    from = WriteEscapeAt(text, at, written);
  }
  written.out.append(text, from, std::wstring::npos);
  return std::move(written.out);
}

// A decoded text as the log records it: masked (`mask`, NULs kept) and escaped
// (EscapedRecordedText). Masked while each stray byte still stands for itself, escaped only
// then: escaped first, the host of "app:s3cret@\xe9quipe.example" begins with a "\", which no
// host does, and the password before it was left in the clear.
std::wstring RecordedDecoded(const std::wstring& decoded, Mask mask) {
  std::wstring masked = MaskedKeepingNuls(decoded, mask);
  const size_t first = NextToEscape(masked, 0);
  if (first == masked.size()) return masked;
  return EscapedWhole(masked, first);
}

// The bytes as the log records them: decoded (DecodedBytes), masked and escaped.
std::wstring RecordedText(const std::string& bytes, Mask mask) {
  return RecordedDecoded(DecodedBytes(bytes), mask);
}

}  // namespace

std::wstring EscapedRecordedText(const std::wstring& text) {
  return NeedsRecordedEscape(text) ? EscapedWhole(text, NextToEscape(text, 0)) : text;
}

std::wstring RecordedBytes(const std::string& bytes) { return RecordedText(bytes, MaskText); }

std::wstring RecordedBytes(const char* bytes, size_t size) {
  std::wstring decoded;
  DecodeInto(bytes, size, decoded);
  return RecordedDecoded(decoded, MaskText);
}

std::wstring MaskVariable(const std::wstring& variable) {
  const size_t equals = variable.find(L'=');
  if (equals != npos && IsSecretName(variable.substr(0, equals)))
    return variable.substr(0, equals + 1) + kMask;
  const size_t valueStart = equals == npos ? 0 : equals + 1;
  return variable.substr(0, valueStart) + MaskText(variable.substr(valueStart));
}

std::vector<std::wstring> RecordedVariables(const std::string& output,
                                            const std::vector<std::string>& environment) {
  // env prints the entries in the environment's own order, so each is looked for only where
  // the one before it ended. Taken longest first, an entry holding another and the first line
  // of the next ("Z=1\nAPI_TOKEN=first" beside "Z=1" and "API_TOKEN=first\nsecondLine...")
  // took that line from its owner, and the owner's further lines were recorded as variables of
  // their own, unmasked. A line no entry begins at is a variable of its own.
  size_t next = 0;
  std::vector<std::wstring> recorded;
  size_t position = 0;
  while (position < output.size()) {
    std::string variable;
    bool ended = true;
    const std::string* whole = next < environment.size() ? &environment[next] : nullptr;
    if (whole != nullptr && output.compare(position, whole->size(), *whole) == 0 &&
        position + whole->size() < output.size() && output[position + whole->size()] == '\n') {
      variable = *whole;
      position += whole->size() + 1;
      ++next;
    } else {
      const size_t newline = output.find('\n', position);
      ended = newline != std::string::npos;
      const size_t end = ended ? newline : output.size();
      variable = output.substr(position, end - position);
      position = ended ? end + 1 : end;
    }
    recorded.push_back(RecordedText(variable, MaskVariable) + (ended ? L"\n" : L""));
  }
  return recorded;
}
