// peluxdiagnose's mask: the passwords of calls, named values, secret blocks and user and password pairs.
#include "DiagnoseMaskFind.h"
#include "DiagnoseMaskReaders.h"
#include "DiagnoseMaskTables.h"

#include "DiagnoseMaskShape.h"

#include <algorithm>
#include <cwchar>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace masking {

namespace {

// The row of kCallRows the name ending at `end` (before its '(' or blank) is, or nullptr: the
// longest that matches ("PlainAuth" before "auth").
const CallRow* CallAt(const std::wstring& text, size_t end) {
  // The rows by the last letter of their names, in the table's order, with their names' lengths:
  // asked at every bracket and string, a name is held only against the rows that end as it does.
  struct Named {
    const CallRow* row;
    size_t length;
  };
  static const std::vector<std::vector<Named>> byLast = [] {
    std::vector<std::vector<Named>> rows(0x80);
    for (const CallRow& row : kCallRows) {
      const size_t length = std::wcslen(row.name);
      rows[static_cast<size_t>(row.name[length - 1]) & 0x7f].push_back(Named{&row, length});
    }
    return rows;
  }();
  if (end == 0) return nullptr;
  const wchar_t last = Folded(text[end - 1]);
  if (last < 0 || last >= 0x80) return nullptr;
  const Named* found = nullptr;
  for (const Named& named : byLast[static_cast<size_t>(last)]) {
    const size_t length = named.length;
    if (end < length || !MatchesAt(text, end - length, named.row->name)) continue;
    const size_t at = end - length;
    if ((at == 0 || !IsWordCharacter(text[at - 1]) || BeginsWord(text, at) ||
         named.row->name[0] == L'.') &&
        (found == nullptr || length > found->length))
      found = &named;
  }
  return found == nullptr ? nullptr : found->row;
}

// Where the name of a command whose argument follows a blank ends, before the string at
// `quote`: past blanks and one named parameter ("ConvertTo-SecureString -String 'pw'").
size_t NameBeforeArgument(const std::wstring& text, size_t quote) {
  size_t name = quote;
  while (name > 0 && IsBlank(text[name - 1])) --name;
  // Its switches may stand before the parameter, in any order ("-AsPlainText -Force -String").
  for (int parameters = 0; parameters < 4; ++parameters) {
    size_t parameter = name;
    while (parameter > 0 && IsAsciiAlphaNumeric(text[parameter - 1])) --parameter;
    if (!(parameter < name && parameter > 1 && text[parameter - 1] == L'-' &&
          IsBlank(text[parameter - 2])))
      break;
    name = parameter - 1;
    while (name > 0 && IsBlank(text[name - 1])) --name;
  }
  return name;
}

// The `argument`-th string of a call written without brackets, its arguments parted by ','
// from `from` to its line's end or a ';' ("req.basic_auth 'user', 'pw'"), masked. Returns where
// the look ended.
size_t MaskUnbracketedArgument(const std::wstring& text, size_t from, size_t argument,
                               Masked& masked) {
  size_t number = 1;
  size_t at = from;
  for (; at < text.size() && !IsLineEnd(text[at]) && text[at] != L';'; ++at) {
    if (text[at] == L',') {
      ++number;
    } else if (IsQuote(text[at])) {
      const size_t end = ClosingQuote(text, at + 1, text[at]);
      if (number == argument) {
        // A word of small letters is a placeholder of an example ("basic_auth 'user', 'pass'").
        if (end > at + 1 && !std::all_of(text.begin() + at + 1, text.begin() + end, IsLower) &&
            !CannotBeSecret(text, at + 1, end, false))
          masked.Mask(at + 1, end);
        return end;
      }
      if (end >= text.size() || IsLineEnd(text[end])) return end;
      at = end;
    } else if (IsOneOf(text[at], L"([{")) {
      return at;
    }
  }
  return at;
}

// Whether the argument from `from` to the string at `quote` is a label for what another
// argument is, alone before it: "forKey:", "forHTTPHeaderField:".
bool LabelledForBefore(const std::wstring& text, size_t from, size_t quote) {
  size_t label = from;
  while (label < quote && IsBlank(text[label])) ++label;
  const size_t labelStart = label;
  while (label < quote && IsAsciiAlphaNumeric(text[label])) ++label;
  if (label - labelStart <= 3 || text.compare(labelStart, 3, L"for") != 0 ||
      !IsUpper(text[labelStart + 3]) || label >= quote || text[label] != L':')
    return false;
  ++label;
  while (label < quote && IsBlank(text[label])) ++label;
  return label == quote;
}

// Whether `word` (small letters) stands in [start, end) as a word of a name: where the name
// begins, after what is no letter or as a capital after a small letter, and no small letter
// after it ("sid", "account_sid", "accountSid", "TWILIO_ACCOUNT_SID").
bool HoldsNameWord(const std::wstring& text, size_t start, size_t end, const wchar_t* word) {
  const size_t length = std::wcslen(word);
  const auto letter = [](wchar_t c) { return IsUpper(c) || IsLower(c); };
  for (size_t at = start; at + length <= end; ++at) {
    if (!MatchesAt(text, at, word)) continue;
    if ((at == start || !letter(text[at - 1]) || (IsUpper(text[at]) && IsLower(text[at - 1]))) &&
        (at + length == end || !IsLower(text[at + length])))
      return true;
  }
  return false;
}

// The password in the string [start, end) of a call of `row`: all of it, or what follows the
// row's mark after a user's name ("user:pw"); a string of no such pair holds none.
void MaskCallString(const std::wstring& text, const CallRow& row, size_t start, size_t end,
                    Masked& masked) {
  if (row.after != nullptr) {
    size_t mark = start;
    while (mark < end && (IsKeyCharacter(text[mark]) || IsOneOf(text[mark], L"@.-"))) ++mark;
    if (mark == start || mark >= end || !MatchesAt(text, mark, row.after)) return;
    start = mark + std::wcslen(row.after);
    if (start >= end || std::any_of(text.begin() + start, text.begin() + end, IsSpace)) return;
  }
  if (!CannotBeSecret(text, start, end, false)) masked.Mask(start, end);
}

// Whether `c` opens a bracket or a quote.
bool BeginsCallReading(wchar_t c) {
  return c == L'(' || c == L'[' || c == L'{' || c == L'"' || c == L'\'';
}

// Whether the call whose name ends at `end` (before its '(') gives a secret by its words: its own
// name or the object it is called on holds key, password, secret, credential or auth
// ("Keys.hmacShaKeyFor(", "credentials.NewStaticV4(", "setSecret("), and its name begins with
// no verb that looks a secret up by a name or a path ("getenv(", "load_key(", "secrets.get(").
bool NamesSecretCall(const std::wstring& text, size_t end, JudgedNames& names) {
  static const wchar_t* const kLookups[] = {L"get", L"load", L"read", L"fetch", L"find", L"lookup",
                                            L"has", L"del", L"remove", L"unset", L"import",
                                            L"require", L"open", L"parse", L"is", L"list",
                                            L"exists", L"contains", L"print", L"log", L"describe"};
  const auto nameCharacter = [](wchar_t c) { return IsWordCharacter(c) || c == L'_'; };
  size_t start = end;
  while (start > 0 && nameCharacter(text[start - 1]) && end - start < 64) --start;
  if (start == end) return false;
  // Asked at every bracket after a name: the verbs' lengths are taken once, and a verb is held
  // against the name only where their first letters agree.
  static const std::vector<size_t> lengths = [] {
    std::vector<size_t> taken;
    for (const wchar_t* verb : kLookups) taken.push_back(std::wcslen(verb));
    return taken;
  }();
  const wchar_t first = Folded(text[start]);
  for (size_t k = 0; k < lengths.size(); ++k) {
    const size_t length = lengths[k];
    if (kLookups[k][0] == first && MatchesAt(text, start, kLookups[k]) &&
        (start + length == end || !IsLower(text[start + length])))
      return false;
  }
  if (names.SecretWordIn(start, end) != npos) return true;
  // The object it is called on: a package's or a class's name before one '.'.
  if (start < 2 || text[start - 1] != L'.') return false;
  size_t object = start - 1;
  while (object > 0 && nameCharacter(text[object - 1]) && start - object < 64) --object;
  return object < start - 1 && (object == 0 || text[object - 1] != L'.') &&
         names.SecretWordIn(object, start - 1) != npos;
}

// Whether the literal [start, end), given to a call that names a secret, names one rather than
// being one: a key's name ("API_KEY", "jwt_secret"), a file's ("path/to/key.pem"), or words.
bool NamesRatherThanIs(const std::wstring& text, size_t start, size_t end, JudgedNames& names) {
  if (std::any_of(text.begin() + start, text.begin() + end, IsSpace)) return true;
  if (std::all_of(text.begin() + start, text.begin() + end, IsKeyCharacter) &&
      (names.SecretWordIn(start, end) != npos ||
       std::none_of(text.begin() + start, text.begin() + end, IsLower)))
    return true;
  const size_t dot = text.rfind(L'.', end - 1);
  return dot != npos && dot > start && end - dot >= 3 && end - dot <= 5 &&
         std::all_of(text.begin() + dot + 1, text.begin() + end, IsLower) &&
         IsKeyCharacter(text[dot - 1]);
}

// Whether the bracket or quote at `at` may begin what MaskCallArguments masks: a call of
// kCallRows, by its bracket or by a string after a blank ("ConvertTo-SecureString 'pw'"), a call
// whose words name a secret, or a string after a label for what another argument is
// ("forKey: "). A line that holds none is passed whole.
bool MayMaskCallAt(const std::wstring& text, size_t at, JudgedNames& names) {
  if (text[at] == L'(') {
    size_t name = at;
    while (name > 0 && IsBlank(text[name - 1])) --name;
    return CallAt(text, name) != nullptr || (name == at && NamesSecretCall(text, name, names));
  }
  if (!IsQuote(text[at]) || at == 0) return false;
  if (IsBlank(text[at - 1]) && CallAt(text, NameBeforeArgument(text, at)) != nullptr) return true;
  size_t colon = at;
  while (colon > 0 && IsBlank(text[colon - 1])) --colon;
  if (colon == 0 || text[colon - 1] != L':') return false;
  size_t label = --colon;
  while (label > 0 && IsAsciiAlphaNumeric(text[label - 1])) --label;
  return colon - label > 3 && text.compare(label, 3, L"for") == 0 && IsUpper(text[label + 3]);
}

}  // namespace

