// Text conversions, the escaping of outside bytes, INI and split helpers. The bytes go through
// every encoding conversion and are escaped as a console shows them; then
// the first line gives up to three arguments (tab between them) for the INI readers and the
// search and split helpers, which work on the rest. The rest is also Firefox's profiles.ini in a
// private home folder, read by the profile lookups.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <utf8.h>

#include <cstdio>
#include <cctype>
#include <cstdlib>

#include "FileUtils.h"
#include "FirefoxUtils.h"
#include "FuzzSupport.h"
#include "PeluxTypes.h"
#include "StringUtils.h"

namespace {

using namespace Pelux;

void Conversions(const uint8_t* data, size_t size) {
  std::wstring wide;
  CStringUtils::StringToWString(reinterpret_cast<const char*>(data), size, wide);
  CStringUtils::WStringToString(wide);
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  CStringUtils::MbcsStringToWString(bytes);
  CStringUtils::StringToWString(bytes);
  typeByteStream stream(data, static_cast<int32_t>(size));
  std::wstring fromFile;
  CStringUtils::ReadFileBufferIntoString(stream, fromFile);
  CStringUtils::WStringToString(fromFile);
  CStringUtils::WStringToString(CFileUtils::DecodeTextFileBytes(bytes));

  for (ConversionFlags flags : {strictConversion, lenientConversion}) {
    {
      std::vector<UTF16> target(size + 1);
      const UTF8* source = data;
      UTF16* out = target.data();
      ConvertUTF8toUTF16(&source, data + size, &out, target.data() + target.size(), flags);
    }
    {
      std::vector<UTF32> target(size + 1);
      const UTF8* source = data;
      UTF32* out = target.data();
      ConvertUTF8toUTF32(&source, data + size, &out, target.data() + target.size(), flags);
    }
    {
      std::vector<UTF16> units(size / 2);
      for (size_t i = 0; i < units.size(); i++) units[i] = static_cast<UTF16>(data[2 * i] | data[2 * i + 1] << 8);
      std::vector<UTF8> target(units.size() * 3 + 1);
      const UTF16* source = units.data();
      UTF8* out = target.data();
      ConvertUTF16toUTF8(&source, units.data() + units.size(), &out, target.data() + target.size(), flags);
    }
    {
      std::vector<UTF32> units(size / 4);
      for (size_t i = 0; i < units.size(); i++)
        units[i] = static_cast<UTF32>(data[4 * i]) | static_cast<UTF32>(data[4 * i + 1]) << 8 |
                   static_cast<UTF32>(data[4 * i + 2]) << 16 | static_cast<UTF32>(data[4 * i + 3]) << 24;
      std::vector<UTF8> target(units.size() * 4 + 1);
      const UTF32* source = units.data();
      UTF8* out = target.data();
      ConvertUTF32toUTF8(&source, units.data() + units.size(), &out, target.data() + target.size(), flags);
    }
  }
}

// The escaped form of any bytes is UTF-8 text without a control character or one that ends or
// reorders a line, every "\" begins "\\", "\xHH" or "\uHHHH"; for UTF-8 text the wide form
// writes the same.
void Escapes(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string shown = CStringUtils::Escaped(bytes);
  if (!utf8::is_valid(shown.begin(), shown.end())) fuzzsupport::Fail("An escaped text that is not UTF-8");
  for (auto at = shown.begin(); at != shown.end();) {
    const uint32_t c = utf8::unchecked::next(at);
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) fuzzsupport::Fail("A control character left in an escaped text");
    if (CStringUtils::EndsOrReordersLine(c)) fuzzsupport::Fail("A line or direction control left in an escaped text");
    if (c != '\\') continue;
    const auto hexDigits = [&at, &shown](long count) {
      if (shown.end() - at < count + 1) return false;
      for (long i = 1; i <= count; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(at[i]))) return false;
      return true;
    };
    if (at != shown.end() && *at == '\\') {
      ++at;
    } else if (!(at != shown.end() && ((*at == 'x' && hexDigits(2)) || (*at == 'u' && hexDigits(4))))) {
      fuzzsupport::Fail("A backslash that begins no escape");
    }
  }
  std::wstring wide;
  if (CStringUtils::DecodeUtf8Strict(bytes, wide) &&
      CStringUtils::WStringToString(CStringUtils::Escaped(wide)) != shown)
    fuzzsupport::Fail("The wide form escapes otherwise than the narrow one");
  // A log's line: whatever a caller left unescaped stays on it; what was escaped stays as it was.
  const std::string line = CStringUtils::OnOneLine(bytes);
  if (!utf8::is_valid(line.begin(), line.end())) fuzzsupport::Fail("A log's line that is not UTF-8");
  for (auto at = line.begin(); at != line.end();) {
    const uint32_t c = utf8::unchecked::next(at);
    if ((c < 0x20 && c != '\t') || (c >= 0x7f && c <= 0x9f) || CStringUtils::EndsOrReordersLine(c))
      fuzzsupport::Fail("A log's line that a character left in it ends or reorders");
  }
  if (CStringUtils::OnOneLine(shown) != shown) fuzzsupport::Fail("An escaped text changed on a log's line");
}

