// peluxdiagnose's record of the environment: the input's NUL-separated pieces are the entries
// env prints (each followed by a line end), every second one also given as an entry of the
// environment; each recorded variable must keep its name and have a narrow form.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "DiagnoseEnvironment.h"
#include "FuzzSupport.h"
#include "StringUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::string output;
  std::vector<std::string> environment;
  size_t start = 0;
  for (size_t index = 0; start <= input.size(); ++index) {
    size_t end = input.find('\0', start);
    if (end == std::string::npos) end = input.size();
    const std::string entry = input.substr(start, end - start);
    output += entry + "\n";
    if (index % 2 == 0) environment.push_back(entry);
    start = end + 1;
  }
  for (const std::wstring& variable : RecordedVariables(output, environment)) {
    if (variable.empty() || variable.back() != L'\n')
      fuzzsupport::Fail("A variable lost its line end");
    if (CStringUtils::WStringToString(variable).empty())
      fuzzsupport::Fail("A variable has no narrow form");
  }

  const std::wstring text = fuzzsupport::WideText(data, size);
  const std::wstring masked = MaskVariable(text);
  const size_t equals = text.find(L'=');
  if (equals != std::wstring::npos && masked.compare(0, equals + 1, text, 0, equals + 1) != 0)
    fuzzsupport::Fail("Masking changed the name");
  fuzzsupport::EndInput();
  return 0;
}