void MaskCallArguments(const std::wstring& text, Masked& masked) {
  struct Open {
    const CallRow* row;  // nullptr: a bracket of no call of the table
    size_t argument;     // the argument the walk is in
    bool alone;          // the argument has held nothing but blanks and one string so far
    bool named;          // ... or nothing but blanks and a name ("Some(", "(ConvertTo-...")
    size_t start = npos, end = 0;  // that string
    size_t from = 0;               // where the argument begins
    bool afterSecretName = false;  // the argument before was a name of a secret
    size_t firstStart = npos, firstEnd = 0;  // the first argument's string alone
    bool firstNamed = false;  // the first argument holds the word the row asks of it
    bool secretCall = false;  // a call of no row whose words name a secret (NamesSecretCall)
  };
  std::vector<Open> open;
  JudgedNames names(text);
  size_t unbracketedFrom = 0;  // a call without brackets is looked through from here only
  // The argument of `call` ends at `at`.
  const auto closeArgument = [&](Open& call, size_t at) {
    const bool place =
        call.row != nullptr &&
        (call.row->argument == 0 ? call.afterSecretName
                                 : call.argument == call.row->argument ||
                                       (call.row->rest && call.argument > call.row->argument));
    if (call.row != nullptr && call.row->first != nullptr && call.argument == 1)
      // A name is short: the look is bounded, however deep calls nest in the argument.
      call.firstNamed = HoldsNameWord(text, call.from, std::min(at, call.from + 128),
                                      call.row->first);
    if (place && call.alone && call.start != npos &&
        (call.row->first == nullptr || call.firstNamed))
      MaskCallString(text, *call.row, call.start, call.end, masked);
    // Which argument such a call takes its secret in is unknown: every literal that can be one
    // is masked, after a row's own place where a row names it (MongoCredential's
    // createCredential(user, database, password) beside NetworkCredential(user, password, domain)).
    if (call.secretCall &&
        (call.row == nullptr || (call.row->argument != 0 && call.argument > call.row->argument)) &&
        call.alone && call.start != npos && call.end > call.start &&
        !NamesRatherThanIs(text, call.start, call.end, names) &&
        !CannotBeSecret(text, call.start, call.end, false))
      masked.Mask(call.start, call.end);
    // A later argument labelled for what the first is, naming a secret: the first is its value
    // (Swift's addValue("...", forHTTPHeaderField: "X-API-Key"), set("...", forKey: "authToken")).
    if (call.argument == 1 && call.alone && call.start != npos) {
      call.firstStart = call.start;
      call.firstEnd = call.end;
    } else if (call.argument == 1) {
      call.firstStart = npos;
    }
    if (call.row != nullptr && call.row->argument == 0) {
      size_t start = call.from;
      size_t end = at;
      while (start < end && IsBlank(text[start])) ++start;
      while (end > start && IsBlank(text[end - 1])) --end;
      call.afterSecretName = end > start && call.start == npos &&
                             std::all_of(text.begin() + start, text.begin() + end, IsKeyCharacter) &&
                             names.SecretWordIn(start, end) != npos;
    }
    call.alone = true;
    call.named = true;
    call.start = npos;
    call.from = at + 1;
  };
  // Where the command string the walk reads as code closes, or npos.
  size_t commandString = npos;
  // The walk over the line from `line` to its end `lineEnd`, which it reads as well: at a line's
  // start no bracket is open and no command string read.
  const auto readLine = [&](size_t line, size_t lineEnd) {
    for (size_t at = line; at <= lineEnd && at < text.size(); ++at) {
      // Outside every bracket and command string only a bracket or a quote begins what the walk
      // reads: the characters before the next are passed at one look.
      if (open.empty() && commandString == npos) {
        while (at < lineEnd && !BeginsCallReading(text[at])) ++at;
        if (at >= text.size()) break;
      }
      if (at >= commandString) {
        const bool closing = at == commandString;
        commandString = npos;
        open.clear();
        if (closing) continue;
      }
      const wchar_t c = text[at];
      if (IsLineEnd(c)) {
        open.clear();
        continue;
      }
      // Go's conversion to a slice ("[]byte("...")") is a name's part, no bracket of its own.
      if (c == L'[' && at + 1 < text.size() && text[at + 1] == L']') {
        ++at;
        continue;
      }
      if (c == L'(' || c == L'[' || c == L'{') {
        const CallRow* row = nullptr;
        bool secretCall = false;
        if (c == L'(') {
          size_t name = at;
          while (name > 0 && IsBlank(text[name - 1])) --name;
          row = CallAt(text, name);
          secretCall = name == at && NamesSecretCall(text, name, names);
        }
        if (!open.empty() && open.back().start == npos) open.back().alone = false;
        if (open.size() < 64)
          open.push_back(Open{row, 1, true, true, npos, 0, at + 1, false, npos, 0, false, secretCall});
        continue;
      }
      if (c == L')' || c == L']' || c == L'}') {
        if (!open.empty()) {
          // A string wrapped in a call of one argument is the argument it stands in
          // ("basic_auth("user", Some("pw"))").
          const Open inner = open.back();
          closeArgument(open.back(), at);
          open.pop_back();
          if (c == L')' && !open.empty() && open.back().named && open.back().start == npos &&
              inner.argument == 1 && inner.start != npos && inner.alone) {
            open.back().alone = true;
            open.back().start = inner.start;
            open.back().end = inner.end;
          }
        }
        continue;
      }
      if (c == L',' && !open.empty()) {
        closeArgument(open.back(), at);
        ++open.back().argument;
        continue;
      }
      if (IsQuote(c)) {
        const size_t end = ClosingQuote(text, at + 1, c, commandString);
        if (!open.empty()) {
          Open& call = open.back();
          if (call.argument >= 2 && call.firstStart != npos && end > at + 1 &&
              LabelledForBefore(text, call.from, at) &&
              std::all_of(text.begin() + at + 1, text.begin() + end, IsKeyCharacter) &&
              names.SecretWordIn(at + 1, end) != npos &&
              !CannotBeSecret(text, call.firstStart, call.firstEnd, false))
            masked.Mask(call.firstStart, call.firstEnd);
          if (call.start == npos && call.alone) {
            call.start = at + 1;
            call.end = end;
          }
        }
        if (at > 0 && IsBlank(text[at - 1])) {
          // A command's argument after a blank, inside brackets or not: PowerShell's first
          // ("ConvertTo-SecureString 'pw'", "(ConvertTo-SecureString -String 'pw' ...)"), Ruby's
          // parted by ','.
          const size_t name = NameBeforeArgument(text, at);
          const CallRow* row = CallAt(text, name);
          if (row != nullptr && row->argument == 1 && row->after == nullptr && end > at + 1 &&
              !CannotBeSecret(text, at + 1, end, false))
            masked.Mask(at + 1, end);
          else if (row != nullptr && row->argument > 1 && row->first == nullptr && name == at - 1 &&
                   at >= unbracketedFrom)
            unbracketedFrom = MaskUnbracketedArgument(text, at, row->argument, masked);
        }
        if (end >= text.size() || IsLineEnd(text[end])) {
          at = end - 1;
          continue;
        }
        // A command's argument that is code, a call in it, is read as code too: a shell's string
        // handed to another program ("mongosh --eval 'db.changeUserPassword(\"u\", \"pw\")'",
        // "node -e \"...\""). Its own quotes close inside it; each character is read once.
        if (open.empty() && commandString == npos && at > 0 && IsBlank(text[at - 1]) &&
            std::find(text.begin() + at + 1, text.begin() + end, L'(') != text.begin() + end) {
          commandString = end;
          continue;
        }
        at = end;
        continue;
      }
      if (!open.empty() && !IsBlank(c) && open.back().start == npos) {
        // A string's prefix ("b'key'", "r'...'") keeps the argument a string alone.
        const bool prefix = IsOneOf(c, L"bBrRuU") && at + 1 < text.size() && IsQuote(text[at + 1]) &&
                            (at == 0 || !IsWordCharacter(text[at - 1]));
        if (!prefix) open.back().alone = false;
        if (!(IsWordCharacter(c) || IsOneOf(c, L"-_.:"))) open.back().named = false;
      }
    }
  };
  // Only the lines that hold a bracket or a quote where a masked call may begin are walked; the
  // others, most, are passed from one such place to the next.
  if (ReadsEveryLine()) {
    for (size_t line = 0, lineEnd = 0; line < text.size(); line = lineEnd + 1) {
      lineEnd = LineEnd(text, line);
      readLine(line, lineEnd);
    }
    return;
  }
  const auto mark = [](const wchar_t* p) { return (p[0] == L'(') | (p[0] == L'"') | (p[0] == L'\''); };
  size_t from = 0;  // where the line after the last one walked begins
  auto places = MaybePlacesOf<0>(text, mark);
  for (size_t at = places.From(0); at != npos; at = places.From(at + 1)) {
    if (!MayMaskCallAt(text, at, names)) continue;
    size_t line = at;
    while (line > from && !IsLineEnd(text[line - 1])) --line;
    const size_t lineEnd = LineEnd(text, at);
    readLine(line, lineEnd);
    if (lineEnd >= text.size()) break;
    from = lineEnd + 1;
    at = lineEnd;
  }
}

