// peluxdiagnose's mask: its readers, each of a kind of text, and what they share.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cwchar>
#include <string>
#include <vector>

#include "DiagnoseMaskWords.h"

namespace masking {

// The values a walk through nested brackets or elements is inside (each opened by a secret key)
// and the texts found in them: a value closed masks all of its own, one the text never closes
// only what stands on the line it opens on, so that the lines after it stay.
class OpenValues {
 public:
  OpenValues(const std::wstring& text, Masked& masked) : text_(text), masked_(masked) {}
  // Room for `values` opened in all, where the walk knows how many may open: a text of many
  // values never closed holds them all at once.
  void Reserve(size_t values) { open_.reserve(values); }
  // A value opens at `start`; the walk is `depth` deep inside it.
  void Open(size_t start, size_t depth) { open_.push_back(Value{start, depth, found_.size()}); }
  // A text of the innermost value open.
  void Found(size_t start, size_t end) { found_.emplace_back(start, end); }
  // The walk is `depth` deep after a closing: every value opened deeper is closed.
  void Close(size_t depth) {
    while (!open_.empty() && open_.back().depth > depth) {
      Mask(open_.back().firstFound, found_.size(), npos);
      found_.resize(open_.back().firstFound);
      open_.pop_back();
    }
  }
  // The walk ended: every value still open was never closed.
  void Finish() {
    size_t lineFrom = npos;
    size_t lineEnd = 0;
    for (size_t k = 0; k < open_.size(); ++k) {
      if (open_[k].start < lineFrom || open_[k].start > lineEnd) {
        lineFrom = open_[k].start;
        lineEnd = LineEnd(text_, lineFrom);
      }
      Mask(open_[k].firstFound, k + 1 < open_.size() ? open_[k + 1].firstFound : found_.size(),
           lineEnd);
    }
    open_.clear();
    found_.clear();
  }

 private:
  struct Value {
    size_t start;
    size_t depth;
    size_t firstFound;
  };
  void Mask(size_t first, size_t last, size_t lineEnd) {
    for (size_t i = first; i < last; ++i) {
      if (found_[i].first < lineEnd) masked_.Mask(found_[i].first, std::min(found_[i].second, lineEnd));
    }
  }

  const std::wstring& text_;
  Masked& masked_;
  std::vector<Value> open_;
  std::vector<std::pair<size_t, size_t>> found_;  // in the text's order
};

// Answers kept by the characters [from, to) of a text and a span [start, end) among them, with a
// salt for what else the answer was asked with, in kSlots places chosen by a hash of the
// characters: a text of many elements or calls holds few names and values, and one met again
// among the same characters is answered from what was found the first time, at the cost of one
// look at them. A place holds the answer found last for its hash.
template <typename Answer>
class KeptBySpan {
 public:
  explicit KeptBySpan(const std::wstring& text) : text_(text) {}

  // The answer kept for [start, end) among [from, to) with `salt`, `found` true; else the place's
  // answer emptied for it, `found` false.
  Answer& Find(size_t from, size_t to, size_t start, size_t end, unsigned salt, bool& found) {
    unsigned long hash = 14695981039346656037ul ^ salt;
    for (size_t at = from; at < to; ++at) hash = (hash ^ static_cast<unsigned long>(text_[at])) * 1099511628211ul;
    hash ^= hash >> 29;
    CountWork(to - from);
    Place& place = places_[hash % kSlots];
    found = place.from != npos && place.length == to - from && place.start == start - from &&
            place.end == end - from && place.salt == salt &&
            std::wmemcmp(text_.data() + place.from, text_.data() + from, to - from) == 0;
    if (!found) place = Place{from, to - from, start - from, end - from, salt, Answer{}};
    return place.answer;
  }

