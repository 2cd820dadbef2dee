// Reading the pages of docs/ that tests hold to the library.
#include "DocPages.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <utility>

#include "Sandbox.h"
#include "StringUtils.h"

namespace docpages {

namespace {

std::string Trimmed(const std::string& text) {
  const std::string::size_type first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The level of a heading line ("## x" is 2), 0 for any other line.
size_t HeadingLevel(const std::string& line) {
  const std::string::size_type hashes = line.find_first_not_of('#');
  if (hashes == 0 || hashes == std::string::npos || line[hashes] != ' ') return 0;
  return hashes;
}

bool IsTableLine(const std::string& line) { return line.rfind("|", 0) == 0; }

std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::string::size_type start = 1;
  for (std::string::size_type bar; (bar = line.find('|', start)) != std::string::npos;
       start = bar + 1)
    cells.push_back(Trimmed(line.substr(start, bar - start)));
  return cells;
}

// A value of the written form, parsed.
struct Node {
  enum Kind { kText, kList, kMap } kind = kText;
  std::string text;
  std::vector<Node> items;
  std::vector<std::pair<std::string, Node>> entries;
};

// Parses the value at `at`, a text ending at one of `stops` (or the end).
Node Parse(const std::string& s, size_t& at, const char* stops) {
  Node node;
  if (at < s.size() && (s[at] == '<' || s[at] == '[')) {
    const bool list = s[at] == '<';
    const char close = list ? '>' : ']';
    node.kind = list ? Node::kList : Node::kMap;
    ++at;
    if (at < s.size() && s[at] == close) {
      ++at;
      return node;
    }
    while (at < s.size()) {
      if (list) {
        node.items.push_back(Parse(s, at, ",>"));
      } else {
        const std::string::size_type equals = s.find('=', at);
        if (equals == std::string::npos) break;
        std::string key = s.substr(at, equals - at);
        at = equals + 1;
        node.entries.emplace_back(std::move(key), Parse(s, at, ",]"));
      }
      if (at < s.size() && s[at] == ',') {
        ++at;
        continue;
      }
      if (at < s.size() && s[at] == close) ++at;
      break;
    }
    return node;
  }
  const std::string::size_type end = s.find_first_of(stops, at);
  node.text = s.substr(at, end == std::string::npos ? std::string::npos : end - at);
  at = end == std::string::npos ? s.size() : end;
  return node;
}

Node Parsed(const std::string& written) {
  size_t at = 0;
  Node node = Parse(written, at, "");
  if (at != written.size()) {
    // Not of the written form after all: compared as the text it is.
    node = Node();
    node.text = written;
  }
  return node;
}

std::string Print(const Node& node) {
  switch (node.kind) {
    case Node::kText: return node.text;
    case Node::kList: {
      std::string text = "<";
      for (size_t i = 0; i < node.items.size(); ++i) text += (i ? "," : "") + Print(node.items[i]);
      return text + ">";
    }
    case Node::kMap: {
      std::vector<std::string> entries;
      for (const auto& entry : node.entries) entries.push_back(entry.first + "=" + Print(entry.second));
      std::sort(entries.begin(), entries.end());
      std::string text = "[";
      for (size_t i = 0; i < entries.size(); ++i) text += (i ? "," : "") + entries[i];
      return text + "]";
    }
  }
  return std::string();
}

bool Same(const Node& written, const Node& actual) {
  // "..." stands for any value, as the page writes one that differs from machine to machine.
  if (written.kind == Node::kText && written.text == "...") return true;
  if (written.kind == Node::kList && actual.kind == Node::kList) {
    const bool open = !written.items.empty() && written.items.back().kind == Node::kText &&
                      written.items.back().text == "...";
    const size_t fixed = written.items.size() - (open ? 1 : 0);
    if (open ? actual.items.size() < fixed : actual.items.size() != fixed) return false;
    for (size_t i = 0; i < fixed; ++i)
      if (!Same(written.items[i], actual.items[i])) return false;
    return true;
  }
  if (written.kind == Node::kMap && actual.kind == Node::kMap) {
    if (written.entries.size() != actual.entries.size()) return false;
    for (const auto& entry : written.entries) {
      const auto found = std::find_if(actual.entries.begin(), actual.entries.end(),
                                      [&](const auto& e) { return e.first == entry.first; });
      if (found == actual.entries.end() || !Same(entry.second, found->second)) return false;
    }
    return true;
  }
  return Print(written) == Print(actual);
}

}  // namespace

std::vector<std::string> Section(const std::string& page, const std::string& heading) {
  std::istringstream doc(testsupport::ReadFile(std::string(VELMORA_DOCS_DIR) + "/" + page));
  const size_t level = HeadingLevel(heading);
  std::vector<std::string> lines;
  bool inside = false;
  bool found = false;
  for (std::string line; std::getline(doc, line);) {
    const size_t lineLevel = HeadingLevel(line);
    if (inside && lineLevel != 0 && lineLevel <= level) break;
    if (inside) lines.push_back(line);
    if (line == heading) inside = found = true;
  }
  EXPECT_TRUE(found) << "no \"" << heading << "\" in docs/" << page;
  return lines;
}

std::vector<std::string> TableHeader(const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    if (IsTableLine(line)) return Cells(line);
  ADD_FAILURE() << "no table";
  return {};
}

std::vector<std::vector<std::string>> TableRows(const std::vector<std::string>& lines,
                                                size_t index) {
  std::vector<std::vector<std::string>> rows;
  size_t table = 0;
  int seen = 0;
  for (const std::string& line : lines) {
    if (!IsTableLine(line)) {
      if (seen > 0 && table++ == index) break;
      seen = 0;
      continue;
    }
    ++seen;
    // Past the header and its separator.
    if (table == index && seen > 2) rows.push_back(Cells(line));
  }
  EXPECT_FALSE(rows.empty()) << "no rows in table " << index;
  return rows;
}

std::vector<std::string> CodeBlock(const std::vector<std::string>& lines,
                                   const std::string& language, size_t index) {
  std::vector<std::string> block;
  size_t seen = 0;
  bool inside = false;
  for (const std::string& line : lines) {
    const std::string trimmed = Trimmed(line);
    if (!inside && trimmed == "```" + language) {
      inside = true;
      continue;
    }
    if (inside && trimmed == "```") {
      if (seen++ == index) return block;
      block.clear();
      inside = false;
      continue;
    }
    if (inside) block.push_back(line);
  }
  return std::vector<std::string>();
}

std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  for (std::string::size_type at; (at = text.find(separator, start)) != std::string::npos;
       start = at + separator.size())
    parts.push_back(text.substr(start, at - start));
  parts.push_back(text.substr(start));
  return parts;
}

int RunShellLines(const std::vector<std::string>& lines) {
  std::string script;
  for (const std::string& line : lines) script += line + "\n";
  const std::string path = "/tmp/docpages-script.sh";
  testsupport::WriteFile(path, script);
  const pid_t child = ::fork();
  if (child == 0) {
    ::execl("/bin/sh", "sh", path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string Unquoted(const std::string& cell) {
  if (cell.size() >= 2 && cell.front() == '`' && cell.back() == '`')
    return cell.substr(1, cell.size() - 2);
  return cell;
}

std::string Canonical(const std::string& written) { return Print(Parsed(written)); }

std::string Canonical(const typeProperty& value) {
  return Canonical(CStringUtils::WStringToString(value.toString()));
}

bool Matches(const std::string& written, const typeProperty& actual) {
  return Same(Parsed(written), Parsed(CStringUtils::WStringToString(actual.toString())));
}

}  // namespace docpages