void MaskNamedValues(const std::wstring& text, Masked& masked) {
  static const wchar_t kName[] = L"\"name\"";
  static const wchar_t kValue[] = L"\"value\"";
  static const wchar_t kKey[] = L"\"key\"";
  const auto stringAfter = [&](size_t key, size_t length, size_t& start, size_t& end) {
    size_t at = key + length;
    while (at < text.size() && IsSpace(text[at])) ++at;
    if (at >= text.size() || text[at] != L':') return false;
    ++at;
    while (at < text.size() && IsSpace(text[at])) ++at;
    if (at >= text.size() || text[at] != L'"') return false;
    start = at + 1;
    end = ClosingQuote(text, start, L'"');
    return true;
  };
  // An exported request names its field "name", a collection's variable "key" ({"key":
  // "apiToken", "value": "..."}).
  for (const wchar_t* name : {kName, kKey}) {
  const size_t length = std::wcslen(name);
  size_t at = 0;
  while ((at = text.find(name, at)) != npos) {
    size_t start, end;
    if (!stringAfter(at, length, start, end) || SecretWordIn(text, start, end) == npos) {
      at += length;
      continue;
    }
    size_t depth = 0;
    for (at = end; at < text.size(); ++at) {
      const wchar_t c = text[at];
      if (c == L'{' || c == L'[') ++depth;
      if ((c == L'}' || c == L']') && depth-- == 0) break;
      if (c != L'"') continue;
      if (text.compare(at, length, name) == 0) break;
      size_t valueStart, valueEnd;
      if (depth == 0 && text.compare(at, 7, kValue) == 0 &&
          stringAfter(at, 7, valueStart, valueEnd)) {
        if (valueEnd > valueStart) masked.Mask(valueStart, valueEnd);
        at = valueEnd;
        break;
      }
    }
  }
  }
}

