// peluxdiagnose's mask: the answers of password prompts and the lines of password files.
#include "DiagnoseMaskFind.h"
#include "DiagnoseMaskReaders.h"
#include "DiagnoseMaskTables.h"

#include "DiagnoseMaskShape.h"

#include <algorithm>
#include <cwchar>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace masking {

namespace {

// Where the first password word ("password", "passphrase", "passcode", in any case, not inside
// another word) of [start, end) ends, or npos.
size_t PasswordWordEnd(const std::wstring& text, size_t start, size_t end) {
  for (size_t at = start; at < end; ++at) {
    // A word of a sentence: after a blank, a quote or the line's start, not inside a name
    // ("[com.apple.sharing:Passwords]").
    if (Folded(text[at]) != L'p' || (at > start && !IsBlank(text[at - 1]) && !IsQuote(text[at - 1])))
      continue;
    static constexpr struct {
      const wchar_t* word;
      size_t length;
    } kWords[] = {{L"password", 8}, {L"passphrase", 10}, {L"passcode", 8}};
    for (const auto& [word, length] : kWords) {
      if (at + length <= end && MatchesAt(text, at, word)) return at + length;
    }
  }
  return npos;
}

// The word [start, end) after blanks alone to its line's end `lineEnd`, or false.
bool LoneWord(const std::wstring& text, size_t& start, size_t lineEnd) {
  while (start < lineEnd && IsBlank(text[start])) ++start;
  size_t end = lineEnd;
  while (end > start && IsBlank(text[end - 1])) --end;
  for (size_t at = start; at < end; ++at) {
    if (IsBlank(text[at])) return false;
  }
  return end > start;
}

// The password a message gives: on its own line after a password word and a ':' ending it ("A
// temporary password is generated for root@localhost: value"), where the words between say
// what follows (" is ", " was ", " for "); on the next line, alone or after a "value:", where
// the message's line names a password and ends in ':' ("Please use the following password to
// proceed to installation:") or the next line gives a value ("New value: value"). Reads the line
// that begins at `line` and returns where it ends.
size_t MaskAnnouncedPassword(const std::wstring& text, size_t line, Masked& masked) {
  const auto maskWord = [&](size_t start, size_t lineEnd) {
    if (!LoneWord(text, start, lineEnd)) return;
    size_t end = lineEnd;
    while (end > start && IsBlank(text[end - 1])) --end;
    // A word of small letters alone is a sentence's ("...: success").
    if (end - start < 4 || !std::any_of(text.begin() + start, text.begin() + end, IsWordCharacter) ||
        std::all_of(text.begin() + start, text.begin() + end, IsLower))
      return;
    if (!CannotBeSecret(text, start, end, false)) masked.Mask(start, end);
  };
  const size_t lineEnd = LineEnd(text, line);
  // A comment of a source's says what a password is, gives none.
  size_t first = line;
  while (first < lineEnd && IsBlank(text[first])) ++first;
  const bool comment = first < lineEnd && IsOneOf(text[first], L"#/*;");
  const size_t word = comment ? npos : PasswordWordEnd(text, line, lineEnd);
  if (word == npos) return lineEnd;
  size_t last = lineEnd;
  while (last > word && IsBlank(text[last - 1])) --last;
  size_t colon = word;
  while (colon < last && !(text[colon] == L':' && colon + 1 < last && IsBlank(text[colon + 1]))) {
    // What stands before the next ':' is passed by the library's search, a long line at once.
    if (text[colon] != L':') {
      const wchar_t* const found = std::wmemchr(text.data() + colon, L':', last - colon);
      colon = found == nullptr ? last : static_cast<size_t>(found - text.data());
    } else {
      ++colon;
    }
  }
  if (colon < last) {
    const std::wstring_view between(text.data() + word, colon - word);
    // A sentence's end or a bracket between them parts the password word from the label whose
    // ':' follows ("Password did not match that for the login provided. [CLIENT: 10.0.0.3]").
    const bool says = (between.find(L" is ") != npos || between.find(L" was ") != npos ||
                       between.find(L" for ") != npos) &&
                      between.find(L". ") == npos && between.find(L'[') == npos;
    if (says) maskWord(colon + 1, lineEnd);
  }
  if (lineEnd >= text.size()) return lineEnd;
  const size_t next = lineEnd + 1;
  const size_t nextEnd = LineEnd(text, next);
  // Whether the line is a message of a sentence, not a key alone ("password:"), and of words of
  // a sentence, no code ("def apop(self, user, password):"): asked of a line ending in ':' only.
  const auto sentence = [&] {
    size_t blanks = 0;
    for (size_t at = line; at < last; ++at) blanks += IsBlank(text[at]) && at > line && !IsBlank(text[at - 1]) ? 1 : 0;
    return blanks >= 3 && std::all_of(text.begin() + first, text.begin() + last - 1, [](wchar_t c) {
             return IsWordCharacter(c) || IsBlank(c) || IsOneOf(c, L"'.,-@");
           });
  };
  if (last > word && text[last - 1] == L':' && sentence()) {
    maskWord(next, nextEnd);
  } else {
    size_t label = next;
    while (label < nextEnd && IsBlank(text[label])) ++label;
    size_t sign = label;
    while (sign < nextEnd && text[sign] != L':') ++sign;
    if (sign < nextEnd && sign >= label + 5 && MatchesAt(text, sign - 5, L"value") &&
        sign - label <= 12)
      maskWord(sign + 1, nextEnd);
  }
  return lineEnd;
}

}  // namespace

