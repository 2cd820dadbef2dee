// peluxdiagnose's mask: what a value's shape and its key's last word say it cannot be, whatever
// secret word the key holds.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Whether the key [start, end) names something about a secret rather than the secret itself:
// its last word says what it is ("SessionTimeout", "InitialKeyRepeat", "AuthMethod",
// "TokenLifetime", "NSUserKeyEquivalents", "KeyError", "AppleKeyStore": a time, a way, a
// count, an error, a store), or it is named public ("SUPublicEDKey", "NEXT_PUBLIC_SITE"). A key whose last word
// is itself a secret word ("sessionToken", "timeoutPassword") is judged by the mask's words.
bool NamesNoSecret(const std::wstring& text, size_t start, size_t end);

// The same, `readBefore` set where the answer depends on where the key stands, on the text
// before it (a key of the one word "Key" given after the word before it: "CrashReporter Key:").
// Any other answer depends on the key's letters alone: what reads past them says so here.
bool NamesNoSecret(const std::wstring& text, size_t start, size_t end, bool& readBefore);

// Whether the key [start, end) names a public key ("SUPublicEDKey", "public_key", "pubkey",
// "publishable_key", "PublicKeyToken"): its value is meant to be read, however random it looks.
// A key holding a password word ("publicKeyPassword") still names a secret.
bool NamesPublicKey(const std::wstring& text, size_t start, size_t end);

// Whether the value [start, end) only says where a secret is kept: a variable ("$api_token",
// "${VAR:?msg}", "$$(cat /run/secrets/x)"), an expression of a workflow or a template anywhere in
// it ("${{ secrets.X }}", "{{ vault_password }}"), or the environment read by a program's words
// ("ENV["X"]", "std::env::var("X")", "process.env.X").
bool IsReference(const std::wstring& text, size_t start, size_t end);

// Whether the cookies of [start, end) ("a=1; b=2") each hold numbers parted by dots after a
// short tag at most ("_ga=GA1.2.1234567890.1700000000"): an analytics client's count and times,
// which let no one in. Any other cookie may be a session's.
bool CountersOnly(const std::wstring& text, size_t start, size_t end);

// Whether [start, end) is a word that says what became of a secret or of a check of one
// ("incorrect", "Changed", "NO", "created"), in any case.
bool IsStatusWord(const std::wstring& text, size_t start, size_t end);

// Whether the value [start, end) cannot be a secret, whatever key gives it: empty, a lone "-"
// (the value read from standard input), a boolean
// word (yes, no, true, false, on, off, enabled, disabled, in any case), a number of one to three
// digits, a null word ("(null)", "<null>", "nil", "null", "None", "undefined", YAML's "~"), a path
// ("/dev/null", "~/src", "./build", "/tmp"), or a public key's fingerprint ("SHA256:...", "MD5:..."). A
// comma or semicolon that ends a list's item is no part of the value. A PIN of four digits or a
// word under a password key can be one. Under a key whose secret words only name a kind of thing
// (`kindOnly`: a key, a session, a signature, an authentication, a cookie) numbers of up to ten
// digits (a session's or a key's number, a window's frame "0 0 800 600") and a word as people
// write one, of small letters after a first letter of any case ("Developer", "operation",
// "saml") cannot be one either: what such keys hold as
// secrets is random.
// Nor can a reference (IsReference), an address with no user's part ("http://localhost:5601"), a
// build service's mark of a secret it hid ("[secure]"), a prompt's placeholder ("%p"), a
// comparison ("!="), a call's result ("URLSession(configuration:"), a type before the ',' or ';'
// that ends a declaration ("BinaryLike,"), an age recipient, or what a Python string holds.
// Under a key or an option that can only hold a password (`passwordOnly`: "sshpass -p",
// "MYSQL_PWD=", "password:"), a number of any length is one ("619").
class ValueLooks;
bool CannotBeSecret(const std::wstring& text, size_t start, size_t end, bool kindOnly,
                    bool passwordOnly = false, ValueLooks* looks = nullptr);

// What CannotBeSecret's looks past a value found, kept for the next value of the same text that
// a reader asks about: a substitution's closer is looked for to the end of its line, and on a
// line of many values each look would cover the next one's again. Values may be asked about in
// any order; one before what was looked through begins a look anew.
class ValueLooks {
 public:
  // Whether `closer` stands in [from, bound) before any line end.
  bool ClosesBefore(const std::wstring& text, wchar_t closer, size_t from, size_t bound) {
    // Asked of each value of a line: one inside what was looked through is answered at once.
    const Look& look = looks_[closer == L')' ? 0 : 1];
    if (look.found && look.text == &text && from >= look.from && from <= look.to)
      return look.to < bound && text[look.to] == closer;
    return LooksForCloser(text, closer, from, bound);
  }

