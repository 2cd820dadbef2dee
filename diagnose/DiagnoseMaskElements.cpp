// peluxdiagnose's mask: the texts of XML elements and attributes named as secrets.
#include "DiagnoseMaskReaders.h"
#include "DiagnoseMaskTables.h"

#include "DiagnoseMaskShape.h"

#include <algorithm>
#include <cwchar>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace masking {

namespace {

// An XML start tag at `at` ("<name attributes>"): where its name begins, its local name (after a
// namespace) and where its text begins. False for an end tag, an empty element or what is no
// tag (StartTagAttributes).
struct StartTag {
  size_t qualified;
  size_t name;
  size_t nameEnd;
  size_t content;
};

// Whether [at, end), after a tag's name, holds its attributes: each a name given a value after
// a blank ('a="1"', "a='1'", "a=1"). What stands in angle brackets with words of another kind is
// no tag of a markup text: a repr ("<x.Session object at 0x10>"), "<Response [500]>".
bool StartTagAttributes(const std::wstring& text, size_t at, size_t end) {
  while (at < end) {
    const size_t blanks = at;
    while (at < end && IsBlank(text[at])) ++at;
    if (at == end) return true;
    const size_t name = at;
    while (at < end && (IsKeyCharacter(text[at]) || text[at] == L':')) ++at;
    if (at == blanks || at == name) return false;
    while (at < end && IsBlank(text[at])) ++at;
    if (at == end || text[at] != L'=') return false;
    ++at;
    while (at < end && IsBlank(text[at])) ++at;
    const size_t value = at;
    if (at < end && IsQuote(text[at])) {
      const wchar_t quote = text[at++];
      while (at < end && text[at] != quote) ++at;
      if (at++ == end) return false;
    } else {
      while (at < end && !IsBlank(text[at])) ++at;
      if (at == value) return false;
    }
  }
  return true;
}

bool StartTagAt(const std::wstring& text, size_t at, StartTag& tag) {
  size_t end = at + 1;
  while (end < text.size() && (IsKeyCharacter(text[end]) || text[end] == L':')) ++end;
  size_t name = end;
  while (name > at + 1 && text[name - 1] != L':') --name;
  if (name == end) return false;
  size_t close = end;
  while (close < text.size() && !IsOneOf(text[close], L"<>") && !IsLineEnd(text[close])) ++close;
  if (close >= text.size() || text[close] != L'>' || text[close - 1] == L'/' ||
      !StartTagAttributes(text, end, close))
    return false;
  tag = StartTag{at + 1, name, end, close + 1};
  return true;
}

// Whether a tag of any kind begins at `at`: an end tag, a start tag, a CDATA section, a comment
// or a declaration.
bool TagBeginsAt(const std::wstring& text, size_t at) {
  StartTag tag;
  return text.compare(at, 2, L"</") == 0 || text.compare(at, 2, L"<!") == 0 ||
         text.compare(at, 2, L"<?") == 0 || StartTagAt(text, at, tag);
}

// What CannotBeSecret says of the texts of elements, kept by the text and the characters around
// it: a document of many elements gives the same value in the same place again (a setting's
// "true", a placeholder repeated), and a value met again among the same characters is judged
// from what was found the first time. Only a short value of ASCII letters and digits is kept:
// CannotBeSecret reads no further than a few characters before and after such a value (the
// quote before it, a class's brace after it, a reader of the environment it begins: "ENV["),
// which the kAround characters on each side hold.
class JudgedValues {
 public:
  explicit JudgedValues(const std::wstring& text) : text_(text), kept_(text) {}

  bool CannotBeSecret(size_t start, size_t end, bool kindOnly) {
    if (end - start > kLongest ||
        !std::all_of(text_.begin() + start, text_.begin() + end, IsAsciiAlphaNumeric))
      return ::CannotBeSecret(text_, start, end, kindOnly);
    bool found = false;
    bool& cannot = kept_.Find(start > kAround ? start - kAround : 0, std::min(end + kAround, text_.size()),
                              start, end, kindOnly ? 1 : 0, found);
    if (!found) cannot = ::CannotBeSecret(text_, start, end, kindOnly);
    return cannot;
  }

