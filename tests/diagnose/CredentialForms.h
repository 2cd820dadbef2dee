// Credential forms written by others, outside the project, kept beside its clone
// (shared/corpus/credential-forms, with its README) and read from there: each row a form with
// the place its secret stands, filled with a fresh secret of the row's shape, and each command
// form put in every place a command stands (MaskVariants.h's contexts).
#pragma once

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "MaskCorpus.h"
#include "MaskVariants.h"

namespace maskcorpus {

// The folder of the forms beside the source tree, or empty when there is none.
inline fs::path CredentialFormsFolder() {
  for (fs::path at = fs::absolute(VELMORA_TEST_SOURCE_DIR); at.has_relative_path();
       at = at.parent_path()) {
    if (fs::is_directory(at / "shared/corpus/credential-forms"))
      return at / "shared/corpus/credential-forms";
  }
  return {};
}

// A row of a set: its id, its tag ("common", "rare"), its kind, the shape of its secret and its
// text, the secret standing at "@@S@@". A look-alike row has an id and a text only.
struct CredentialForm {
  std::string id;
  std::string tag;
  std::string kind;
  std::string shape;
  std::string text;
};

// The string literals of a row written as a tuple of them ("('B001', 'common', ..., "text")"),
// their escapes read.
inline std::vector<std::string> Literals(const std::string& line) {
  std::vector<std::string> literals;
  for (size_t at = 0; at < line.size(); ++at) {
    const char quote = line[at];
    if (quote != '\'' && quote != '"') continue;
    std::string literal;
    for (++at; at < line.size() && line[at] != quote; ++at) {
      if (line[at] != '\\' || at + 1 == line.size()) {
        literal += line[at];
        continue;
      }
      const char next = line[++at];
      literal += next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
    }
    literals.push_back(literal);
  }
  return literals;
}

// The rows of a set's file whose id begins with `set` ("B", "C", "D", "L").
inline std::vector<CredentialForm> CredentialForms(const fs::path& file, char set) {
  std::vector<CredentialForm> forms;
  std::istringstream in(ReadAll(file));
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, 2, "('") != 0 || line.size() < 3 || line[2] != set) continue;
    const std::vector<std::string> fields = Literals(line);
    if (fields.size() == 5) forms.push_back({fields[0], fields[1], fields[2], fields[3], fields[4]});
    else if (fields.size() == 2) forms.push_back({fields[0], "", "", "", fields[1]});
  }
  return forms;
}

// A fresh secret of a shape the sets name, and the parts of it that must be gone from the
// record (a provider's prefix, a token's public numbers and a web token's header may stay; a
// key's block line by line).
class CredentialShapes {
 public:
  explicit CredentialShapes(unsigned seed) : random_(seed) {}