  // The end of the closer that balances the opener at `open` ('(' or '{'), before `bound` and
  // before a line end at `lineFrom` or after, or npos: the answer of a look from `open + 1`
  // counting openers and closers. The brackets of a line are matched once for all its values
  // (a line of many unclosed "(x" and one ")" at its end is not walked again from each). When
  // the answer comes from that pass and `kinds` is given, the kinds of character between the
  // brackets (as ReferenceEnd sorts them) are put there; otherwise it is left as it was.
  size_t BalancedEnd(const std::wstring& text, size_t open, size_t bound, size_t lineFrom, unsigned* kinds);

  // The end of the first "}}" from `from`, before `bound` and before a line end at `lineFrom` or
  // after, or npos, looked for once for the values of a line.
  size_t DoubleBraceEnd(const std::wstring& text, size_t from, size_t bound, size_t lineFrom);

 private:
  // [from, to) of `text` holds neither the closer nor a line end; `found`: text[to] is one.
  struct Look {
    const std::wstring* text = nullptr;
    size_t from = 0;
    size_t to = 0;
    bool found = false;
  };
  Look looks_[2];  // for ')' and for '}'

  // The openers met in [from, to) of `text`, each with where it was closed or where a line end
  // left it open; those still open are chained from `top`, each to the one before it. At most a
  // bounded number are kept: past it, the next value begins the matching anew from its opener.
  struct Matched {
    size_t at;
    size_t end;    // just past its closer; or the line end's place, `closed` false; npos while open
    size_t below;  // while open, the index of the opener still open before it, or npos
    bool closed;
  };
  struct Matches {
    const std::wstring* text = nullptr;
    size_t from = 0;
    size_t to = 0;
    size_t asked = 0;  // the index of the opener last asked of
    std::vector<Matched> openers;
    size_t top = static_cast<size_t>(-1);  // the index of the last opener still open, or npos
  };
  Matches matches_[2];  // for '(' and for '{'
  // Goes on matching from where `m` got to, until the opener numbered `index` is closed or left
  // open by a line end, or `bound`.
  static void MatchOn(Matches& m, const std::wstring& text, size_t index, size_t bound, wchar_t opener);
  Look braces_;          // for "}}": [from, to) holds none and no line end; `found`: one at `to`

  // The first place in [from, limit) of a character of the kind numbered `kind` (as
  // ReferenceEnd sorts a bracket's characters), or `limit`; what was looked through is kept.
  size_t FirstOfKind(const std::wstring& text, unsigned kind, size_t from, size_t limit);
  Look kinds_[3];  // [from, to) holds none of the kind; `found`: one at `to`

  bool LooksForCloser(const std::wstring& text, wchar_t closer, size_t from, size_t bound);

  // Goes on with `look` over `text` until a place where `stops` holds or `limit`; asked from
  // before where it began or past where it got to, it begins anew at `from`.
  template <typename Stops>
  static void LookOn(Look& look, const std::wstring& text, size_t from, size_t limit, Stops stops);
};

// The looks past values of the reader reading `text` on this thread, while the scope lasts:
// CannotBeSecret keeps them for the values of that text whose caller hands none, so that a
// reader asking of many values on one long line looks through the line once. Only the text the
// scope was made for is answered, which stays whole and unchanged while its reader runs; a
// text a reader builds for itself is looked through anew each time.
class ValueLooksScope {
 public:
  explicit ValueLooksScope(const std::wstring& text);
  ~ValueLooksScope();
  ValueLooksScope(const ValueLooksScope&) = delete;
  ValueLooksScope& operator=(const ValueLooksScope&) = delete;

  // The looks kept for `text`, or null when no scope on this thread was made for it.
  static ValueLooks* For(const std::wstring& text);

 private:
  const std::wstring& text_;
  ValueLooks looks_;
  ValueLooksScope* before_;
};

// Whether the key [start, end) ends in a password's word ("password", "DB_PASSWD", "MYSQL_PWD",
// "passphrase"): what it gives can only be a password.
bool EndsInPasswordWord(const std::wstring& text, size_t start, size_t end);

// Where the fingerprint of a public key that begins at `at` ("SHA256:" and its base64, "MD5:"
// and its hexadecimal pairs) ends, when a key's type or the word "fingerprint" stands among the
// few words before it on its line ("ssh2: ED25519 SHA256:...", "The ECDSA key fingerprint is
// SHA256:..."), or `at` for none. The look back is bounded, so that a line of many costs each
// a few words.
size_t PublicFingerprintEnd(const std::wstring& text, size_t at);
