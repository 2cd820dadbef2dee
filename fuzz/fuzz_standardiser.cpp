// The method-output standardiser: the input is five lines, the description's "RET_TYPE",
// "RET_MAPVEC_TYPE", "RET_MAP_KEY" and "RET_PATH" and the raw output (an integer when it starts
// with "#", else a text).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "GeneralUtils.h"
#include "Property.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> fields = fuzzsupport::Fields(data, size, 5);
  typeProperty description;
  const wchar_t* const keys[] = {L"RET_TYPE", L"RET_MAPVEC_TYPE", L"RET_MAP_KEY", L"RET_PATH"};
  for (int i = 0; i < 4; i++)
    if (!fields[i].empty()) description.addMapVal(keys[i], fuzzsupport::WideText(fields[i]));
  const typeProperty before(description);

  typeProperty output;
  const std::string& raw = fields[4];
  if (!raw.empty() && raw[0] == '#')
    output.setVal(static_cast<int>(std::strtol(raw.c_str() + 1, nullptr, 10)));
  else
    output.setVal(fuzzsupport::WideText(raw));
  CGeneralUtils::StandardlizeOuputOfReturnningMethod(&description, &output);
  if (!(description == before)) __builtin_trap();
  fuzzsupport::EndInput();
  return 0;
}
