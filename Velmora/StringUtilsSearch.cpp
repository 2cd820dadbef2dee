// CStringUtils: searching, splitting and text parsing.
#include "StringUtils.h"

#include "ErrorInfo.h"
#include "Pelux_Defs.h"

namespace {

const std::wstring::size_type kNoPos = std::wstring::npos;

bool IsDecimalDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

bool IsAsciiLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

}  // namespace

uint32_t CStringUtils::ReplaceAll(std::wstring& text, const std::wstring& search,
                                  const std::wstring& replacement) {
  // The empty text occurs everywhere: replacing it would never end.
  if (search.empty()) return 0;
  uint32_t count = 0;
  std::wstring::size_type pos = text.find(search);
  while (pos != kNoPos) {
    text.replace(pos, search.size(), replacement);
    ++count;
    pos = text.find(search, pos + replacement.size());
  }
  return count;
}

uint64_t CStringUtils::CaseInsensitiveFind(std::wstring what, std::wstring where) {
  ToLower(what);
  ToLower(where);
  return where.find(what);
}

std::wstring CStringUtils::Trim(const std::wstring& text, const std::wstring& chars) {
  const std::wstring::size_type first = text.find_first_not_of(chars);
  if (first == kNoPos) return std::wstring();
  const std::wstring::size_type last = text.find_last_not_of(chars);
  return text.substr(first, last - first + 1);
}

std::wstring CStringUtils::Trim(const std::wstring& text) { return Trim(text, L" \t\n"); }