void MaskNamedYamlValues(const std::wstring& text, Masked& masked) {
  // A Kubernetes container's environment, a workflow's inputs: "- name: DB_PASSWORD" and, on
  // the next line, "value: ..." (or "value" first, then "name").
  // A cookie's object as Ruby writes its jar ("- !ruby/object:HTTP::Cookie", then "name:",
  // "value:" and "domain:"): its value is the cookie's, whatever its name.
  size_t previousName = npos;  // the start of the last line's secret name, if it gave one
  size_t previousValue = npos, previousValueEnd = 0;  // the last line's value, if it gave one
  bool cookie = false;         // the item the lines are in is a cookie
  // "\r\n" ends one line: the empty text between its two characters is no line between the
  // item's name and its value.
  for (size_t line = 0, lineEnd = 0; line < text.size(); line = NextLineStart(text, lineEnd)) {
    lineEnd = LineEnd(text, line);
    size_t at = line;
    while (at < lineEnd && IsBlank(text[at])) ++at;
    if (at + 1 < lineEnd && text[at] == L'-' && IsBlank(text[at + 1])) {
      at += 2;
      while (at < lineEnd && IsBlank(text[at])) ++at;
      cookie = text[at] == L'!' && text.compare(at, 25, L"!ruby/object:HTTP::Cookie") == 0;
      if (cookie) previousName = at;
    }
    size_t name = npos;
    size_t value = npos, valueEnd = 0;
    const auto valueFrom = [&](size_t from) {
      while (from < lineEnd && IsBlank(text[from])) ++from;
      size_t end = lineEnd;
      while (end > from && IsBlank(text[end - 1])) --end;
      if (end - from >= 2 && IsQuote(text[from]) && text[end - 1] == text[from]) {
        ++from;
        --end;
      }
      return std::make_pair(from, end);
    };
    // The key's first letter passes most lines without a comparison.
    const wchar_t lead = text[at];
    if ((lead == L'n' && text.compare(at, 5, L"name:") == 0) || (lead == L'k' && text.compare(at, 4, L"key:") == 0)) {
      const auto named = valueFrom(at + (text[at] == L'n' ? 5 : 4));
      if (named.second > named.first &&
          std::all_of(text.begin() + named.first, text.begin() + named.second, IsKeyCharacter) &&
          SecretWordIn(text, named.first, named.second) != npos &&
          !NamesNoSecret(text, named.first, named.second))
        name = named.first;
    } else if (lead == L'v' && text.compare(at, 6, L"value:") == 0) {
      const auto given = valueFrom(at + 6);
      value = given.first;
      valueEnd = given.second;
    }
    if (value != npos && (previousName != npos || cookie) && valueEnd > value &&
        !CannotBeSecret(text, value, valueEnd, false))
      masked.Mask(value, valueEnd);
    if (name != npos && previousValue != npos && previousValueEnd > previousValue &&
        !CannotBeSecret(text, previousValue, previousValueEnd, false))
      masked.Mask(previousValue, previousValueEnd);
    if (!cookie || name != npos) previousName = name;
    previousValue = value;
    previousValueEnd = valueEnd;
  }
}

