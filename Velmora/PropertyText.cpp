// Text forms of typeProperty: plain, readable and signature, each with a C-string twin.
#include <cwchar>
#include <string>
#include <vector>

#include "Property.h"
#include "WideCString.h"

namespace {

// "{0x00,0x0A,0xFF}": each byte as two upper-case hexadecimal digits.
std::wstring BytesToText(const typeByteStream& bytes) {
  static const wchar_t kDigits[] = L"0123456789ABCDEF";
  const unsigned char* data = bytes.getConstPtr();
  const int32_t size = data ? bytes.getSize() : 0;
  std::wstring text = L"{";
  for (int32_t i = 0; i < size; ++i) {
    if (i > 0) text += L',';
    text += L"0x";
    text += kDigits[data[i] >> 4];
    text += kDigits[data[i] & 0x0F];
  }
  text += L'}';
  return text;
}

// The elements of a vector between `open` and ">", separated by `separator`, each as `form` gives it.
template <typename Form>
std::wstring JoinElements(const std::vector<typeProperty>& elements, const wchar_t* open,
                          const wchar_t* separator, Form form) {
  std::wstring text = open;
  bool first = true;
  for (const typeProperty& element : elements) {
    if (!first) text += separator;
    first = false;
    text += form(element);
  }
  return text + L'>';
}

// The entries of a map between `open` and "]" as key=value, separated by `separator`, each value
// as `form` gives it.
template <typename Map, typename Form>
std::wstring JoinEntries(const Map& entries, const wchar_t* open, const wchar_t* separator,
                         Form form) {
  std::wstring text = open;
  bool first = true;
  for (const auto& entry : entries) {
    if (!first) text += separator;
    first = false;
    text += entry.first;
    text += L'=';
    text += form(entry.second);
  }
  return text + L']';
}

}  // namespace

std::wstring typeProperty::toString() const {
  switch (m_type) {
    case 1: return std::to_wstring(m_value.i);
    case 2: return m_value.time->toString();
    case 3: return *m_value.str;
    case 4: return BytesToText(*m_value.bytes);
    case 5:
      return JoinElements(*m_value.vec, L"<", L",",
                          [](const typeProperty& value) { return value.toString(); });
    case 6:
      return JoinEntries(*m_value.map, L"[", L",",
                         [](const typeProperty& value) { return value.toString(); });
    default: return std::wstring();
  }
}

wchar_t* typeProperty::toNoStlString() const { return Pelux::NewWideCString(toString()); }

// The indent adds no blanks; vector elements get it increased by one, map values get 0.
std::wstring typeProperty::toPrettyString(int indent) const {
  switch (m_type) {
    case 3: return L"\"" + *m_value.str + L"\"";
    case 5:
      return JoinElements(*m_value.vec, L"<", L",\n", [indent](const typeProperty& value) {
        return value.toPrettyString(indent + 1);
      });
    case 6:
      return JoinEntries(*m_value.map, L"[", L", \n",
                         [](const typeProperty& value) { return value.toPrettyString(0); });
    default: return toString();
  }
}

wchar_t* typeProperty::toPrettyNoStlString(int indent) const {
  return Pelux::NewWideCString(toPrettyString(indent));
}

std::wstring typeProperty::toSignatureString() const {
  switch (m_type) {
    case 1: return L"UI32";
    case 2: return L"Time";
    case 3: return L"String";
    case 4: return L"ByteStream";
    case 5:
      return JoinElements(*m_value.vec, L"Vector<", L",",
                          [](const typeProperty& value) { return value.toSignatureString(); });
    case 6:
      return JoinEntries(*m_value.map, L"Map[", L",",
                         [](const typeProperty& value) { return value.toSignatureString(); });
    default: return L"UNINITIALIZED";
  }
}

wchar_t* typeProperty::toSignatureNoStlString() const { return Pelux::NewWideCString(toSignatureString()); }