  std::string Make(const std::string& name) {
    static const std::string kAlnum =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static const std::string kHex = "0123456789abcdef";
    static const std::string kB64u = kAlnum + "-_";
    static const std::string kUpperDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static const std::map<std::string, std::string> kMarks = {
        {"q", "!#%&()*+,-./:;<=>?@[]^_|~"}, {"b", "%+,-.:=@^_~"},
        {"u", "-._~!*"},                    {"c", "!#%()*+,-./:<>?@[]^_|~"},
        {"x", "!#%()*+,-./:;=?@[]^_|~"},    {"pg", "%+,-.=@^_~"},
        {"any", "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"}};
    const auto marks = kMarks.find(name);
    if (marks != kMarks.end()) return Password(marks->second);
    const auto r = [&](const std::string& alphabet, size_t n) { return Random(alphabet, n); };
    if (name == "basic") return Base64("jdoe:" + Password(kMarks.at("q")));
    if (name == "ghp" || name == "ghs") return name + "_" + r(kAlnum, 36);
    if (name == "github_pat") return "github_pat_" + r(kAlnum, 22) + "_" + r(kAlnum, 59);
    if (name == "glpat") return "glpat-" + r(kB64u, 20);
    if (name == "npm") return "npm_" + r(kAlnum, 36);
    if (name == "pypi") return "pypi-AgEIcHlwaS5vcmc" + r(kB64u, 70);
    if (name == "awssk") return r(kAlnum + "/+", 40);
    if (name == "awssession") return "IQoJb3JpZ2luX2VjE" + r(kAlnum + "+/", 200);
    if (name == "hvs") return "hvs." + r(kAlnum, 24);
    if (name == "xoxb") return "xoxb-" + r("0123456789", 11) + "-" + r("0123456789", 13) + "-" + r(kAlnum, 24);
    if (name == "xoxp")
      return "xoxp-" + r("0123456789", 11) + "-" + r("0123456789", 11) + "-" +
             r("0123456789", 13) + "-" + r(kHex, 32);
    if (name == "slackhook") return r(kAlnum, 24);
    if (name == "sk_live" || name == "sk_test") return name + "_" + r(kAlnum, 24);
    if (name == "aiza") return "AIza" + r(kB64u, 35);
    if (name == "ya29") return "ya29." + r(kB64u, 120);
    if (name == "sendgrid") return "SG." + r(kB64u, 22) + "." + r(kB64u, 43);
    if (name == "hex32") return r(kHex, 32);
    if (name == "hex40") return r(kHex, 40);
    if (name == "hex64") return r(kHex, 64);
    if (name == "hex128") return r(kHex, 128);
    if (name == "openai") return "sk-" + r(kAlnum, 48);
    if (name == "jwt")
      return Base64Url("{\"alg\": \"HS256\", \"typ\": \"JWT\"}") + "." +
             Base64Url("{\"sub\": \"" + r(kAlnum, 10) + "\", \"iat\": 1700000000}") + "." +
             Base64Url(Bytes(32));
    if (name == "asp") return r("abcdefghijklmnopqrstuvwxyz", 4) + "-" + r("abcdefghijklmnopqrstuvwxyz", 4) + "-" +
                              r("abcdefghijklmnopqrstuvwxyz", 4) + "-" + r("abcdefghijklmnopqrstuvwxyz", 4);
    if (name == "fvrk") {
      std::string key;
      for (int group = 0; group < 6; ++group) key += (group ? "-" : "") + r(kUpperDigits, 4);
      return key;
    }
    if (name == "azkey") return Base64(Bytes(64));
    if (name == "azsig") {
      std::string sig;
      for (const char c : Base64(Bytes(32)))
        sig += c == '+' ? "%2B" : c == '/' ? "%2F" : c == '=' ? "%3D" : std::string(1, c);
      return sig;
    }
    if (name == "wgkey") return Base64(Bytes(32));
    if (name == "b64_24") return Base64(Bytes(24));
    if (name == "b64long") return Base64(Bytes(180));
    if (name == "djangokey") return "django-insecure-" + r("abcdefghijklmnopqrstuvwxyz0123456789!@#$%^&*(-_=+)", 50);
    if (name == "telegram") return r("123456789", 1) + r("0123456789", 9) + ":AA" + r(kB64u, 33);
    if (name == "cio") return "cio" + r(kAlnum, 32);
    if (name == "rubygems") return "rubygems_" + r(kHex, 48);
    if (name == "dop") return "dop_v1_" + r(kHex, 64);
    if (name == "shpat") return "shpat_" + r(kHex, 32);
    if (name == "dckr") return "dckr_pat_" + r(kB64u, 27);
    if (name == "hf") return "hf_" + r(kAlnum, 34);
    if (name == "tskey") return "tskey-auth-" + r(kAlnum, 12) + "-" + r(kAlnum, 33);
    if (name == "ngrok") return r(kAlnum, 27) + "_" + r(kAlnum, 21);
    if (name == "uuid") {
      const std::string h = r(kHex, 32);
      return h.substr(0, 8) + "-" + h.substr(8, 4) + "-4" + h.substr(13, 3) + "-8" + h.substr(17, 3) +
             "-" + h.substr(20);
    }
    if (name == "tfc") return r(kAlnum, 14) + ".atlasv1." + r(kAlnum, 67);
    if (name == "mailgun") return "key-" + r(kHex, 32);
    if (name == "nrak") return "NRAK-" + r(kUpperDigits, 27);
    if (name == "totp") return r("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567", 32);
    const std::map<std::string, size_t> pems = {
        {"pemrsa", 600}, {"pemec", 121}, {"pemssh", 400}, {"pempgp", 300}, {"pemjson", 600}};
    const auto pem = pems.find(name);
    if (pem != pems.end()) {
      const std::string body = Base64(Bytes(pem->second));
      std::string lines;
      for (size_t at = 0; at < body.size(); at += 64)
        lines += (at ? (name == "pemjson" ? "\\n" : "\n") : "") + body.substr(at, 64);
      return lines;
    }
    return Password(kMarks.at("b"));
  }

