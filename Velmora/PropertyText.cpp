// Text forms of typeProperty: plain, readable and signature, each with a C-string twin.
#include <cwchar>
#include <string>

#include "Property.h"

namespace {

wchar_t* NewCString(const std::wstring& text) {
  wchar_t* copy = new wchar_t[text.size() + 1];
  std::wmemcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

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

}  // namespace

std::wstring typeProperty::toString() const {
  switch (m_type) {
    case 1: return std::to_wstring(m_value.i);
    case 2: return m_value.time->toString();
    case 3: return *m_value.str;
    case 4: return BytesToText(*m_value.bytes);
    case 5: {
      std::wstring text = L"<";
      bool first = true;
      for (const typeProperty& element : *m_value.vec) {
        if (!first) text += L',';
        first = false;
        text += element.toString();
      }
      return text + L'>';
    }
    case 6: {
      std::wstring text = L"[";
      bool first = true;
      for (const auto& entry : *m_value.map) {
        if (!first) text += L',';
        first = false;
        text += entry.first;
        text += L'=';
        text += entry.second.toString();
      }
      return text + L']';
    }
    default: return std::wstring();
  }
}

wchar_t* typeProperty::toNoStlString() const { return NewCString(toString()); }

// The indent adds no blanks; vector elements get it increased by one, map values get 0.
std::wstring typeProperty::toPrettyString(int indent) const {
  switch (m_type) {
    case 3: return L"\"" + *m_value.str + L"\"";
    case 5: {
      std::wstring text = L"<";
      bool first = true;
      for (const typeProperty& element : *m_value.vec) {
        if (!first) text += L",\n";
        first = false;
        text += element.toPrettyString(indent + 1);
      }
      return text + L'>';
    }
    case 6: {
      std::wstring text = L"[";
      bool first = true;
      for (const auto& entry : *m_value.map) {
        if (!first) text += L", \n";
        first = false;
        text += entry.first;
        text += L'=';
        text += entry.second.toPrettyString(0);
      }
      return text + L']';
    }
    default: return toString();
  }
}

wchar_t* typeProperty::toPrettyNoStlString(int indent) const {
  return NewCString(toPrettyString(indent));
}

std::wstring typeProperty::toSignatureString() const {
  switch (m_type) {
    case 1: return L"UI32";
    case 2: return L"Time";
    case 3: return L"String";
    case 4: return L"ByteStream";
    case 5: {
      std::wstring text = L"Vector<";
      bool first = true;
      for (const typeProperty& element : *m_value.vec) {
        if (!first) text += L',';
        first = false;
        text += element.toSignatureString();
      }
      return text + L'>';
    }
    case 6: {
      std::wstring text = L"Map[";
      bool first = true;
      for (const auto& entry : *m_value.map) {
        if (!first) text += L',';
        first = false;
        text += entry.first;
        text += L'=';
        text += entry.second.toSignatureString();
      }
      return text + L']';
    }
    default: return L"UNINITIALIZED";
  }
}

wchar_t* typeProperty::toSignatureNoStlString() const { return NewCString(toSignatureString()); }
