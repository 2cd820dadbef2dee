// peluxdiagnose's mask: its tables as data, the words, programs, calls and tokens its readers
// look for. Adding a form is adding a row.
#pragma once

#include <cstddef>
#include <vector>

namespace masking {

// The rows of a table defined in DiagnoseMaskTables.cpp, walked as the array they are.
template <typename Row>
class Table {
 public:
  template <size_t N>
  constexpr Table(const Row (&rows)[N]) : rows_(rows), size_(N) {}
  const Row* begin() const { return rows_; }
  const Row* end() const { return rows_ + size_; }
  size_t size() const { return size_; }
  const Row& operator[](size_t at) const { return rows_[at]; }

 private:
  const Row* rows_;
  size_t size_;
};

// How a row of kCommandRows gives its value.
enum class Takes {
  Next,         // the word after the option ("-p value")
  Glued,        // glued to the option ("-pvalue", "--password=value")
  NextOrGlued,  // either
  Words,        // the words after the row's subcommand or option that are no options, from the
                // `first` (1 for the first) to the command's end; first 0: its last such word
};

// A program's password option or position: the password is masked once the program stands
// before on the line (and its subcommand after it, where one is given: "docker run -p 8080:80"
// gives a port). Adding a tool is adding a row.
struct CommandRow {
  std::vector<const wchar_t*> programs;  // each also names those whose name begins so
  const wchar_t* subcommand;  // a word that follows the program, or nullptr; one ending in '.'
                              // is the beginning of a word ("http-basic.")
  const wchar_t* option;      // as given, in its case; for Words, the option after which the
                              // words count, or nullptr to count them after the subcommand
  Takes takes;
  size_t first;               // Words: the first word masked
  const wchar_t* after;       // the password follows one of these in its word, or nullptr
  const wchar_t* until;       // ... and ends before the last of these, or nullptr
  bool once;                  // only the first: sshpass's -p is its own, the ssh after it has one;
                              // for Words, the `first` word alone
  bool cluster;               // a one-letter option that may stand among others ("-nb")
};

// The words that introduce a key and its value parted by blanks, where a command stands (a
// line's start, after "sudo", a separator or sh's "-c"): Dockerfile's ENV, csh's setenv,
// launchctl setenv, fish's set -x, defaults write with its domain, PlistBuddy's Set and Add, the config set of
// package managers and servers, nginx's headers and parameters. "*" stands for any one word,
// "-*" for one option or more.
// After them come options, the key (secret when its words are), options and, for PlistBuddy, a
// type, then the value. A row without a key ("identified by") gives its value quoted next,
// wherever it stands on a line: a word after it is one of a sentence.
struct KeyPlace {
  std::vector<const wchar_t*> words;  // in any case
  bool key;                           // a key follows the words
  bool entry;  // the key is a property list's entry (":Password"), a type may follow it
};

// A word that runs the command after it (sudo, env, nohup, time, exec, xargs, launchctl asuser
// with its user, arch, caffeinate, timeout, command, ssh with its host): after its options,
// their values, its fixed arguments and, for env, the variables it sets, a command begins.
struct CommandRunner {
  std::vector<const wchar_t*> words;  // in any case
  size_t arguments;                   // the words after them before the options
  const wchar_t* valued;              // its options that take the next word, each followed by ' '
  bool assignments;                   // "NAME=value" words may follow its options
  size_t operands;                    // the words after its options before the command (ssh's
                                      // host, timeout's duration)
};

// The programs that read a password from standard input, and their option that says so.
struct StdinReader {
  const wchar_t* program;  // or nullptr for any
  const wchar_t* option;   // or nullptr: the program alone
  bool cluster;            // a one-letter option among others ("-kS")
  const wchar_t* after;    // the password follows this in the line given, or nullptr
};

// A call or constructor that takes a password among its arguments, by the last word of its name
// (in any case, standing as a word: "HTTPBasicAuth", "server.login", "new PDO"): the password
// is its argument of that place when that begins with a string written out
// ("char[] p = "...".toCharArray()" gives it too). Adding a call is adding a row.
struct CallRow {
  const wchar_t* name;  // in small letters
  size_t argument;      // 1 for the first; 0 for the one after an argument that names a secret
                        // (curl_setopt($ch, CURLOPT_USERPWD, "..."))
  bool rest;            // every later argument too, where the call's forms differ in which one
                        // is the password (sbt's Credentials("realm", "host", "user", "pw"))
  const wchar_t* after = nullptr;  // the password follows this in the string, which must hold
                                   // it after a user's name (Buffer.from("user:pw")), or nullptr
  const wchar_t* first = nullptr;  // a word the first argument's name must hold, in small
                                   // letters, where the call's name alone says too little
                                   // (Client(account_sid, "pw")), or nullptr
};

// Tokens of a well-known make, wherever they stand but inside another word: their prefix says
// what they are, so it stays, and the rest is masked.
struct TokenMake {
  const wchar_t* prefix;
  const wchar_t* characters;  // of the rest: "A" for upper-case letters and digits, "0" for
                              // letters and digits, "a" for letters, digits, '_' and '-', "."
                              // for those and '.'
  size_t shortest;            // the rest's least length: a short prefix takes a token's length,
                              // so that a word beginning so stays ("sk-SK", "npm_config_cache")
};

// The words that make a key secret, standing alone or ending a word of the key ("apikey",
// "clientSecret", "DBPASSWORD"); a word that only begins with one ("tokenizer", "secretary",
// "author", "keyboard", "passenger") is another word. A signature of a signed address
// ("&sig=", "X-Amz-Signature=") lets whoever holds it in as a password does, and people name
// passwords in their own languages ("mot_de_passe", "Kennwort", "contraseña", "пароль"). A
// wireless network's pre-shared key is its "psk".
extern const Table<const wchar_t*> kSecretWords;
extern const Table<const wchar_t*> kTokenProperties;
// Keys of a property list that hold a password under a name of no secret word, as the payload
// that defines them documents it (a SCEP payload's "Challenge"), written as the payload writes
// them.
extern const Table<const wchar_t*> kSecretPropertyListKeys;

// The architectures a package's name is given with ("xauth:amd64", "libsecret-1-0:arm64" in
// dpkg's and apt's lines): the name before them is a package's, no key.
extern const Table<const wchar_t*> kArchitectures;

extern const Table<CommandRow> kCommandRows;

extern const Table<KeyPlace> kKeyPlaces;

// The type words of PlistBuddy's Add.
extern const Table<const wchar_t*> kPlistTypes;

// The words after which a command begins.
extern const Table<const wchar_t*> kCommandLeads;

extern const Table<CommandRunner> kCommandRunners;

extern const Table<StdinReader> kStdinReaders;

extern const Table<CallRow> kCallRows;

// A longer prefix stands before a shorter one it begins with (sk-proj- before sk-).
extern const Table<TokenMake> kTokenMakes;

// The addresses of a chat's incoming webhook, whose path is the credential: whoever has it posts
// to the channel. What follows the address's fixed part is masked to the address's end.
extern const Table<const wchar_t*> kWebhookAddresses;

}  // namespace masking