  // The parts of `secret` that must not be left: its provider's prefix and public numbers off.
  static std::vector<std::string> Checked(std::string secret) {
    if (secret.compare(0, 3, "eyJ") == 0 && std::count(secret.begin(), secret.end(), '.') == 2) {
      const size_t dot = secret.find('.');
      const size_t second = secret.find('.', dot + 1);
      std::vector<std::string> parts = {secret.substr(dot + 1, second - dot - 1)};
      if (second + 1 < secret.size()) parts.push_back(secret.substr(second + 1));
      return parts;
    }
    if (secret.compare(0, 3, "xox") == 0) return {secret.substr(secret.rfind('-') + 1)};
    const size_t colon = secret.find(":AA");
    if (colon != std::string::npos && colon > 0 &&
        std::all_of(secret.begin(), secret.begin() + colon, [](char c) { return std::isdigit(c); }))
      return {secret.substr(colon + 3)};
    if (secret.compare(0, 3, "cio") == 0 && secret.size() == 35) secret = secret.substr(3);
    for (const char* prefix :
         {"github_pat_", "ghp_", "ghs_", "glpat-", "npm_", "pypi-AgEIcHlwaS5vcmc", "hvs.", "sk_live_",
          "sk_test_", "AIza", "ya29.", "SG.", "sk-", "dop_v1_", "shpat_", "dckr_pat_", "hf_",
          "tskey-auth-", "key-", "NRAK-", "rubygems_", "django-insecure-", "IQoJb3JpZ2luX2VjE",
          "AGE-SECRET-KEY-1", "squ_"}) {
      if (secret.compare(0, std::strlen(prefix), prefix) == 0) {
        secret = secret.substr(std::strlen(prefix));
        break;
      }
    }
    for (size_t at; (at = secret.find("\\n")) != std::string::npos;) secret.replace(at, 2, "\n");
    std::vector<std::string> parts;
    std::istringstream lines(secret);
    for (std::string line; std::getline(lines, line);)
      if (!line.empty()) parts.push_back(line);
    return parts;
  }

 private:
  // 12 to 16 letters and digits, one of each at least, one mark of `marks` inside.
  std::string Password(const std::string& marks) {
    static const std::string kAlnum =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const size_t n = 12 + Below(5);
    std::string word;
    do {
      word = Random(kAlnum, n);
    } while (std::none_of(word.begin(), word.end(), [](char c) { return std::isdigit(c); }) ||
             std::none_of(word.begin(), word.end(), [](char c) { return std::isalpha(c); }));
    word[1 + Below(n - 2)] = marks[Below(marks.size())];
    return word;
  }
  std::string Random(const std::string& alphabet, size_t n) {
    std::string word;
    while (word.size() < n) word += alphabet[Below(alphabet.size())];
    return word;
  }
  std::string Bytes(size_t n) {
    std::string bytes;
    while (bytes.size() < n) bytes += static_cast<char>(Below(256));
    return bytes;
  }
  static std::string Base64(const std::string& bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t at = 0; at < bytes.size(); at += 3) {
      unsigned value = static_cast<unsigned char>(bytes[at]) << 16;
      if (at + 1 < bytes.size()) value |= static_cast<unsigned char>(bytes[at + 1]) << 8;
      if (at + 2 < bytes.size()) value |= static_cast<unsigned char>(bytes[at + 2]);
      out += kAlphabet[value >> 18 & 63];
      out += kAlphabet[value >> 12 & 63];
      out += at + 1 < bytes.size() ? kAlphabet[value >> 6 & 63] : '=';
      out += at + 2 < bytes.size() ? kAlphabet[value & 63] : '=';
    }
    return out;
  }
  static std::string Base64Url(const std::string& bytes) {
    std::string out = Base64(bytes);
    while (!out.empty() && out.back() == '=') out.pop_back();
    for (char& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
    return out;
  }
  size_t Below(size_t n) { return random_() % n; }
  std::mt19937 random_;
};

// Whether none of `parts` is left in `masked`: no run of four of a part's characters (the part
// whole, when shorter).
inline bool CredentialHidden(const std::string& masked, const std::vector<std::string>& parts) {
  return NoRunLeft(masked, parts, 4);
}

// A form filled and put in a context: the line, and the parts of its secret to be gone.
struct FilledForm {
  const CredentialForm* form;
  std::string context;
  std::string line;
  std::vector<std::string> parts;
};

// Every form of the sets B, C and D filled with `seeds` fresh secrets each, each command form in
// every context and each other form as written; the secrets' parts also left out of the
// context's own words, so that a run of the context's text counts as no secret.
inline std::vector<FilledForm> FilledCredentialForms(const std::vector<CredentialForm>& forms,
                                                     unsigned seed, int seeds) {
  std::vector<FilledForm> filled;
  CredentialShapes shapes(seed);
  for (const CredentialForm& form : forms) {
    for (int turn = 0; turn < seeds; ++turn) {
      const std::string secret = shapes.Make(form.shape);
      std::string text = form.text;
      for (size_t at; (at = text.find("@@S@@")) != std::string::npos;) text.replace(at, 5, secret);
      const std::vector<std::string> parts = CredentialShapes::Checked(secret);
      // The sets' own forms are written with '\n' line ends, never a command of several lines.
      if (!IsCommandForm(form.text)) {
        filled.push_back({&form, "a line's start", text, parts});
        continue;
      }
      for (const Context& context : AllContexts()) {
        std::string line;
        if (InContext(context, text, line)) filled.push_back({&form, context.name, line, parts});
      }
    }
  }
  return filled;
}

}  // namespace maskcorpus