 private:
  static const size_t kLongest = 64;
  static const size_t kAround = 16;
  const std::wstring& text_;
  KeptBySpan<bool> kept_;
};

// Where the texts of elements end, asked for in the text's order: at the element's end tag, at
// the next tag it runs into, past a CDATA section whole. An element whose end tag the text does
// not hold is no element of a markup text but a placeholder ("--token <token>") or a piece cut
// short: its text is masked to the next tag on its line or the line's end, and not at all where
// it begins with a blank or a line end (a placeholder and its description), so that the lines
// after it stay. The ends found last are kept (the end of a CDATA section, of a line): every
// look from before them ends there too, so that a text of many sections never closed is looked
// through once.
size_t SkipSpace(const std::wstring& text, size_t at);

class ElementTexts {
 public:
  explicit ElementTexts(const std::wstring& text) : text_(text) {}

  // Where the text of the element `tag` that begins at `from` ends: its first character, on
  // the start tag's line or, where the tag ends its line, on the next.
  size_t End(const StartTag& tag, size_t from) {
    static const wchar_t kData[] = L"<![CDATA[";
    if (text_.compare(from, std::wcslen(kData), kData) == 0) {
      const size_t end = DataEnd(from);
      return end == npos ? LineEndOf(from) : end;
    }
    size_t next = from;
    while (next < text_.size() && text_[next] != L'<' && !IsLineEnd(text_[next])) ++next;
    CountWork(next - from);
    if (next == text_.size()) next = npos;
    if (!Closed(tag)) {
      const bool placeholder = tag.content == text_.size() || IsSpace(text_[tag.content]);
      return placeholder ? from : std::min(next, text_.size());
    }
    if (next != npos && text_[next] == L'<') return next;
    // A text that runs past its line is the element's value where its own end tag ends it;
    // one that runs into another tag is a sentence about the tag ("the <auth> element,
    // described below ... If there are multiple <auth> elements"), no value.
    const size_t tagAt = text_.find(L'<', next);
    CountWork((tagAt == npos ? text_.size() : tagAt) - next);
    if (tagAt == npos || !TagBeginsAt(text_, tagAt)) return std::min(next, text_.size());
    const size_t nameLength = tag.nameEnd - tag.qualified;
    const size_t after = tagAt + 2 + nameLength;
    const bool ownEnd = text_.compare(tagAt, 2, L"</") == 0 &&
                        text_.compare(tagAt + 2, nameLength, text_, tag.qualified, nameLength) == 0 &&
                        after < text_.size() && (text_[after] == L'>' || IsSpace(text_[after]));
    return ownEnd ? tagAt : from;
  }

  // Whether an end tag of the element's name stands after its text's start.
  bool IsClosed(const StartTag& tag) { return Closed(tag); }

  // Where the CDATA section opening at `at` ends, past its "]]>", or npos when it is not closed.
  size_t DataEnd(size_t at) {
    if (at < dataFrom_ || (dataEnd_ != npos && at + 3 > dataEnd_)) {
      dataFrom_ = at;
      const size_t end = text_.find(L"]]>", at);
      CountWork((end == npos ? text_.size() : end) - at);
      dataEnd_ = end == npos ? npos : end + 3;
    }
    return dataEnd_;
  }

  // Where the name of a property list's key whose text [from, end) is ends: in a CDATA section,
  // at the first '<' inside it (each looked for once, however many keys share the section).
  size_t NameEnd(size_t from, size_t end) {
    static const wchar_t kData[] = L"<![CDATA[";
    const size_t length = std::wcslen(kData);
    if (text_.compare(from, length, kData) != 0) return end;
    if (from + length < tagFrom_ || from + length > tagAt_) {
      tagFrom_ = from + length;
      tagAt_ = text_.find(L'<', tagFrom_);
      CountWork((tagAt_ == npos ? text_.size() : tagAt_) - tagFrom_);
    }
    return std::min(end, tagAt_ == npos ? text_.size() : tagAt_);
  }

