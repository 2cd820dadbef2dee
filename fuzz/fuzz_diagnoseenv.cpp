// peluxdiagnose's record of the environment: the input's NUL-separated pieces are the entries
// env prints (each followed by a line end). A byte 0x01 in a piece, after its first "=", stands
// for a credential in one of the shapes the record masks, chosen by the byte after it; a piece beginning with 0x02 is a variable named as a
// secret, its value the rest of the piece with the token on a last line of its own. With the
// whole environment given, as env prints it, the token must never reach the record. Given every
// second entry only (env printed lines of its own among them), each recorded variable must
// still keep its line end and have a narrow form.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "DiagnoseEnvironment.h"
#include "FuzzSupport.h"
#include "StringUtils.h"

namespace {

// Upper-case letters only, no key of a mask among them, and no end of it begins it again: no
// escape (\xHH, lower-case hex) nor the text around a placed token can make a further one.
const char kToken[] = "QZTOKENX";

// The masked shapes, most between white space; the token is put at the first "@".
const char* const kShapes[] = {
    " http://u:@@h.example:3128/ ",
    " u:@@h.example ",
    " u:@@\xe9quipe.example:3128 ",
    " password=@ ",
    " -Ddb.PassWd=\"@ w\" ",
    ",-Ddb.password=\"@ w\"",
    " --pwd='@' ",
    " Server=db;Pwd=@;Database=x ",
    " ?user=me&password=@&fmt=rss ",
    " Authorization: Basic @",
    " -H 'Proxy-Authorization: Digest @' ",
    " Bearer @ ",
};

std::string Shape(unsigned char choice) {
  std::string shape = kShapes[choice % (sizeof kShapes / sizeof kShapes[0])];
  shape.replace(shape.find('@'), 1, kToken);
  return shape;
}

// The piece with its credentials placed. A shape is placed only in the value: before the first
// "=" it would be part of the name, which is never masked.
std::string PlaceCredentials(const std::string& piece) {
  if (!piece.empty() && piece[0] == '\x02')
    return "Q6_TOKEN=" + piece.substr(1) + "\n" + kToken;
  const size_t equals = piece.find('=');
  std::string entry;
  for (size_t i = 0; i < piece.size(); ++i) {
    if (piece[i] != '\x01') {
      entry += piece[i];
      continue;
    }
    const unsigned char choice = i + 1 < piece.size() ? static_cast<unsigned char>(piece[++i]) : 0;
    if (equals != std::string::npos && i > equals) entry += Shape(choice);
  }
  return entry;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::string output;
  std::vector<std::string> everyEntry;
  std::vector<std::string> everySecond;
  size_t start = 0;
  for (size_t index = 0; start <= input.size(); ++index) {
    size_t end = input.find('\0', start);
    if (end == std::string::npos) end = input.size();
    const std::string entry = PlaceCredentials(input.substr(start, end - start));
    output += entry + "\n";
    everyEntry.push_back(entry);
    if (index % 2 == 0) everySecond.push_back(entry);
    start = end + 1;
  }
  for (const std::wstring& variable : RecordedVariables(output, everySecond)) {
    if (variable.empty() || variable.back() != L'\n')
      fuzzsupport::Fail("A variable lost its line end");
    if (CStringUtils::WStringToString(variable).empty())
      fuzzsupport::Fail("A variable has no narrow form");
  }
  // The token the input spells out itself is no credential placed in a shape.
  if (input.find(kToken) == std::string::npos) {
    const std::wstring token(kToken, kToken + sizeof kToken - 1);
    for (const std::wstring& variable : RecordedVariables(output, everyEntry)) {
      if (variable.find(token) != std::wstring::npos)
        fuzzsupport::Fail("A credential reached the record");
    }
  }

  const std::wstring text = fuzzsupport::WideText(data, size);
  const std::wstring masked = MaskVariable(text);
  const size_t equals = text.find(L'=');
  if (equals != std::wstring::npos && masked.compare(0, equals + 1, text, 0, equals + 1) != 0)
    fuzzsupport::Fail("Masking changed the name");
  fuzzsupport::EndInput();
  return 0;
}