void MaskSecretSections(const std::wstring& text, Masked& masked) {
  size_t sectionIndent = npos;  // the indent of the secret section the lines are in, if any
  size_t childIndent = npos;    // the indent of its first key: its own values are the secrets
  for (size_t line = 0, lineEnd = 0; line < text.size(); line = NextLineStart(text, lineEnd)) {
    size_t at = line;
    while (at < text.size() && IsBlank(text[at])) ++at;
    lineEnd = LineEnd(text, at);
    if (at == lineEnd) continue;  // a blank line ends no section
    const size_t indent = at - line;
    if (sectionIndent != npos && indent <= sectionIndent) sectionIndent = npos;
    if (sectionIndent != npos && childIndent == npos) childIndent = indent;
    const size_t key = at;
    while (at < lineEnd && IsKeyCharacter(text[at])) ++at;
    const size_t keyEnd = at;
    if (keyEnd == key || at >= lineEnd || text[at] != L':') continue;
    size_t value = at + 1;
    while (value < lineEnd && IsBlank(text[value])) ++value;
    size_t end = lineEnd;
    while (end > value && IsBlank(text[end - 1])) --end;
    if (value == end) {
      // A section opens: one named for secrets, or for what must be kept secure, holds them.
      // (SecretWordIn finds no secret word in a name NamesNoSecret passes, and keeps its answer
      // for the next key of the same letters: only a name of "secure" is asked of both.)
      if (sectionIndent == npos &&
          (SecretWordIn(text, key, keyEnd) != npos ||
           (HoldsNameWord(text, key, keyEnd, L"secure") && !NamesNoSecret(text, key, keyEnd)))) {
        sectionIndent = indent;
        childIndent = npos;
      }
      continue;
    }
    // A key deeper down describes one of the section's entries ("db_password:" then "file:
    // ./db_password.txt"): its value is the entry's setting, no secret.
    if (sectionIndent == npos || indent != childIndent) continue;
    if (end - value >= 2 && IsQuote(text[value]) && text[end - 1] == text[value]) {
      ++value;
      --end;
    }
    if (end > value && !CannotBeSecret(text, value, end, true)) masked.Mask(value, end);
  }
}