  // Where the element after a key's end tag that ends at `end` may begin: past the next '>' and
  // the blanks and line ends after it, or npos. Keys whose texts end alike share one look.
  size_t ValueAfter(size_t end) {
    if (end != valueFrom_) {
      valueFrom_ = end;
      const size_t next = text_.find(L'>', end);
      CountWork((next == npos ? text_.size() : next) - std::min(end, text_.size()));
      valueAt_ = next == npos ? npos : SkipSpace(text_, next + 1);
    }
    return valueAt_;
  }

  size_t LineEndOf(size_t at) {
    if (at < lineFrom_ || at > lineEnd_) {
      lineFrom_ = at;
      lineEnd_ = LineEnd(text_, at);
    }
    return lineEnd_;
  }

 private:
  // Whether an end tag of the element's name stands after its text's start. The end tags are
  // found once, the last of each name kept by the name's hash.
  bool Closed(const StartTag& tag) {
    const auto hash = [this](size_t start, size_t end) {
      return std::hash<std::wstring_view>()(std::wstring_view(text_.data() + start, end - start));
    };
    if (!closingsFound_) {
      closingsFound_ = true;
      for (size_t at = text_.find(L"</"); at != npos; at = text_.find(L"</", at + 2)) {
        size_t end = at + 2;
        while (end < text_.size() && (IsKeyCharacter(text_[end]) || text_[end] == L':')) ++end;
        if (end > at + 2) lastClosings_[hash(at + 2, end)] = at;
      }
    }
    const auto last = lastClosings_.find(hash(tag.qualified, tag.nameEnd));
    return last != lastClosings_.end() && last->second > tag.content;
  }

