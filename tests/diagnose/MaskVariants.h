// Variants of the mask's forms that no list names: every form of the tools catalog and every
// example of docs/mask.md, written in each place a command stands (after a separator, a shell's
// history stamp, a word that runs another command, inside sh -c, a Dockerfile, a Makefile, a
// workflow) and in each spelling its tool accepts (quoted, "--opt=value", options in another
// order, a key's other separators, a password that begins with "-"), filled with fresh
// passwords holding every ASCII mark.
#pragma once

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "MaskCorpus.h"

namespace maskcorpus {

// One line (or text) to mask: where it stands and how it is spelled, its secrets, and the
// form it was made from.
struct Variant {
  std::string context;
  std::string spelling;
  std::string line;
  std::vector<std::string> values;
  std::string origin;
};

// A form with its secrets as placeholders ("{P}", "{Q}", "{R}", "{A}"), or with a secret of
// its own where the form needs that value's shape (`fixed`).
struct Template {
  std::string text;
  std::vector<std::string> fixed;
  std::string origin;
};

inline std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The examples of docs/mask.md, each a template: what the example's masked line hides is its
// secret, written as a placeholder where it looks like a password (the part after a user name,
// a scheme or a blank), kept as it stands where its shape matters (an age identity).
inline std::vector<Template> PageTemplates(const fs::path& page) {
  static const std::string kArrow = "` \xe2\x86\x92 `";
  const auto lineEnds = [](std::string text) {
    for (size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1))
      text.replace(at, 2, "\n");
    return text;
  };
  std::vector<Template> templates;
  std::istringstream in(ReadAll(page));
  for (std::string line; std::getline(in, line);) {
    const size_t arrow = line.find(kArrow);
    if (line.compare(0, 3, "  `") != 0 || arrow == std::string::npos || line.back() != '`')
      continue;
    const std::string text = lineEnds(line.substr(3, arrow - 3));
    const std::string masked =
        lineEnds(line.substr(arrow + kArrow.size(), line.size() - 1 - arrow - kArrow.size()));
    std::vector<std::string> pieces;
    for (size_t from = 0;;) {
      const size_t star = masked.find("***", from);
      pieces.push_back(masked.substr(from, star - from));
      if (star == std::string::npos) break;
      from = star + 3;
    }
    if (pieces.size() < 2 || text.compare(0, pieces[0].size(), pieces[0]) != 0) continue;
    // The masked spans, each between two pieces of the masked line.
    std::vector<std::pair<size_t, size_t>> spans;
    size_t at = pieces[0].size();
    bool aligned = true;
    for (size_t i = 1; i < pieces.size() && aligned; ++i) {
      size_t end;
      if (i + 1 == pieces.size()) {
        end = text.size() - pieces[i].size();
        aligned = text.size() >= pieces[i].size() + at &&
                  text.compare(end, pieces[i].size(), pieces[i]) == 0;
      } else {
        end = text.find(pieces[i], at + 1);
        aligned = end != std::string::npos;
      }
      if (aligned) spans.emplace_back(at, end);
      at = end + pieces[i].size();
    }
    if (!aligned) continue;
    Template made{"", {}, text};
    std::map<std::string, std::string> placeholders;
    size_t copied = 0;
    for (const auto& span : spans) {
      std::string secret = text.substr(span.first, span.second - span.first);
      const size_t cut = secret.find_last_of(" :");
      const size_t tail = cut == std::string::npos ? 0 : cut + 1;
      const std::string password = secret.substr(tail);
      made.text += text.substr(copied, span.first + tail - copied);
      if (password.size() >= 6 && password.size() <= 24) {
        if (placeholders.count(password) == 0)
          placeholders[password] = placeholders.empty() ? "{P}" : "{Q}";
        made.text += placeholders[password];
      } else {
        // A short word masked beside the secret is no secret of the example.
        made.text += password;
        if (password.size() >= 6) made.fixed.push_back(password);
      }
      copied = span.second;
    }
    made.text += text.substr(copied);
    templates.push_back(made);
  }
  return templates;
}

inline std::vector<Template> CatalogTemplates(const fs::path& path) {
  std::vector<Template> templates;
  std::istringstream in(ReadAll(path));
  for (std::string form; std::getline(in, form);) {
    if (form.empty() || form[0] == '#') continue;
    templates.push_back({Unescaped(form), {}, form});
  }
  return templates;
}