 private:
  static const size_t kSlots = 61;
  struct Place {
    size_t from = npos;  // where the characters kept begin in the text
    size_t length = 0;   // ... and how many they are
    size_t start = 0;    // where the span begins among them
    size_t end = 0;      // ... and where it ends
    unsigned salt = 0;
    Answer answer{};
  };
  const std::wstring& text_;
  Place places_[kSlots];
};

// The judgements of the names a reader meets (SecretWordIn, SignatureWordsOnly, KindWordsOnly),
// kept by the name. A judgement reads its name, the character after it and, where a blank after
// a letter stands before it, the word before that (NamesNoSecret's "CrashReporter Key"): a name
// is kept with the characters around it, and one after such a blank is judged anew each time.
class JudgedNames {
 public:
  explicit JudgedNames(const std::wstring& text) : text_(text), kept_(text) {}

  size_t SecretWordIn(size_t start, size_t end) {
    Judgement* judged = Find(start, end);
    if (judged == nullptr) return masking::SecretWordIn(text_, start, end);
    if ((judged->known & kSecret) == 0) {
      const size_t secret = masking::SecretWordIn(text_, start, end);
      judged->secret = secret == npos ? npos : secret - start;
      judged->known |= kSecret;
    }
    return judged->secret == npos ? npos : start + judged->secret;
  }

  bool SignatureWordsOnly(size_t start, size_t end) {
    return WordsOnly(start, end, kSignature, &Judgement::signature, masking::SignatureWordsOnly);
  }

  bool KindWordsOnly(size_t start, size_t end) {
    return WordsOnly(start, end, kKind, &Judgement::kind, masking::KindWordsOnly);
  }

 private:
  static const unsigned kSecret = 1, kSignature = 2, kKind = 4;
  struct Judgement {
    size_t secret = npos;  // from the name's start
    unsigned known = 0;
    bool signature = false;
    bool kind = false;
  };

  // Whether the name's words are all of one sort, as `judge` tells, kept under `bit` in `answer`.
  bool WordsOnly(size_t start, size_t end, unsigned bit, bool Judgement::*answer,
                 bool (*judge)(const std::wstring&, size_t, size_t)) {
    Judgement* judged = Find(start, end);
    if (judged == nullptr) return judge(text_, start, end);
    if ((judged->known & bit) == 0) {
      judged->*answer = judge(text_, start, end);
      judged->known |= bit;
    }
    return judged->*answer;
  }

  // The judgement kept for the name [start, end), emptied when another name held its place, or
  // nullptr for a name judged anew each time.
  Judgement* Find(size_t start, size_t end) {
    if (start > 1 && text_[start - 1] == L' ' && (IsLower(text_[start - 2]) || IsUpper(text_[start - 2])))
      return nullptr;
    bool found = false;
    return &kept_.Find(start > 0 ? start - 1 : 0, std::min(end + 1, text_.size()), start, end, 0, found);
  }