  const std::wstring& text_;
  size_t dataFrom_ = npos;
  size_t dataEnd_ = 0;
  size_t lineFrom_ = npos;
  size_t lineEnd_ = 0;
  size_t tagFrom_ = npos;
  size_t tagAt_ = 0;
  size_t valueFrom_ = npos;
  size_t valueAt_ = npos;
  bool closingsFound_ = false;
  std::unordered_map<size_t, size_t> lastClosings_;  // the last end tag's place by its name's hash
};

// Whether the tag [at, end) has a key or name attribute naming a secret (<setting
// name="Password">, <add key="DbPassword" .../>), and where its value attribute's value runs
// (npos when it has none).
bool NamesSecret(const std::wstring& text, size_t at, size_t end, JudgedNames& names, size_t& value,
                 size_t& valueEnd) {
  value = valueEnd = npos;
  size_t p = at + 1;
  while (p < end && (IsKeyCharacter(text[p]) || text[p] == L':')) ++p;  // the element's name
  if (p == at + 1) return false;
  bool secret = false;
  while (p < end) {
    while (p < end && IsBlank(text[p])) ++p;
    const size_t name = p;
    while (p < end && (IsKeyCharacter(text[p]) || text[p] == L':')) ++p;
    const size_t nameEnd = p;
    if (name == nameEnd) {
      ++p;
      continue;
    }
    while (p < end && IsBlank(text[p])) ++p;
    if (p >= end || text[p] != L'=') continue;
    ++p;
    while (p < end && IsBlank(text[p])) ++p;
    size_t start = p;
    wchar_t quote = L'\0';
    if (p < end && IsQuote(text[p])) {
      quote = text[p];
      start = ++p;
      while (p < end && text[p] != quote) ++p;
    } else {
      while (p < end && !IsBlank(text[p]) && text[p] != L'/') ++p;
    }
    const size_t stop = p;
    if (p < end) ++p;
    const size_t length = nameEnd - name;
    if ((length == 3 && MatchesAt(text, name, L"key")) ||
        (length == 4 && MatchesAt(text, name, L"name"))) {
      secret = secret || names.SecretWordIn(start, stop) != npos;
    } else if (length == 5 && MatchesAt(text, name, L"value")) {
      value = start;
      valueEnd = stop;
      // A quoted value may hold a '>': it runs on to its quote, if that stands on the line
      // before another tag.
      if (quote != L'\0' && stop == end && end < text.size() && text[end] == L'>') {
        size_t close = end;
        while (close < text.size() && !IsLineEnd(text[close]) && text[close] != L'<' &&
               text[close] != quote)
          ++close;
        if (close < text.size() && text[close] == quote) valueEnd = close;
      }
    }
  }
  return secret;
}

// Where the tag that begins at `at` ends: at the next '<', '>' or line end, so that each
// character is looked at for one tag only.
size_t TagEnd(const std::wstring& text, size_t at) {
  size_t end = at + 1;
  while (end < text.size() && !IsOneOf(text[end], L"<>") && !IsLineEnd(text[end])) ++end;
  CountWork(end - at);
  return end;
}

// Past the white space at `at`, line ends written "\n" included (a document inside a JSON
// string).
size_t SkipSpace(const std::wstring& text, size_t at) {
  const size_t from = at;
  while (at < text.size()) {
    if (IsSpace(text[at])) {
      ++at;
    } else if (text[at] == L'\\' && at + 1 < text.size() && IsOneOf(text[at + 1], L"nrt")) {
      at += 2;
    } else {
      break;
    }
  }
  CountWork(at - from);
  return at;
}

// Whether the text of the element whose text begins at `content` begins, after white space, with
// a child element: its value is in its children (<setting name="Password"><value>...</value>,
// <key>Tokens</key><array><string>...</string></array>).
bool HoldsElements(const std::wstring& text, size_t content) {
  content = SkipSpace(text, content);
  StartTag child;
  return content < text.size() && text[content] == L'<' && StartTagAt(text, content, child);
}

// The text of every element whose value is in its children, from the start tag at each of
// `starts` to its end tag (counting the tags between, a CDATA section's whole); the white space
// between tags stays. An element inside one being masked is masked with it, so that each
// character is looked at once however they nest. An element the text never closes masks only
// what stands on its start tag's line (an element inside it that is closed, all of its own):
// the lines after it are no value found.
void MaskElementTrees(const std::wstring& text, std::vector<size_t>& starts,
                      std::vector<size_t>& kindStarts, ElementTexts& texts, JudgedValues& judged,
                      Masked& masked) {
  static const wchar_t kData[] = L"<![CDATA[";
  OpenValues values(text, masked);
  values.Reserve(starts.size());
  std::sort(starts.begin(), starts.end());
  std::sort(kindStarts.begin(), kindStarts.end());
  size_t done = 0;
  for (size_t i = 0; i < starts.size(); ++i) {
    if (starts[i] < done) continue;
    size_t depth = 0;
    size_t inner = i;  // the next of `starts` the walk may meet
    size_t at = starts[i];
    // A property list's dictionary names its entries in <key> elements: a dictionary's own key
    // names are no value ("plist_keys" of a recipe maps "CFBundleShortVersionString" to a name).
    bool inKey = false;
    // Under a key that only names a kind of thing, what cannot be a secret stays, as a key's
    // value does ("version" a recipe's variable is named).
    const bool kindOnly = std::binary_search(kindStarts.begin(), kindStarts.end(), starts[i]);
    while (at < text.size()) {
      // The text before the next tag.
      size_t tag = text.find(L'<', at);
      if (tag == npos) tag = text.size();
      size_t last = tag;
      const size_t first = std::min(SkipSpace(text, at), last);
      while (last > first && IsSpace(text[last - 1])) --last;
      if (depth > 0 && last > first && !inKey && !(kindOnly && judged.CannotBeSecret(first, last, true)))
        values.Found(first, last);
      at = tag;
      if (tag >= text.size()) break;
      if (text.compare(tag, std::wcslen(kData), kData) == 0) {
        const size_t end = texts.DataEnd(tag);
        at = end == npos ? texts.LineEndOf(tag) : end;
        if (depth > 0) values.Found(tag, at);
        continue;
      }
      at = TagEnd(text, tag);
      StartTag element;
      if (text.compare(tag, 2, L"</") == 0) {
        inKey = false;
        if (depth > 0) values.Close(--depth);
      } else if (StartTagAt(text, tag, element)) {
        inKey = depth > 0 && WordIs(text, element.name, element.nameEnd, L"key");
        while (inner < starts.size() && starts[inner] < tag) ++inner;
        ++depth;
        if (inner < starts.size() && starts[inner] == tag) values.Open(tag, depth);
      }
      if (at < text.size() && text[at] == L'>') ++at;
      if (depth == 0) break;
    }
    values.Finish();
    done = at;
  }
}

}  // namespace