// Whether a form is a command a shell runs, so that it may stand wherever a command does: one
// line whose first word names a program (or a Dockerfile's ENV), of three words at least, no
// assignment or call of a language.
inline bool IsCommandForm(const std::string& text) {
  if (text.empty() || text.find('\n') != std::string::npos || !(std::islower(text[0]) ||
                                                                  text[0] == '/'))
    return text.compare(0, 4, "ENV ") == 0;
  const std::vector<std::string> words = Words(text);
  if (words.size() < 3 || words[0] == "new" || words[0] == "var" || words[0] == "my" ||
      words[0] == "const" || words[0] == "expect" || words[0] == "spawn")
    return false;
  for (const char c : words[0])
    if (!(std::isalnum(static_cast<unsigned char>(c)) || std::strchr("._/-\\", c) != nullptr))
      return false;
  // A method called without brackets ("req.basic_auth 'u', 'p'") is code, no command.
  if (words[0].find('.') != std::string::npos && words[0].find('/') == std::string::npos)
    return false;
  for (size_t i = 1; i < 3; ++i)
    if (words[i] == "=" || words[i] == ":=" || words[i].back() == ':') return false;
  return true;
}

// How a context writes the command inside it: as it stands, or as one word of a shell quoted
// with a quote the command does not hold, or single-quoted with each of its own quotes written
// as scripts and "bash -x" write one ('\'' or '"'"').
enum class Quoting { None, Choose, Backslash, DoubleQuoted };

// The places a command stands, each written around the command.
struct Context {
  const char* name;
  const char* before;
  const char* after;
  Quoting quoting;
};

const Context kContexts[] = {
    {"a line's start", "", "", Quoting::None},
    {"after ';'", "cd src;", "", Quoting::None},
    {"after '; '", "cd src; ", "", Quoting::None},
    {"after '&&'", "cd src&&", "", Quoting::None},
    {"after ' && '", "cd src && ", "", Quoting::None},
    {"after '||'", "false||", "", Quoting::None},
    {"after ' || '", "false || ", "", Quoting::None},
    {"after '|'", "true|", "", Quoting::None},
    {"after ' | '", "true | ", "", Quoting::None},
    {"after '&'", "sleep 1&", "", Quoting::None},
    {"after ' & '", "sleep 1 & ", "", Quoting::None},
    {"after a line end", "cd src\n", "", Quoting::None},
    {"zsh's history stamp", ": 1765951234:0;", "", Quoting::None},
    {"history's number", "  512  ", "", Quoting::None},
    {"sudo with options", "sudo -E -H -g staff ", "", Quoting::None},
    {"sudo -u ann", "sudo -u ann ", "", Quoting::None},
    {"env A=1", "env A=1 ", "", Quoting::None},
    {"nohup", "nohup ", "", Quoting::None},
    {"time", "time ", "", Quoting::None},
    {"exec", "exec ", "", Quoting::None},
    {"launchctl asuser", "launchctl asuser 501 sudo -u ann ", "", Quoting::None},
    {"xargs", "xargs ", "", Quoting::None},
    {"sh -c", "sh -c ", "", Quoting::Choose},
    {"Dockerfile RUN", "RUN ", "", Quoting::None},
    {"Makefile recipe", "deploy:\n\t", "", Quoting::None},
    {"YAML run:", "      run: ", "", Quoting::None},
};

// The places a command stands that the shell's grammar or a program's record of it makes: a
// command substitution, a subshell, backquotes, a command string handed to another program
// (its quotes inside written '\'' or '"'"'), the words that run another command,
// assignments before it and redirections after it, and where a command is written down:
// history, traces, a terminal's prompt, a CI log's step, sudo's log, YAML lists, a run: block.
const Context kShellContexts[] = {
    {"$( )", "out=$(", ")", Quoting::None},
    {"( )", "( ", " )", Quoting::None},
    {"backquotes", "x=`", "`", Quoting::None},
    {"bash -c with '\\''", "bash -c ", "", Quoting::Backslash},
    {"sh -c with '\"'\"'", "sh -c ", "", Quoting::DoubleQuoted},
    {"ssh host", "ssh mac01 ", "", Quoting::Backslash},
    {"su -c", "su - root -c ", "", Quoting::Backslash},
    {"eval", "eval ", "", Quoting::Backslash},
    {"docker exec sh -c", "docker exec -i app sh -c ", "", Quoting::Backslash},
    {"kubectl exec sh -c", "kubectl exec -it pod/app -- sh -c ", "", Quoting::Backslash},
    {"assignment before", "LANG=C ", "", Quoting::None},
    {"redirection after", "", " > /dev/null 2>&1", Quoting::None},
    {"arch -arm64", "arch -arm64 ", "", Quoting::None},
    {"caffeinate -i", "caffeinate -i ", "", Quoting::None},
    {"timeout 30", "timeout 30 ", "", Quoting::None},
    {"nice -n 10", "nice -n 10 ", "", Quoting::None},
    {"command", "command ", "", Quoting::None},
    {"if ...; then", "if true; then ", "; fi", Quoting::None},
    {"bash -x trace", "+ ", "", Quoting::None},
    {"zsh trace", "+deploy.sh:12> ", "", Quoting::None},
    {"zsh prompt", "ann@mac ~ % ", "", Quoting::None},
    {"$ prompt", "$ ", "", Quoting::None},
    {"fish history", "- cmd: ", "", Quoting::None},
    {"CI step line", "##[group]Run ", "", Quoting::None},
    {"sudo's COMMAND=", "Dec 17 10:02:11 mac sudo[812]:  ann : TTY=ttys001 ; PWD=/Users/ann ; USER=root ; COMMAND=/usr/bin/env ", "", Quoting::None},
    {"YAML list item", "script:\n  - ", "", Quoting::None},
    {"YAML run: block", "    run: |\n      ", "", Quoting::None},
};