void MaskPromptAnswers(const std::wstring& text, Masked& masked) {
  static const wchar_t kPrompt[] = L"password for ";
  size_t colonFrom = npos;
  size_t colon = 0;
  size_t answered = 0;  // where the last answer masked ends
  size_t angle = npos;  // the last '<' before the colon found
  // The answer of a prompt whose words may begin at `at`.
  const auto maskAnswer = [&](size_t at) {
    // (The prompt's ninth character, the blank after "password", asked first, passes most
    // words at one look.)
    if (at < answered || at + 8 >= text.size() || Folded(text[at + 8]) != kPrompt[8] ||
        !MatchesAt(text, at, kPrompt) || (at > 0 && IsWordCharacter(text[at - 1])))
      return;
    // A message that a prompt could not be read quotes it, and gives its reason after it ("could
    // not read Password for 'https://ann@host': terminal prompts disabled"): no answer.
    if (at >= 5 && MatchesAt(text, at - 5, L"read ")) return;
    const size_t from = at + 13;
    if (from < colonFrom || from > colon) {
      colonFrom = from;
      colon = from;
      angle = npos;
      while (colon < text.size() && !IsLineEnd(text[colon]) &&
             !(text[colon] == L':' && (colon + 1 >= text.size() || IsSpace(text[colon + 1])))) {
        if (text[colon] == L'<') angle = colon;
        ++colon;
      }
    }
    if (colon >= text.size() || text[colon] != L':') return;
    // What a prompt asks for is a name, a user or an address; one holding an object's
    // description is a sentence ("No password for network <CWNetwork: 0x6000...>").
    if (angle != npos && angle >= from) return;
    // A prompt's template names its user by a placeholder ("--with-passprompt=[sudo] password for
    // %p:"): no answer follows it.
    if (colon == from + 2 && text[from] == L'%') return;
    size_t start = colon + 1;
    while (start < text.size() && IsBlank(text[start])) ++start;
    // A prompt a script writes in its string ("read -p \"Password for $user: \" -s pw"): its
    // quote closes after the ':', and no answer stands in the text.
    if (start < text.size() && IsQuote(text[start])) return;
    const size_t end = LineEnd(text, start);
    // A setting's word after a sentence ("When to require a password for 'list' pseudocommand:
    // any") answers no prompt.
    bool setting = false;
    for (const wchar_t* word : {L"any", L"all", L"always", L"never", L"none"})
      setting = setting || WordIs(text, start, end, word);
    if (end > start && !setting) masked.Mask(start, end);
    answered = end;
  };
  // A prompt's words and a message's password word begin with "pass", in any case: only the
  // places it stands at are read, and the lines that hold it.
  const auto pass = [](const wchar_t* p) {
    return IsFoldedLetter(p[0], L'p') & IsFoldedLetter(p[1], L'a') & IsFoldedLetter(p[2], L's') &
           IsFoldedLetter(p[3], L's');
  };
  size_t line = 0;  // where the line after the last one read for a message begins
  auto places = MaybePlacesOf<3>(text, pass);
  for (size_t at = places.From(0); at != npos;) {
    if (!MatchesAt(text, at, L"pass")) {
      at = places.From(at + 1);
      continue;
    }
    maskAnswer(at);
    if (at >= line) {
      size_t start = at;
      while (start > line && !IsLineEnd(text[start - 1])) --start;
      line = MaskAnnouncedPassword(text, start, masked) + 1;
    }
    // "pass" overlaps itself nowhere: the next begins after this one.
    at = places.From(at + 4);
  }
}

namespace {

// The end of a field of a password file's line from `at`: to its ':' (a '\' taking the
// character after it) or the line's end; npos when a blank stands in it first.
size_t FieldEnd(const std::wstring& text, size_t at) {
  for (; at < text.size() && text[at] != L':' && !IsLineEnd(text[at]); ++at) {
    if (IsBlank(text[at])) return npos;
    if (text[at] == L'\\' && at + 1 < text.size() && !IsLineEnd(text[at + 1])) ++at;
  }
  return std::min(at, text.size());
}

// Whether [start, end) is a number of one or two digits: an hour, a minute or a second.
bool IsTimePart(const std::wstring& text, size_t start, size_t end) {
  return end > start && end - start <= 2 && std::all_of(text.begin() + start, text.begin() + end, IsDigit);
}

}  // namespace

