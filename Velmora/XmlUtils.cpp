// CXmlUtils: element, attribute and value lookups by searching XML text for markers.
#include "XmlUtils.h"

#include "ErrorInfo.h"
#include "Pelux_Defs.h"
#include "StringUtils.h"

namespace {

const uint64_t kNoPos = std::wstring::npos;

// The last position a range may reach: `to`, or the last character of the text when `to` lies
// at or beyond its end (for an empty text this is kNoPos).
uint64_t RangeLimit(const std::wstring& text, uint64_t to) {
  return to < text.size() ? to : static_cast<uint64_t>(text.size()) - 1;
}

// First occurrence of `pattern` at or after `from` that is not followed by an ASCII letter or
// digit (an occurrence followed by one belongs to a longer name).
uint64_t FindName(const std::wstring& text, const std::wstring& pattern, uint64_t from) {
  uint64_t pos = text.find(pattern, from);
  while (pos != kNoPos) {
    const uint64_t after = pos + pattern.size();
    if (after >= text.size() || !CStringUtils::IsAlphaNumeric(text[after])) break;
    pos = text.find(pattern, pos + 1);
  }
  return pos;
}

// The text of the inclusive span [start, end]. An end of kNoPos runs to the end of the text;
// an end before the start gives the empty text.
std::wstring SpanText(const std::wstring& text, uint64_t start, uint64_t end) {
  if (start >= text.size()) return std::wstring();
  if (end == kNoPos) return text.substr(start);
  if (end < start) return std::wstring();
  return text.substr(start, end - start + 1);
}

}  // namespace

int32_t CXmlUtils::GetElementPos(const std::wstring& text, const std::wstring& name,
                                 uint64_t from, uint64_t to, uint64_t& start, uint64_t& end) {
  const std::wstring pattern = L"<" + name;
  const uint64_t limit = RangeLimit(text, to);
  start = FindName(text, pattern, from);
  if (start == kNoPos || start >= limit) {
    end = kNoPos;
    return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  }

  const uint64_t close = text.find(L'>', start + pattern.size());
  if (close == kNoPos) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  if (text[close - 1] == L'/') {
    // Self-closing: the span ends one past its ">".
    end = close + 1;
    return PELUX_FUNNEL(PRC_OK);
  }

  const std::wstring endTag = L"</" + name + L">";
  const uint64_t tag = text.find(endTag, close);
  if (tag != kNoPos && tag < limit) {
    end = tag + endTag.size() - 1;
    return PELUX_FUNNEL(PRC_OK);
  }
  end = tag;
  return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
}

int32_t CXmlUtils::GetElementsPos(const std::wstring& text, uint64_t from, uint64_t to,
                                  const std::wstring& name,
                                  std::vector<std::pair<uint32_t, uint32_t>>& spans) {
  spans.clear();
  const uint64_t limit = RangeLimit(text, to);
  uint64_t start = kNoPos;
  uint64_t end = kNoPos;
  int32_t rc = GetElementPos(text, name, from, limit, start, end);
  while (rc == PRC_OK) {
    spans.emplace_back(static_cast<uint32_t>(start), static_cast<uint32_t>(end));
    rc = GetElementPos(text, name, end, limit, start, end);
  }
  if (!spans.empty() || rc == PRC_ERR_NOT_FOUND) return PRC_OK;
  return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
}

int32_t CXmlUtils::GetElements(const std::wstring& text, const std::wstring& name,
                               std::vector<std::wstring>& elements) {
  elements.clear();
  std::vector<std::pair<uint32_t, uint32_t>> spans;
  const int32_t rc = GetElementsPos(text, 0, kNoPos, name, spans);
  if (rc != PRC_OK) return PELUX_FUNNEL(rc);
  for (const auto& span : spans) elements.push_back(SpanText(text, span.first, span.second));
  return PRC_OK;
}

int32_t CXmlUtils::GetAttributePos(const std::wstring& text, const std::wstring& name,
                                   uint64_t from, uint64_t to, uint64_t& start, uint64_t& end) {
  const uint64_t limit = RangeLimit(text, to);
  const uint64_t at = FindName(text, L" " + name, from);
  if (at == kNoPos || at >= limit) {
    end = kNoPos;
    return PELUX_FUNNEL(PRC_ERR_NOT_FOUND);
  }
  // Whatever stands between the name and the opening quote is not looked at.
  const uint64_t open = text.find(L'"', at);
  if (open == kNoPos || open >= limit) {
    end = kNoPos;
    return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  }
  start = open + 1;
  const uint64_t close = text.find(L'"', start);
  if (close == kNoPos || close >= limit) {
    end = kNoPos;
    return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  }
  end = close - 1;
  return PELUX_FUNNEL(PRC_OK);
}

