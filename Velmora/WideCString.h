// The wide C strings handed out by the "NoStl" forms of the interface.
#pragma once

#include <cwchar>
#include <string>

namespace Pelux {

// A new wide C string (array new) holding a copy of the text and its terminating NUL; freed with
// delete[] (Pelux_FreeTypeChar for hosts).
inline wchar_t* NewWideCString(const std::wstring& text) {
  wchar_t* copy = new wchar_t[text.size() + 1];
  std::wmemcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

}  // namespace Pelux