void MaskPasswordFileLines(const std::wstring& text, Masked& masked) {
  for (size_t line = 0; line < text.size(); line = LineEnd(text, line) + 1) {
    size_t at = line;
    size_t field = 0;
    size_t starts[4];
    size_t ends[4];
    for (; field < 4; ++field) {
      const size_t end = FieldEnd(text, at);
      if (end == npos || end == at || end >= text.size() || text[end] != L':') break;
      if (field == 1 && !WordIs(text, at, end, L"*") &&
          !std::all_of(text.begin() + at, text.begin() + end, IsDigit))
        break;
      starts[field] = at;
      ends[field] = end;
      at = end + 1;
    }
    if (field < 4) continue;
    size_t hostDigits = ends[0];
    while (hostDigits > starts[0] && IsDigit(text[hostDigits - 1])) --hostDigits;
    const bool hostTime = IsTimePart(text, hostDigits, ends[0]) &&
                          (hostDigits == starts[0] || text[hostDigits - 1] == L'T');
    if (IsTimePart(text, starts[1], ends[1]) && (IsTimePart(text, starts[2], ends[2]) || hostTime))
      continue;
    // A host of digits alone, a bracket before them or not, is a process's number: a log line's
    // prefix ("[68752:84814973:0311/080217.520992:WARNING:ssl_client_socket_impl.cc(926)] ..."),
    // where the "password" is the message.
    const size_t hostFrom = text[starts[0]] == L'[' ? starts[0] + 1 : starts[0];
    if (hostFrom < ends[0] && std::all_of(text.begin() + hostFrom, text.begin() + ends[0], IsDigit))
      continue;
    size_t end = at;
    while (end < text.size() && !IsLineEnd(text[end]) && text[end] != L':') {
      if (text[end] == L'\\' && end + 1 < text.size() && !IsLineEnd(text[end + 1])) ++end;
      ++end;
    }
    end = std::min(end, text.size());
    if (end > at && (end >= text.size() || text[end] != L':')) masked.Mask(at, end);
  }
}

void MaskPrintedSecrets(const std::wstring& text, Masked& masked) {
  constexpr size_t kOutputLines = 4;
  size_t printing = 0;  // the lines still to look at after a command that prints a secret
  // Only a command that names a secret ("pass...", "secret", "token", "credential", in any case)
  // begins what is printed: outside what one prints, the lines before the next line that holds
  // such a word are passed. Its "pa", "cr" or "ok" is found sixteen places at a time.
  const auto maybe = [](const wchar_t* p) {
    return (IsFoldedLetter(p[0], L'p') & IsFoldedLetter(p[1], L'a')) |
           (IsFoldedLetter(p[0], L'c') & IsFoldedLetter(p[1], L'r')) |
           (IsFoldedLetter(p[0], L'o') & IsFoldedLetter(p[1], L'k'));
  };
  auto places = MaybePlacesOf<1>(text, maybe);
  const auto namesSecret = [&](size_t at) {
    return MatchesAt(text, at, L"pass") || MatchesAt(text, at, L"credential") ||
           (at >= 2 && MatchesAt(text, at - 2, L"secret")) || (at >= 1 && MatchesAt(text, at - 1, L"token"));
  };
  for (size_t line = 0, lineEnd = 0; line < text.size(); line = lineEnd + 1) {
    if (printing == 0 && !ReadsEveryLine()) {
      size_t at = places.From(line);
      while (at != npos && !namesSecret(at)) at = places.From(at + 1);
      if (at == npos) break;
      while (at > line && !IsLineEnd(text[at - 1])) --at;
      line = at;
    }
    lineEnd = LineEnd(text, line);
    // A shell's prompt, not an interpreter's ("<<< ", ">>> ", "... ").
    const size_t command = IsOneOf(text[line], L"<>.") ? line : PromptEnd(text, line, lineEnd);
    if (command > line) {
      printing = 0;
      for (size_t at = command; at < lineEnd && printing == 0; ++at) {
        for (const wchar_t* word : {L"password", L"passwd", L"passphrase", L"secret", L"token",
                                    L"credential", L"pass "}) {
          if (at + std::wcslen(word) <= lineEnd && MatchesAt(text, at, word) &&
              (at == command || !IsAsciiAlphaNumeric(text[at - 1]) || word[0] != L'p' ||
               text[at - 1] == L'-' || text[at - 1] == L'_' || text[at - 1] == L'.'))
            printing = kOutputLines;
        }
      }
    } else if (printing > 0) {
      --printing;
      // A tool prints it at the line's start; an indented line is a trace's or a listing's.
      size_t start = line;
      if (!IsBlank(text[line]) && LoneWord(text, start, lineEnd)) {
        size_t end = lineEnd;
        while (end > start && IsBlank(text[end - 1])) --end;
        if (end - start >= 8 && !CannotBeSecret(text, start, end, false)) masked.Mask(start, end);
      } else if (start >= lineEnd) {
        printing = 0;
      }
    }
    if (lineEnd >= text.size()) break;
  }
}

}  // namespace masking