void MaskElements(const std::wstring& text, Masked& masked) {
  ElementTexts texts(text);
  JudgedNames names(text);
  JudgedValues values(text);
  std::vector<size_t> trees;
  std::vector<size_t> kindTrees;  // of `trees`, those under a key that only names a kind
  // `kindOnly` and `publicKey` as a key's (SecretKey).
  const auto maskText = [&](size_t at, const StartTag& tag, bool kindOnly, bool publicKey) {
    if (HoldsElements(text, tag.content)) {
      if (!publicKey) trees.push_back(at);
      if (!publicKey && kindOnly) kindTrees.push_back(at);
      return;
    }
    // The text may begin on the next line (<password>\n  <![CDATA[...]]>\n</password>): it is
    // masked from its first character to its last, the line ends around it kept.
    const size_t start = SkipSpace(text, tag.content);
    size_t end = texts.End(tag, start);
    while (end > start && IsSpace(text[end - 1])) --end;
    if (publicKey)
      masked.Keep(start, end);
    else if (end > start && !values.CannotBeSecret(start, end, kindOnly))
      masked.Mask(start, end);
  };
  for (size_t at = text.find(L'<'); at != npos; at = text.find(L'<', at + 1)) {
    // A tag whose key or name attribute names a secret has its value attribute masked, whatever
    // the tag is; its element's text too, where it is a start tag.
    size_t value, valueEnd;
    const bool namesSecret = NamesSecret(text, at, TagEnd(text, at), names, value, valueEnd);
    if (namesSecret && value != npos) masked.Mask(value, valueEnd);
    StartTag tag;
    if (!StartTagAt(text, at, tag)) continue;
    const bool plistKey = WordIs(text, tag.name, tag.nameEnd, L"key");
    // An element named a signature alone holds what was signed with, made to be read (an XML
    // signature's <Signature>, <SignatureValue>, <dsig:Signature>).
    if (!plistKey && names.SecretWordIn(tag.name, tag.nameEnd) != npos &&
        !names.SignatureWordsOnly(tag.name, tag.nameEnd)) {
      // A kind's word in angle brackets that no end tag closes is no element: an event of a
      // translation table ("<Key>q: Quit()"), a placeholder.
      const bool kindOnly = names.KindWordsOnly(tag.name, tag.nameEnd);
      if (!kindOnly || texts.IsClosed(tag)) maskText(at, tag, kindOnly, false);
      continue;
    }
    if (namesSecret) {
      maskText(at, tag, false, false);
      continue;
    }
    if (!plistKey) continue;
    const size_t end = texts.End(tag, tag.content);
    // A name in a CDATA section ends where a tag opens in it: a section closed far on, or never,
    // would have every <key> inside it judge the rest of the text as its name.
    const size_t nameEnd = texts.NameEnd(tag.content, end);
    const bool publicKey = NamesPublicKey(text, tag.content, nameEnd);
    const bool listedKey =
        std::any_of(kSecretPropertyListKeys.begin(), kSecretPropertyListKeys.end(),
                    [&](const wchar_t* key) {
                      return nameEnd - tag.content == std::wcslen(key) &&
                             text.compare(tag.content, nameEnd - tag.content, key) == 0;
                    });
    if (!publicKey && !listedKey && names.SecretWordIn(tag.content, nameEnd) == npos) continue;
    // A signature is what was signed with, made to be read ("CFBundleSignature"), as a key's
    // value elsewhere.
    if (!publicKey && !listedKey && names.SignatureWordsOnly(tag.content, nameEnd)) continue;
    // The value follows the key's end tag, blanks and line ends between.
    const size_t next = texts.ValueAfter(end);
    if (next == npos) continue;
    StartTag valueTag;
    if (next < text.size() && text[next] == L'<' && StartTagAt(text, next, valueTag))
      maskText(next, valueTag, names.KindWordsOnly(tag.content, end), publicKey);
  }
  MaskElementTrees(text, trees, kindTrees, texts, values, masked);
}

}  // namespace masking