int32_t CXmlUtils::GetAttribute(const std::wstring& text, const std::wstring& name,
                                std::wstring& value) {
  value.clear();
  uint64_t start = kNoPos;
  uint64_t end = kNoPos;
  const int32_t rc = GetAttributePos(text, name, 0, kNoPos, start, end);
  if (rc != PRC_OK) return PELUX_FUNNEL(rc);
  value = SpanText(text, start, end);
  return PRC_OK;
}

int32_t CXmlUtils::GetValuePos(const std::wstring& text, uint64_t from, uint64_t to,
                               uint64_t& start, uint64_t& end) {
  const uint64_t limit = RangeLimit(text, to);
  start = text.find(L'>', from);
  const bool selfClosing = start != kNoPos && start > 0 && text[start - 1] == L'/';
  // The ">" must lie before the limit; a self-closing tag's ">" may also sit on it, as it does
  // when the element ends the text and the limit is clamped to the last character.
  if (start == kNoPos || start > limit || (start == limit && !selfClosing)) {
    end = kNoPos;
    return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  }
  const uint64_t close = start;
  start = close + 1;
  if (selfClosing) {
    // A self-closing tag holds the empty value.
    end = close;
    return PELUX_FUNNEL(PRC_OK);
  }
  const uint64_t lastOpen = text.rfind(L'<', limit);
  if (lastOpen == kNoPos) {
    end = kNoPos;
    return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  }
  // A "<" at position 0 wraps to kNoPos: the value then runs to the end of the text.
  end = lastOpen - 1;
  return PELUX_FUNNEL(PRC_OK);
}

int32_t CXmlUtils::GetValue(const std::wstring& text, std::wstring& value) {
  value.clear();
  uint64_t start = kNoPos;
  uint64_t end = kNoPos;
  const int32_t rc = GetValuePos(text, 0, kNoPos, start, end);
  if (rc != PRC_OK) return PELUX_FUNNEL(rc);
  value = SpanText(text, start, end);
  return PRC_OK;
}

int32_t CXmlUtils::GetFirstElementValue(const std::wstring& text, const std::wstring& element,
                                        const std::wstring& attribute, std::wstring& value) {
  value.clear();
  // A start tag without ">" leaves the end unset: the lookups below then run to the end of
  // the text.
  uint64_t elementStart = kNoPos;
  uint64_t elementEnd = kNoPos;
  GetElementPos(text, element, 0, kNoPos, elementStart, elementEnd);

  uint64_t start = kNoPos;
  uint64_t end = kNoPos;
  int32_t rc;
  if (!attribute.empty()) {
    rc = GetAttributePos(text, attribute, elementStart, elementEnd, start, end);
  } else {
    rc = GetValuePos(text, elementStart, elementEnd, start, end);
  }
  if (rc == PRC_OK) value = SpanText(text, start, end);

  if (value.empty() && rc != PRC_ERR_NOT_FOUND) return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
  return PELUX_FUNNEL(rc);
}

int32_t CXmlUtils::GetElementValue(const std::wstring& text, const std::wstring& element,
                                   const std::wstring& attribute,
                                   std::vector<std::wstring>& values) {
  values.clear();
  uint64_t elementStart = kNoPos;
  uint64_t elementEnd = kNoPos;
  int32_t rc = GetElementPos(text, element, 0, kNoPos, elementStart, elementEnd);
  if (rc != PRC_OK && rc != PRC_ERR_NOT_FOUND) return PELUX_FUNNEL(rc);

  while (rc == PRC_OK) {
    uint64_t start = kNoPos;
    uint64_t end = kNoPos;
    if (!attribute.empty()) {
      const int32_t found = GetAttributePos(text, attribute, elementStart, elementEnd, start, end);
      if (found == PRC_OK) {
        values.push_back(SpanText(text, start, end));
      } else if (found == PRC_ERR_NOT_FOUND) {
        values.emplace_back();
      }
    } else if (GetValuePos(text, elementStart, elementEnd, start, end) == PRC_OK) {
      values.push_back(SpanText(text, start, end));
    }
    rc = GetElementPos(text, element, elementEnd, kNoPos, elementStart, elementEnd);
  }
  if (!values.empty() || rc == PRC_ERR_NOT_FOUND) return PRC_OK;
  return PELUX_FUNNEL(PRC_ERR_INVALIDARGS);
}