void TextHelpers(const uint8_t* data, size_t size) {
  std::string restBytes;
  const std::vector<std::string> raw = fuzzsupport::ArgumentLine(data, size, 3, restBytes);
  const std::wstring a = fuzzsupport::WideText(raw[0]);
  const std::wstring b = fuzzsupport::WideText(raw[1]);
  const std::wstring c = fuzzsupport::WideText(raw[2]);
  const std::wstring text = fuzzsupport::WideText(restBytes);

  std::wstring value;
  CStringUtils::ParseIniFileForValue(text, a, b, value);
  CStringUtils::Separate(text, a);
  CStringUtils::ExtractStringBetween(text, a, b);
  CStringUtils::ExtractStringBetweenEnhance(text, a, b);
  CStringUtils::ExtractStringBetweenReverse(text, a, b);
  CStringUtils::ParseSubstringFromString(text, a, b, c);
  const uint64_t start = text.size() / 2;
  CStringUtils::ParseSubstringFromString(text, std::wstring(), b, c, &start);
  std::vector<std::wstring> items;
  CStringUtils::ParseSubstringFromStringEx(text, items, a, b, c, 1, 1);
  items.clear();
  CStringUtils::ParseSubstringFromStringEx(text, items, a, b, c, 0, 0);
  std::wstring replaced = text;
  CStringUtils::ReplaceAll(replaced, a, b);
  CStringUtils::CaseInsensitiveFind(a, text);
  CStringUtils::Trim(text, a);
  CStringUtils::Trim(text);
  CStringUtils::BeginsWith(text, a, 1);
  CStringUtils::EndsWith(text, a, 1);
  CStringUtils::ReformatText(text);
  CStringUtils::RemoveNcurses(text);
  CStringUtils::GetVersionFromString(text, value);
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == L'[' || text[i] == L'(' || text[i] == L'{' || text[i] == L'<') {
      uint64_t from = i, to = 0;
      CStringUtils::FindEndOfBlock(text, from, to);
      break;
    }
  }
  int32_t month = 0;
  CStringUtils::ConvertMonthToLong(a, month);
  CStringUtils::BaseURLbyUpdateServerPolicy(a, value);
  CStringUtils::StrToI32(a);
  CStringUtils::StrToI64(a);
  CStringUtils::StrToUI64(a);
  CStringUtils::StrToDouble(a);
  std::wstring path = a;
  CStringUtils::EnsurePathFormat(path);
  std::wstring lower = text;
  CStringUtils::ToLower(lower);
  CStringUtils::ToUpper(lower);
}

// profiles.ini under a private home folder, which $HOME then names.
const std::string& ProfileIniPath() {
  static const std::string path = [] {
    std::string home = fuzzsupport::PrivateFolder() + "/home";
    std::string folder = home;
    for (const char* part : {"/Library", "/Application Support", "/Firefox"}) {
      mkdir(folder.c_str(), 0700);
      folder += part;
    }
    mkdir(folder.c_str(), 0700);
    setenv("HOME", home.c_str(), 1);
    return folder + "/profiles.ini";
  }();
  return path;
}

void ProfileIni(const uint8_t* data, size_t size) {
  std::string rest;
  const std::vector<std::string> args = fuzzsupport::ArgumentLine(data, size, 1, rest);
  FILE* file = std::fopen(ProfileIniPath().c_str(), "wbe");
  if (file == nullptr) return;
  const bool written = std::fwrite(rest.data(), 1, rest.size(), file) == rest.size();
  if (std::fclose(file) != 0 || !written) return;
  std::vector<std::wstring> names;
  CFirefoxUtils::GetFirefoxProfiles_12X(names);
  std::wstring folder;
  CFirefoxUtils::GetFirefoxProfileDir_12X(folder, fuzzsupport::WideText(args[0]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Conversions(data, size);
  Escapes(data, size);
  TextHelpers(data, size);
  ProfileIni(data, size);
  fuzzsupport::EndInput();
  return 0;
}
