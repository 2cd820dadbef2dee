// peluxdiagnose's record of the environment: env's output cut into variables, each written on
// its own with its credentials masked.
#include "DiagnoseEnvironment.h"

#include <cstdio>
#include <cwctype>

#include "DiagnoseMask.h"
#include "StringUtils.h"

namespace {

const size_t npos = std::wstring::npos;
const wchar_t kMask[] = L"***";

bool Contains(const std::wstring& text, const wchar_t* piece) { return text.find(piece) != npos; }

// The log goes to support staff: variables that hold credentials are recorded by name only.
// CRED also covers CREDENTIAL; PWD masks the working folder's variables too, a small loss
// beside MYSQL_PWD and its kind.
bool IsSecretName(const std::wstring& name) {
  std::wstring upper = name;
  for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
  for (const wchar_t* word : {L"PASS", L"PWD", L"SECRET", L"TOKEN", L"KEY", L"CRED", L"AUTH"}) {
    if (Contains(upper, word)) return true;
  }
  return false;
}

// The bytes as the log records them: masked (`mask`), and when they are not UTF-8 written with
// those above 0x7f as \xHH and "\" as "\\" (so that an escape is never mistaken for the
// text): one value of another encoding costs the log nothing but itself.
std::wstring RecordedText(const std::string& bytes, std::wstring (*mask)(const std::wstring&)) {
  std::vector<Pelux::UTF32> units(bytes.size() + 1);
  const Pelux::UTF8* source = reinterpret_cast<const Pelux::UTF8*>(bytes.data());
  Pelux::UTF32* target = units.data();
  if (Pelux::ConvertUTF8toUTF32(&source, source + bytes.size(), &target, target + units.size(),
                                Pelux::strictConversion) == Pelux::conversionOK)
    return mask(std::wstring(units.data(), target));
  // Masked while each byte still stands for itself, escaped only then: escaped first, the host
  // of "app:s3cret@\xe9quipe.example" begins with a "\", which no host does, and the password
  // before it was left in the clear.
  std::wstring text;
  for (const char byte : bytes) text += static_cast<wchar_t>(static_cast<unsigned char>(byte));
  std::wstring escaped;
  for (const wchar_t c : mask(text)) {
    if (c == L'\\') {
      escaped += L"\\\\";
    } else if (c >= 0x80) {
      wchar_t hex[5];
      std::swprintf(hex, 5, L"\\x%02x", static_cast<unsigned>(c));
      escaped += hex;
    } else {
      escaped += c;
    }
  }
  return escaped;
}

}  // namespace

std::wstring RecordedBytes(const std::string& bytes) { return RecordedText(bytes, MaskText); }

std::wstring MaskVariable(const std::wstring& variable) {
  const size_t equals = variable.find(L'=');
  if (equals != npos && IsSecretName(variable.substr(0, equals)))
    return variable.substr(0, equals + 1) + kMask;
  const size_t valueStart = equals == npos ? 0 : equals + 1;
  return variable.substr(0, valueStart) + MaskText(variable.substr(valueStart));
}

std::vector<std::wstring> RecordedVariables(const std::string& output,
                                            const std::vector<std::string>& environment) {
  // env prints the entries in the environment's own order, so each is looked for only where
  // the one before it ended. Taken longest first, an entry holding another and the first line
  // of the next ("Z=1\nAPI_TOKEN=first" beside "Z=1" and "API_TOKEN=first\nsecondLine...")
  // took that line from its owner, and the owner's further lines were recorded as variables of
  // their own, unmasked. A line no entry begins at is a variable of its own.
  size_t next = 0;
  std::vector<std::wstring> recorded;
  size_t position = 0;
  while (position < output.size()) {
    std::string variable;
    bool ended = true;
    const std::string* whole = next < environment.size() ? &environment[next] : nullptr;
    if (whole != nullptr && output.compare(position, whole->size(), *whole) == 0 &&
        position + whole->size() < output.size() && output[position + whole->size()] == '\n') {
      variable = *whole;
      position += whole->size() + 1;
      ++next;
    } else {
      const size_t newline = output.find('\n', position);
      ended = newline != std::string::npos;
      const size_t end = ended ? newline : output.size();
      variable = output.substr(position, end - position);
      position = ended ? end + 1 : end;
    }
    recorded.push_back(RecordedText(variable, MaskVariable) + (ended ? L"\n" : L""));
  }
  return recorded;
}