void MaskArgumentArrays(const std::wstring& text, Masked& masked) {
  static const FixedText kOpen(L"<string>");
  static const wchar_t kClose[] = L"</string>";
  size_t optionEnd = npos;  // where the last element that was a secret's option ended
  for (size_t at = kOpen.In(text); at != npos; at = kOpen.In(text, at + 1)) {
    const size_t start = at + 8;
    size_t end = start;
    while (end < text.size() && end - start < 4096 && text[end] != L'<' && !IsLineEnd(text[end]))
      ++end;
    if (end >= text.size() || text.compare(end, 9, kClose) != 0) {
      optionEnd = npos;
      continue;
    }
    // Only blanks and line ends stand between the option's element and its value's.
    bool next = optionEnd != npos;
    for (size_t p = optionEnd; next && p < at; ++p) next = IsSpace(text[p]);
    if (next && end > start && !CannotBeSecret(text, start, end, false)) masked.Mask(start, end);
    optionEnd = npos;
    if (!next && end - start > 2 && text[start] == L'-' && IsOptionWord(text, start, end) &&
        std::find(text.begin() + start, text.begin() + end, L'=') == text.begin() + end &&
        SecretWordIn(text, start, end) != npos && !NamesNoSecret(text, start, end))
      optionEnd = end + 9;
    at = end;
  }
}