bool CStringUtils::BeginsWith(const std::wstring& text, const std::wstring& prefix,
                              int8_t caseFlag) {
  if (prefix.size() > text.size()) return false;
  if (caseFlag == 1) {
    std::wstring t = text.substr(0, prefix.size());
    std::wstring p = prefix;
    ToUpper(t);
    ToUpper(p);
    return t == p;
  }
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool CStringUtils::EndsWith(const std::wstring& text, const std::wstring& suffix,
                            int8_t caseFlag) {
  if (suffix.size() > text.size()) return false;
  const std::wstring::size_type at = text.size() - suffix.size();
  if (caseFlag == 1) {
    std::wstring t = text.substr(at);
    std::wstring s = suffix;
    ToUpper(t);
    ToUpper(s);
    return t == s;
  }
  return text.compare(at, suffix.size(), suffix) == 0;
}

void CStringUtils::EnsurePathFormat(std::wstring& path) {
  if (path.empty()) return;
  const wchar_t last = path.back();
  if (last != L'/' && last != L'\\') path += L'/';
}

std::vector<std::wstring> CStringUtils::Separate(const std::wstring& text,
                                                 const std::wstring& delimiters) {
  std::vector<std::wstring> items;
  if (delimiters.empty()) return items;
  std::wstring::size_type pos = text.find_first_not_of(delimiters);
  while (pos != kNoPos) {
    const std::wstring::size_type stop = text.find_first_of(delimiters, pos);
    if (stop == kNoPos) {
      items.push_back(text.substr(pos));
      break;
    }
    items.push_back(text.substr(pos, stop - pos));
    pos = text.find_first_not_of(delimiters, stop);
  }
  return items;
}

std::wstring CStringUtils::ExtractStringBetween(const std::wstring& text,
                                                const std::wstring& begin,
                                                const std::wstring& end) {
  if (begin.empty()) return std::wstring();
  const std::wstring::size_type b = text.find(begin);
  if (b == kNoPos) return std::wstring();
  const std::wstring::size_type start = b + begin.size();
  if (end.empty()) return text.substr(start);
  const std::wstring::size_type e = text.find(end, start);
  if (e == kNoPos) return std::wstring();
  return text.substr(start, e - start);
}

std::wstring CStringUtils::ExtractStringBetweenEnhance(const std::wstring& text,
                                                       const std::wstring& begin,
                                                       const std::wstring& end) {
  if (begin.empty() && end.empty()) return std::wstring();
  if (end.empty()) {
    const std::wstring::size_type b = text.find(begin);
    if (b == kNoPos) return std::wstring();
    return text.substr(b + begin.size());
  }
  if (begin.empty()) {
    const std::wstring::size_type e = text.find(end);
    if (e == kNoPos) return std::wstring();
    return text.substr(0, e);
  }
  const std::wstring::size_type b = text.find(begin);
  if (b == kNoPos) return std::wstring();
  const std::wstring::size_type start = b + begin.size();
  const std::wstring::size_type e = text.find(end, start);
  if (e == kNoPos) return std::wstring();
  return text.substr(start, e - start);
}

std::wstring CStringUtils::ExtractStringBetweenReverse(const std::wstring& text,
                                                       const std::wstring& begin,
                                                       const std::wstring& end) {
  if (begin.empty() && end.empty()) return std::wstring();
  if (end.empty()) {
    const std::wstring::size_type b = text.rfind(begin);
    if (b == kNoPos) return std::wstring();
    return text.substr(b + begin.size());
  }
  if (begin.empty()) {
    const std::wstring::size_type e = text.rfind(end);
    if (e == kNoPos) return std::wstring();
    return text.substr(0, e);
  }
  const std::wstring::size_type e = text.rfind(end);
  // Nothing can stand in front of an end marker at position 0.
  if (e == kNoPos || e == 0) return std::wstring();
  const std::wstring::size_type b = text.rfind(begin, e - 1);
  if (b == kNoPos) return std::wstring();
  const std::wstring::size_type start = b + begin.size();
  if (start > e) return std::wstring();
  return text.substr(start, e - start);
}

std::wstring CStringUtils::ParseSubstringFromString(const std::wstring& text,
                                                    const std::wstring& first,
                                                    const std::wstring& second,
                                                    const std::wstring& end,
                                                    const uint64_t* start) {
  std::wstring::size_type pos = start ? *start : 0;
  if (!first.empty()) {
    // The first marker is always looked for from the beginning of the text.
    const std::wstring::size_type p = text.find(first);
    if (p == kNoPos) return std::wstring();
    pos = p + first.size();
  }
  if (!second.empty()) {
    const std::wstring::size_type p = text.find(second, pos);
    if (p == kNoPos) return std::wstring();
    pos = p + second.size();
  }
  // A start position past the end of the text leaves nothing to return.
  if (pos > text.size()) return std::wstring();
  if (!end.empty()) {
    const std::wstring::size_type p = text.find(end, pos);
    if (p != kNoPos) return text.substr(pos, p - pos);
  }
  return text.substr(pos);
}

int32_t CStringUtils::ParseSubstringFromStringEx(const std::wstring& text,
                                                 std::vector<std::wstring>& items,
                                                 const std::wstring& first,
                                                 const std::wstring& second,
                                                 const std::wstring& end, int32_t keepRest,
                                                 int32_t keepEmpty) {
  items.clear();
  if (text.empty()) return PRC_OK;
  std::wstring::size_type pos = 0;
  for (;;) {
    if (!first.empty()) {
      const std::wstring::size_type p = text.find(first, pos);
      if (p == kNoPos) return PRC_OK;
      pos = p + first.size();
    }
    if (!second.empty()) {
      const std::wstring::size_type p = text.find(second, pos);
      if (p == kNoPos) return PRC_OK;
      pos = p + second.size();
    }
    if (end.empty()) break;
    const std::wstring::size_type p = text.find(end, pos);
    if (p == kNoPos) break;
    if (keepEmpty != 0 || p > pos) items.push_back(text.substr(pos, p - pos));
    pos = p + end.size();
  }
  if (keepRest == 0) return PRC_ERR_GENERAL;
  if (pos < text.size() || keepEmpty != 0) items.push_back(text.substr(pos));
  return PRC_OK;
}

std::wstring CStringUtils::ReformatText(const std::wstring& text) {
  std::wstring joined;
  bool firstLine = true;
  for (const std::wstring& line : Separate(text, L"\n")) {
    if (!firstLine) joined += L' ';
    joined += Trim(line);
    firstLine = false;
  }
  return joined;
}

int32_t CStringUtils::ParseIniFileForValue(const std::wstring& iniText,
                                           const std::wstring& section, const std::wstring& key,
                                           std::wstring& value) {
  static const wchar_t kBlank[] = L" \t\n\r";
  bool inside = false;
  for (const std::wstring& rawLine : Separate(iniText, L"\n")) {
    std::wstring line = Trim(rawLine, kBlank);
    if (line.empty() || line[0] == L';' || line[0] == L'#') continue;

    if (line[0] == L'[') {
      const std::wstring::size_type close = line.find(L']', 1);
      const std::wstring name =
          close == kNoPos ? line.substr(1) : line.substr(1, close - 1);
      if (name == section) {
        // The wanted section starting again before its key was seen.
        if (inside) return PRC_ERR_GENERAL;
        inside = true;
      } else if (inside) {
        return PRC_ERR_NOT_FOUND;
      }
      continue;
    }

    // Key line; end-of-line comments go first.
    const std::wstring::size_type semicolon = line.find(L';');
    if (semicolon != kNoPos) line.erase(semicolon);
    const std::wstring::size_type hash = line.find(L'#');
    if (hash != kNoPos) line.erase(hash);
    const std::wstring::size_type eq = line.find(L'=');
    const std::wstring name = Trim(eq == kNoPos ? line : line.substr(0, eq), kBlank);
    if (inside && name == key) {
      value = eq == kNoPos ? std::wstring() : Trim(line.substr(eq + 1), kBlank);
      return PRC_OK;
    }
  }
  return PRC_ERR_NOT_FOUND;
}

int32_t CStringUtils::GetIniString(const std::wstring& /*iniText*/,
                                   const std::wstring& /*section*/,
                                   const std::wstring& /*key*/, std::wstring& /*value*/) {
  // There is no system INI reader on this platform.
  return PELUX_FUNNEL(PRC_ERR_GENERAL);
}

int32_t CStringUtils::GetVersionFromString(const std::wstring& text, std::wstring& version) {
  const std::wstring::size_type dot = text.find(L'.');
  if (dot == kNoPos) return PRC_ERR_GENERAL;

  std::wstring::size_type begin = dot;
  while (begin > 0 && IsDecimalDigit(text[begin - 1])) --begin;
  if (begin == dot) return PRC_ERR_GENERAL;

  std::wstring::size_type stop = dot + 1;
  while (stop < text.size() && (IsDecimalDigit(text[stop]) || text[stop] == L'.')) ++stop;
  if (stop == dot + 1) return PRC_ERR_GENERAL;

  version = text.substr(begin, stop - begin);
  return PRC_OK;
}

int32_t CStringUtils::ConvertMonthToLong(std::wstring text, int32_t& month) {
  static const wchar_t* const kMonths[] = {L"jan", L"feb", L"mar", L"apr", L"may", L"jun",
                                           L"jul", L"aug", L"sep", L"oct", L"nov", L"dec"};
  if (text.size() <= 2) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  for (int32_t i = 0; i < 12; ++i) {
    if (BeginsWith(text, kMonths[i], 1)) {
      month = i + 1;
      return PELUX_FUNNEL(PRC_OK);
    }
  }
  return PELUX_FUNNEL(PRC_ERR_GENERAL);
}

int32_t CStringUtils::BaseURLbyUpdateServerPolicy(const std::wstring& url,
                                                  std::wstring& baseUrl) {
  baseUrl = url;
  if (baseUrl.find(L"//") == kNoPos) baseUrl.insert(0, L"http://");
  const std::wstring::size_type slash = baseUrl.find(L'/', baseUrl.find(L"//") + 2);
  if (slash != kNoPos) baseUrl.erase(slash);
  ToLower(baseUrl);
  baseUrl = Trim(baseUrl);
  return PELUX_FUNNEL(PRC_OK);
}

int32_t CStringUtils::RemoveNcurses(const std::wstring& text, std::wstring& cleaned) {
  cleaned.clear();
  const std::wstring::size_type n = text.size();
  std::wstring::size_type i = 0;
  while (i < n) {
    const wchar_t c = text[i];
    if (c == 13) {
      ++i;
      continue;
    }
    if (c != 27) {
      cleaned += c;
      ++i;
      continue;
    }
    // An escape sequence: its second character tells where it ends.
    if (i + 1 >= n) return PELUX_FUNNEL(PRC_ERR_GENERAL);
    const wchar_t kind = text[i + 1];
    if (kind == L'[') {
      std::wstring::size_type j = i + 2;
      while (j < n && !IsAsciiLetter(text[j]) && text[j] != L'@') ++j;
      if (j >= n) return PELUX_FUNNEL(PRC_ERR_GENERAL);
      i = j + 1;
    } else if (kind == L'>') {
      i += 2;
    } else if (kind == L'(' || kind == L')') {
      if (i + 2 >= n) return PELUX_FUNNEL(PRC_ERR_GENERAL);
      i += 3;
    } else {
      return PELUX_FUNNEL(PRC_ERR_GENERAL);
    }
    cleaned += L'\n';
  }
  return PELUX_FUNNEL(PRC_OK);
}

std::wstring CStringUtils::RemoveNcurses(const std::wstring& text) {
  std::wstring cleaned;
  if (RemoveNcurses(text, cleaned) != PRC_OK) return std::wstring();
  return cleaned;
}

int32_t CStringUtils::FindEndOfBlock(const std::wstring& text, uint64_t& start, uint64_t& end) {
  end = start;
  if (start >= text.size()) return PELUX_FUNNEL(PRC_ERR_GENERAL);
  wchar_t open = text[start];
  wchar_t close;
  switch (open) {
    case L'[': close = L']'; break;
    case L'(': close = L')'; break;
    case L'{': close = L'}'; break;
    case L'<': close = L'>'; break;
    default: return PELUX_FUNNEL(PRC_ERR_GENERAL);
  }
  uint64_t depth = 1;
  for (uint64_t i = start + 1; i < text.size(); ++i) {
    end = i;
    if (text[i] == open) {
      ++depth;
    } else if (text[i] == close && --depth == 0) {
      return PELUX_FUNNEL(PRC_OK);
    }
  }
  return PELUX_FUNNEL(PRC_ERR_GENERAL);
}