// Every place a command stands: the separators' and runners' and those of the shell's grammar.
inline std::vector<Context> AllContexts() {
  std::vector<Context> all(std::begin(kContexts), std::end(kContexts));
  all.insert(all.end(), std::begin(kShellContexts), std::end(kShellContexts));
  return all;
}

// The form in the context: sh -c's argument quoted with a quote the form does not hold (none
// when it holds both).
inline bool InContext(const Context& context, const std::string& form, std::string& line) {
  if (context.quoting == Quoting::Backslash || context.quoting == Quoting::DoubleQuoted) {
    const char* inner = context.quoting == Quoting::Backslash ? "'\\''" : "'\"'\"'";
    std::string quoted;
    for (const char c : form) quoted += c == '\'' ? std::string(inner) : std::string(1, c);
    line = std::string(context.before) + "'" + quoted + "'" + context.after;
    return true;
  }
  if (context.quoting == Quoting::Choose) {
    const char quote = form.find('\'') == std::string::npos ? '\''
                       : form.find('"') == std::string::npos ? '"' : '\0';
    if (quote == '\0') return false;
    line = std::string(context.before) + quote + form + quote;
    return true;
  }
  line = context.before + form + context.after;
  return true;
}

inline bool IsWordEnd(const std::string& text, size_t at) {
  return at >= text.size() || std::isspace(static_cast<unsigned char>(text[at]));
}

// The spellings a tool accepts besides the one written, each a template or none where the form
// has no such place.
inline std::vector<std::pair<std::string, std::string>> Spellings(const std::string& form) {
  std::vector<std::pair<std::string, std::string>> spellings;
  const size_t at = form.find("{P}");
  if (at == std::string::npos) return spellings;
  const bool bare = (at == 0 || form[at - 1] == ' ') && IsWordEnd(form, at + 3);
  // A bare value quoted either way.
  if (bare && form.find('\n') == std::string::npos) {
    for (const char* quote : {"'", "\""})
      spellings.emplace_back(std::string("quoted ") + quote + "..." + quote,
                             form.substr(0, at) + quote + "{P}" + quote + form.substr(at + 3));
  }
  // "--name value" as "--name=value".
  const size_t option = at >= 2 ? form.rfind(' ', at - 2) : std::string::npos;
  if (bare && option != std::string::npos && form.compare(option + 1, 2, "--") == 0 &&
      form.find(' ', option + 1) == at - 1)
    spellings.emplace_back("--opt=value", form.substr(0, at - 1) + "=" + form.substr(at));
  // An option and its value before the option or option and value that precede it.
  if (bare && option != std::string::npos && form[option + 1] == '-' &&
      form.find(' ', option + 1) == at - 1 && option > 0) {
    const size_t previous = form.rfind(' ', option - 1);
    if (previous != std::string::npos) {
      size_t moved = previous + 1;
      if (form[moved] != '-' && moved > 1) {
        const size_t before = form.rfind(' ', previous - 1);
        if (before != std::string::npos && form[before + 1] == '-') moved = before + 1;
        else moved = std::string::npos;
      }
      // A property list's type before the value ("-replace Key -string value") is no option
      // of its own.
      const std::string valueOption = form.substr(option + 1, at - option - 2);
      static const std::set<std::string> kTypes = {"-string", "-integer", "-bool", "-float",
                                                   "-date", "-data", "-xml", "-json"};
      if (kTypes.count(valueOption) != 0) moved = std::string::npos;
      if (moved != std::string::npos && form[moved] == '-') {
        const std::string pair = form.substr(option + 1, at + 3 - option - 1);
        const std::string others = form.substr(moved, option - moved);
        spellings.emplace_back("options in another order",
                               form.substr(0, moved) + pair + " " + others + form.substr(at + 3));
      }
    }
  }
  // A key alone on its line before its value: its other separators.
  const std::vector<std::string> words = Words(form);
  if (form.find('\n') == std::string::npos && !words.empty() && std::isalpha(form[0])) {
    size_t sign = form.find_first_of("=:");
    size_t keyEnd = sign == std::string::npos ? 0 : sign;
    while (keyEnd > 0 && form[keyEnd - 1] == ' ') --keyEnd;
    size_t valueAt = sign == std::string::npos ? sign : form.find_first_not_of(' ', sign + 1);
    const bool keyLine = sign != std::string::npos && keyEnd > 0 &&
                         form.find_first_of(" ([{\"'", 0) >= keyEnd && valueAt == at;
    if (keyLine) {
      const std::string key = form.substr(0, keyEnd);
      for (const char* separator : {"=", " = ", ": ", ":"}) {
        if (form.compare(keyEnd, at - keyEnd, separator) == 0) continue;
        spellings.emplace_back(std::string("key") + separator + "value",
                               key + separator + form.substr(at));
      }
    }
  }
  return spellings;
}