void MaskSecretBlocks(const std::wstring& text, Masked& masked) {
  for (size_t at = text.find(L'{'); at != npos; at = text.find(L'{', at + 1)) {
    size_t label = at;
    while (label > 0 && IsBlank(text[label - 1])) --label;
    if (label == 0 || text[label - 1] != L'"') continue;
    const size_t labelEnd = label - 1;
    size_t labelStart = labelEnd;
    while (labelStart > 0 && IsKeyCharacter(text[labelStart - 1])) --labelStart;
    if (labelStart == 0 || text[labelStart - 1] != L'"' ||
        SecretWordIn(text, labelStart, labelEnd) == npos)
      continue;
    size_t depth = 0;
    size_t end = at;
    for (; end < text.size(); ++end) {
      if (text[end] == L'{') ++depth;
      if (text[end] == L'}' && --depth == 0) break;
      if (text[end] == L'"') {
        end = ClosingQuote(text, end + 1, L'"');
        if (end >= text.size()) break;
      }
      if (depth != 1 || !(MatchesAt(text, end, L"default") || MatchesAt(text, end, L"value")) ||
          IsKeyCharacter(text[end - 1]))
        continue;
      size_t value = end + (text[end] == L'd' ? 7 : 5);
      while (value < text.size() && IsBlank(text[value])) ++value;
      if (value >= text.size() || text[value] != L'=') continue;
      ++value;
      while (value < text.size() && IsBlank(text[value])) ++value;
      if (value >= text.size() || text[value] != L'"') continue;
      const size_t close = ClosingQuote(text, value + 1, L'"');
      if (close > value + 1) masked.Mask(value + 1, close);
      end = close;
    }
    at = std::max(at, std::min(end, text.size() - 1));
  }
}