  const std::wstring& text_;
  KeptBySpan<Judgement> kept_;
};

// The value of every secret key (KeyBefore, OptionAt, SpacedKeyBefore), as options
// ("-Ddb.password=", "--password=", "--token x"), connection strings ("Server=db;Pwd=...;"), URL
// queries ("?user=me&token=..."), headers, YAML, INI, Ruby's hashes and JSON give it. Every key
// is found in the text as it stands, whatever a value before it took, and each value ends where
// the next key begins, so that the text is looked through about once however many keys it holds.
void MaskKeyedValues(const std::wstring& text, Masked& masked);

// The text of every XML element named as a secret key (<password>...</password>) or with a key
// or name attribute naming one (<setting name="Password">...</setting>), and of the element
// after a property list's <key> naming one (<key>Password</key><string>...</string>); the
// property list's <key> names themselves stay. An element whose value is in its children is
// masked in all of them (MaskElementTrees). Every tag is looked at, also inside a text masked:
// more masked, never less. The value attribute of every tag whose key or name attribute names a
// secret is masked too: <add key="DbPassword" value="..."/> (an application's settings file),
// <param name="password" value="..."/>.
void MaskElements(const std::wstring& text, Masked& masked);

// The password of every "scheme://user:password@" and scheme-relative "//user:password@" (after
// white space, a quote or a separator): a proxy's or a database's address carries one in a
// variable of any name. An address's user info ends at the last '@' of its authority, so the
// user name may hold an '@' or a '\' ("https://me@example.com:pw@git.example",
// "http://DOMAIN\me@corp:pw@proxy"): it ends at the first ':' with no '/' or white space before
// it. The password runs from there to the last '@' before the next white space or the next
// "://", so a password holding an '@' or a '/' is masked whole, several addresses in one value
// each, and a text of several lines line by line. Text after a port that holds an '@' is masked
// too ("ssh://me@host:8080/x?to=a@b" loses "8080/x?to=a"): more masked, never less. In an http,
// https or ftp address the whole user part is masked, name and password: a token stands there
// alone as often as with a name.
void MaskAddressPasswords(const std::wstring& text, Masked& masked);

// The password of "user:password@host" without a scheme, as proxy variables give it
// ("ftp_proxy=app:s3cret7@proxy:21"). The user is a whole word of the value (no '/', so a path
// is none) and not empty, so "host:port", "PATH=/usr/bin:/bin" and "DISPLAY=:0" never match;
// the password runs, as in an address with a scheme, to the last '@' before the next white
// space, and a host must follow it.
// Behind the gate: a form added here needs its trigger in GatedReaders (DiagnoseMask.cpp).
void MaskBareAddressPasswords(const std::wstring& text, Masked& masked);

// What follows a header that carries a credential whatever its form, to its line's end: the
// scheme and credentials of "Authorization:" and "Proxy-Authorization:", every cookie of
// "Cookie:" and "Set-Cookie:" (a session's cookie has any name), where a header stands
// (StandsAsHeader). A header quoted as a whole ("-H 'Authorization: Basic ...' -v") ends at its
// closing quote.
// Behind the gate: a form added here needs its trigger in GatedReaders (DiagnoseMask.cpp).
void MaskHeaders(const std::wstring& text, Masked& masked);

// The token after an authorization scheme and blanks on its line: after "Bearer" (any case)
// wherever it stands, as an Authorization header's value is often kept alone, and after "Basic"
// where a scheme stands. A quoted token ('Bearer "..."') runs to its closing quote.
// Behind the gate: a form added here needs its trigger in GatedReaders (DiagnoseMask.cpp).
void MaskSchemeTokens(const std::wstring& text, Masked& masked);

// The body of every private key's PEM block ("-----BEGIN OPENSSH PRIVATE KEY-----" and its
// kind), to its END line, also where the block is a JSON string with "\n" for its line ends.
// The BEGIN and END lines stay, to tell what was there. A block whose END line does not follow
// its body's lines (cut short, or a BEGIN line quoted alone) masks the rest of its BEGIN line and
// each base64 line of its body, each on its own line: the lines after it are no key.
void MaskPrivateKeys(const std::wstring& text, Masked& masked);

// The value a command word gives from `start` (a word of its own, or glued to its option) to
// the word's end `wordEnd`, or, quoted, to its closing quote: masked whole, or after the first
// of `after` (":" for "user:password", "%" for "user%password") when it is given. The words inside
// the quotes are still looked at one by one: a quote that is no value's ("-u'ser 2 curl --user
// me:...") must not hide an option.
// A quote of a command string handed to another program ('\'' and '"'"') and an escaped quote
// open a value as a quote does; under a program's password option (`passwordOnly`) a short
// number is a password too.
void MaskWordValue(const std::wstring& text, size_t start, size_t wordEnd, const wchar_t* after,
                   ClosingQuotes& quotes, Masked& masked, bool passwordOnly = false);

// Whether the word [start, end) ends a command: a separator of its own (";", "|", "&", "&&", "||")
// or a word that ends in ';'.
bool EndsCommand(const std::wstring& text, size_t start, size_t end);

// Whether the word [start, end) is a redirection ("> /dev/null", "2>&1", ">>log", "<<<"): 0 for
// none, 1 for one whole, 2 for an operator whose file is the next word.
// (Asked of every word of a command line: one that begins as no redirection does is passed
// inline; a redirection begins with its descriptor's digits, '&', '<' or '>'.)
size_t RedirectionAtOperator(const std::wstring& text, size_t start, size_t end);
inline size_t RedirectionAt(const std::wstring& text, size_t start, size_t end) {
  return start < end && (IsDigit(text[start]) || IsOneOf(text[start], L"&<>")) ? RedirectionAtOperator(text, start, end)
                                                                              : 0;
}

// Whether the word [start, end) is a cluster of one-dash letters that holds `letter`
// ("-nb" holds 'b'); `last`: as its last letter, where an option that takes a value stands.
bool ClusterHolds(const std::wstring& text, size_t start, size_t end, wchar_t letter, bool last);

// The passwords command lines give, line by line: curl's -u, --user and --proxy-user
// "user:password" (any program's: docker's "-u 1000:1000" costs the log little; alone or among
// other letters: "-su"), -p and -P after a user option on the line (not a port), the options and
// positions of kCommandRows and netrc's "password word". Words are split at blanks only, so that
// a command inside quotes or a JSON string is seen as well; a quoted value runs to its closing
// quote.
void MaskCommandPasswords(const std::wstring& text, Masked& masked);

// Joins each line that ends in a '\\' (an odd run of them) with the next as the shell does, in
// `read`, the copy of the text the readers read: the '\\' and the line's end are read as
// blanks, so that a command wrapped over lines is one line to every reader, and `masked` writes
// them as they stand (Masked::Joint). A '\\' glued to a word parts it from the next line's
// first word, where the shell would glue them: the value before it is masked all the same.
void JoinContinuedLines(std::wstring& read, Masked& masked);

// Where the command begins after a terminal's prompt at the line's start `line`, or `line` when
// none stands there, history's number and its date and time after it. A prompt is told by its
// end, the parts before it whatever they are: a word ending in '$', '#', '%' or '>' alone or after
// a prompt's parts ("MBP:~ admin$ ", "bash-3.2$ ", "[u@h ~]$ ", "u@h ~> ", "(base) ann@mac ~ %
// "), a theme's mark ("❯ ", "➜  app git:(main) ✗ ", a powerline's segments), a virtual
// environment's name alone ("(.venv) ").
size_t PromptEnd(const std::wstring& text, size_t line, size_t lineEnd);

// A word of a line: where it begins and ends.
struct LineWord {
  size_t start;
  size_t end;
};

// A program's name without its folder ("/usr/libexec/PlistBuddy"): the word after its last '/'.
LineWord ProgramName(const std::wstring& text, LineWord word);

// The words of the line [line, lineEnd), parted by blanks and by a separator glued to a word
// where a command the tables know follows it ("cd src&&setenv ...", zsh's history stamp
// ": 1765951234:0;echo ...", "echo 'x'|sudo -S"): the separator is then a word of its own. A
// separator before any other word stays in its word, as a password may hold one ("a;b").
// `blankParted` is room for the words parted by blanks alone; both are filled anew.
void LineWords(const std::wstring& text, size_t line, size_t lineEnd,
               std::vector<LineWord>& blankParted, std::vector<LineWord>& words);

// Which of a line's words begin a command: the first (after history's number or a YAML "run:"),
// the word after a separator or a word that runs another command (kCommandLeads), and the
// command a runner of kCommandRunners runs past its options, their values, its arguments and
// the variables it sets ("sudo -u ann defaults ...", "env A=1 setenv ...", "launchctl asuser
// 501 sudo -u ann ..."). Every table of commands, keys and readers asks here.
// `blankParted` and `words` are the line's as LineWords gave them.
void CommandStarts(const std::wstring& text, const std::vector<LineWord>& blankParted,
                   const std::vector<LineWord>& words, std::vector<bool>& starts);

// Keys and values parted by blanks, line by line: after the words of kKeyPlaces, a key alone
// with its value on its line (LoneKeyValue), what a script feeds a program's standard input
// (MaskStdinFeeds), and expect's "send" after a password's prompt.
void MaskSpacedKeys(const std::wstring& text, Masked& masked);

// The password argument of every call of kCallRows: an argument list is followed through its
// brackets and strings on its line, each string an argument of the innermost call open. A
// command of PowerShell gives its first argument after a blank ("ConvertTo-SecureString 'pw'").
void MaskCallArguments(const std::wstring& text, Masked& masked);

// The value of a JSON object's "value" whose "name" names a secret, as a browser's exported
// requests give their headers and cookies ({"name": "X-Api-Key", "value": "..."}): the look for
// the value goes to the object's end or the next "name", so that each character is looked at
// about once.
void MaskNamedValues(const std::wstring& text, Masked& masked);

// The value of a YAML list's item whose "name" (or "key") names a secret, on the line next to it
// ("- name: DB_PASSWORD" then "  value: ..."), as Kubernetes gives a container's environment.
void MaskNamedYamlValues(const std::wstring& text, Masked& masked);

// The values of a YAML section whose name says it holds secrets ("secureJsonData:" then, indented
// under it, "httpHeaderValue1: ..."; "secrets:"), whatever their own keys say; each value judged
// as a kind's is (a plain word, a number, a path or a reference stays).
void MaskSecretSections(const std::wstring& text, Masked& masked);

// The element after a property list's string that is an option naming a secret, as launchd's
// ProgramArguments give a program's arguments one a string ("<string>--api-key</string>" then
// "<string>...</string>").
void MaskArgumentArrays(const std::wstring& text, Masked& masked);

// The default and value of an HCL block labelled as a secret (variable "db_password" {
// default = "..." }), to the block's closing brace.
void MaskSecretBlocks(const std::wstring& text, Masked& masked);

// "user:password" where a file's form says a pair is one, though no "@host" follows: Bundler's
// BUNDLE_<HOST> settings ("BUNDLE_GEMS__EXAMPLE__COM: "user:pw"") and a line of Postfix's
// sasl_passwd ("[smtp.example.com]:587 user:pw").
void MaskUserPasswordPairs(const std::wstring& text, Masked& masked);

// Behind the gate: a form added here needs its trigger in GatedReaders (DiagnoseMask.cpp).
void MaskPrefixedTokens(const std::wstring& text, Masked& masked);

// A JSON web token wherever it stands but inside another word, masked whole: three base64url
// parts joined by dots, the first (its header, a JSON object) beginning "eyJ"; the signature may
// be empty (an unsigned token lets in as well). Each part is looked through once or twice.
void MaskWebTokens(const std::wstring& text, Masked& masked);

// Behind the gate: a form added here needs its trigger in GatedReaders (DiagnoseMask.cpp).
void MaskWebhookAddresses(const std::wstring& text, Masked& masked);

// What a prompt for a password gives after it on its line: "Password for alice: ...",
// "[sudo] password for me: ...", "Password for 'https://me@git.example': ...". The prompt ends
// at the first ':' before a blank or the line's end; the one found serves every prompt before
// it on the line, and a prompt in an answer masked is masked with it, so that a line of many is
// looked through once.
void MaskPromptAnswers(const std::wstring& text, Masked& masked);

// What a command typed after a terminal's prompt prints of a secret it names ("security
// find-generic-password -w", "vault kv get -field=password", "pass show x", "heroku
// auth:token"): each line after it that is one word alone, to the next prompt, a blank line or
// a few lines on.
void MaskPrintedSecrets(const std::wstring& text, Masked& masked);

// The password of every line of a PostgreSQL password file: "host:port:database:user:password",
// the port digits or "*", a field's own ':' written "\:". The password is the fifth field, to
// the line's end; a line of more fields (a user database's "name:*:-2:-2:...:/usr/bin/false")
// is none, nor one whose port is part of a time: a number of one or two digits joined by ':' to
// another ("job:10:22:14:done", "2026-12-16T10:22:ok:x:y"), as no server listens on such a port with a
// database so named.
void MaskPasswordFileLines(const std::wstring& text, Masked& masked);

}  // namespace masking