// Fills a template's placeholders: {P} and {Q} with passwords made from `marks` (a password that
// begins with '-' where `dash`), {R} with a recovery key, {A} with an age identity.
inline Variant Filled(const std::string& form, const std::vector<std::string>& fixed,
                      Passwords& passwords, bool dash) {
  Variant variant;
  variant.line = form;
  variant.values = fixed;
  const std::string identity = passwords.AgeIdentity();
  for (const char* mark : {"{P}", "{Q}", "{R}", "{A}"}) {
    std::string value;
    std::string secret;
    if (mark[1] == 'R') {
      value = passwords.RecoveryKey();
    } else if (mark[1] == 'A') {
      value = identity;
      secret = identity.substr(identity.find('1') + 1);
    } else {
      value = passwords.Next();
      if (dash) value[0] = '-';
    }
    bool used = false;
    for (size_t at; (at = variant.line.find(mark)) != std::string::npos; used = true)
      variant.line.replace(at, 3, value);
    if (used) variant.values.push_back(secret.empty() ? value : secret);
  }
  return variant;
}

// The ASCII marks a password of the form may hold: all but a quote the form's writing holds,
// '<' in XML (written "&lt;" there) and ':' in a line of fields parted by ':'.
inline std::string MarksFor(const std::string& form) {
  std::string marks;
  const bool xml = form.find("</") != std::string::npos || form.find("/>") != std::string::npos;
  for (const char mark : std::string("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~")) {
    if ((std::strchr("\"'", mark) != nullptr && form.find(mark) != std::string::npos) ||
        (mark == '<' && xml) || (mark == ':' && form.find(' ') == std::string::npos))
      continue;
    marks += mark;
  }
  return marks;
}

// Every variant of every form: each command form in every context, each form in every
// spelling it allows; its passwords seeded by `seed`, each mark a form may hold used in turn.
inline std::vector<Variant> MaskVariants(const std::string& data, const std::string& page,
                                         unsigned seed) {
  std::vector<Template> templates = CatalogTemplates(data + "mask-form-catalog.txt");
  for (Template& held : CatalogTemplates(data + "mask-form-catalog-held.txt"))
    templates.push_back(std::move(held));
  for (Template& example : PageTemplates(page)) templates.push_back(std::move(example));
  std::vector<Variant> variants;
  unsigned turn = 0;
  std::mt19937 random(seed);
  const auto add = [&](const std::string& context, const std::string& spelling,
                       const std::string& form, const Template& made, bool dash) {
    const std::string marks = MarksFor(form);
    Passwords passwords(random(), std::string(1, marks[turn++ % marks.size()]));
    Variant variant = Filled(form, made.fixed, passwords, dash);
    variant.context = context;
    variant.spelling = spelling;
    variant.origin = made.text;
    variants.push_back(std::move(variant));
  };
  for (const Template& made : templates) {
    if (IsCommandForm(made.text)) {
      for (const Context& context : AllContexts()) {
        std::string line;
        if (InContext(context, made.text, line)) add(context.name, "as written", line, made, false);
      }
    } else {
      add("a line's start", "as written", made.text, made, false);
    }
    if (made.text.find("{P}") != std::string::npos)
      add("a line's start", "a password that begins with '-'", made.text, made, true);
    for (const auto& spelling : Spellings(made.text))
      add("a line's start", spelling.first, spelling.second, made, false);
  }
  return variants;
}

// Figures of a measure by a name (a context, a spelling): variants, and those masked.
struct Tally {
  size_t variants = 0;
  size_t masked = 0;
};

inline void ReportTallies(const std::string& title, const std::map<std::string, Tally>& tallies) {
  for (const auto& entry : tallies) {
    char line[256];
    std::snprintf(line, sizeof line, "%s %s: %zu of %zu masked (%.1f %%)", title.c_str(),
                  entry.first.c_str(), entry.second.masked, entry.second.variants,
                  100.0 * entry.second.masked / std::max<size_t>(entry.second.variants, 1));
    Summarize(line);
  }
}

}  // namespace maskcorpus