namespace {

// A line of curl's own file of options (.curlrc, "curl -K file"), which gives its command line's
// options one a line, their dashes left out: "user = "ann:pw"", "user ann:pw", "user: "ann:pw"",
// "proxy-user = p:pw" are "-u ann:pw" and "--proxy-user p:pw". The password follows the first
// ':' of the value, to its closing quote or the line's end; a value of ids ("1000:1000") is none.
void MaskOptionsFilePair(const std::wstring& text, size_t at, Masked& masked) {
  size_t key = at;
  if (key + 1 < text.size() && text[key] == L'-' && text[key + 1] == L'-') key += 2;
  size_t keyEnd = key;
  if (MatchesAt(text, key, L"proxy-user")) keyEnd = key + 10;
  else if (MatchesAt(text, key, L"user")) keyEnd = key + 4;
  else return;
  size_t value = keyEnd;
  while (value < text.size() && IsBlank(text[value])) ++value;
  if (value < text.size() && IsOneOf(text[value], L"=:")) ++value;
  else if (value == keyEnd) return;
  while (value < text.size() && IsBlank(text[value])) ++value;
  const wchar_t quote = value < text.size() && IsQuote(text[value]) ? text[value] : L'\0';
  const size_t start = value + (quote != L'\0' ? 1 : 0);
  size_t colon = start;
  while (colon < text.size() && (IsKeyCharacter(text[colon]) || IsOneOf(text[colon], L"@\\")))
    ++colon;
  if (colon == start || colon >= text.size() || text[colon] != L':') return;
  size_t end = colon + 1;
  while (end < text.size() && !IsLineEnd(text[end]) &&
         (quote != L'\0' ? text[end] != quote : !IsSpace(text[end])))
    ++end;
  if (end > colon + 1 && !std::all_of(text.begin() + colon + 1, text.begin() + end, IsDigit))
    masked.Mask(colon + 1, end);
}

}  // namespace

void MaskUserPasswordPairs(const std::wstring& text, Masked& masked) {
  static const FixedText kBundle(L"BUNDLE_");
  for (size_t at = kBundle.In(text); at != npos; at = kBundle.In(text, at + 1)) {
    if (at > 0 && IsKeyCharacter(text[at - 1])) continue;
    size_t end = at + 7;
    while (end < text.size() && IsKeyCharacter(text[end])) ++end;
    // A host's dots are written "__"; looked for within the key alone, so that a text of many
    // keys without them is read once.
    static const wchar_t kDots[] = L"__";
    if (std::search(text.begin() + at + 7, text.begin() + end, kDots, kDots + 2) == text.begin() + end) continue;
    size_t value = end;
    while (value < text.size() && IsBlank(text[value])) ++value;
    if (value >= text.size() || !IsOneOf(text[value], L":=")) continue;
    ++value;
    while (value < text.size() && IsBlank(text[value])) ++value;
    const bool quoted = value < text.size() && IsQuote(text[value]);
    const size_t start = value + (quoted ? 1 : 0);
    size_t stop = start;
    while (stop < text.size() && !IsSpace(text[stop]) && !(quoted && text[stop] == text[value]))
      ++stop;
    const size_t colon = text.find(L':', start);
    if (colon < stop && colon + 1 < stop) masked.Mask(colon + 1, stop);
    at = std::max(at, stop == 0 ? 0 : stop - 1);
  }
  for (size_t line = 0; line < text.size(); line = LineEnd(text, line) + 1) {
    size_t at = line;
    while (at < text.size() && IsBlank(text[at])) ++at;
    // An option's line begins with its dashes or its name ("user", "proxy-user").
    const wchar_t lead = Folded(text[at]);
    if (lead == L'-' || lead == L'u' || lead == L'p') MaskOptionsFilePair(text, at, masked);
    if (at >= text.size() || text[at] != L'[') continue;
    const size_t host = at + 1;
    size_t close = host;
    while (close < text.size() && (IsKeyCharacter(text[close]))) ++close;
    if (close >= text.size() || text[close] != L']' ||
        std::find(text.begin() + host, text.begin() + close, L'.') == text.begin() + close)
      continue;
    at = close + 1;
    // A port's digits follow the ':', or it is a Markdown link's label ("[rfc-6265-5.2.1]:
    // https://...").
    if (at < text.size() && text[at] == L':') {
      ++at;
      const size_t port = at;
      while (at < text.size() && IsDigit(text[at])) ++at;
      if (at == port) continue;
    }
    if (at >= text.size() || !IsBlank(text[at])) continue;
    while (at < text.size() && IsBlank(text[at])) ++at;
    const size_t pair = at;
    while (at < text.size() && !IsSpace(text[at])) ++at;
    const size_t end = at;
    while (at < text.size() && IsBlank(text[at])) ++at;
    if (at < text.size() && !IsLineEnd(text[at])) continue;
    const size_t colon = text.find(L':', pair);
    if (colon < end && colon > pair && colon + 1 < end) masked.Mask(colon + 1, end);
  }
}

}  // namespace masking
