// The method-output standardiser: turns the raw integer or text an implementation read from
// another product's artefact into the value shape its interface method declares.
#include <ctime>
#include <string>

#include "ErrorInfo.h"
#include "GeneralUtils.h"
#include "PeluxTypes.h"
#include "Property.h"
#include "StringUtils.h"

namespace {

// typeProperty kinds.
enum : int { kInteger = 1, kTime = 2, kString = 3, kVector = 5, kMap = 6 };

// The description's text under `key`; empty when it is missing, not text, or the description
// is not a map.
std::wstring DescriptionText(const typeProperty* description, const wchar_t* key) {
  std::wstring value;
  if (description == nullptr || description->getMapVal(std::wstring(key), value) != PRC_OK)
    return std::wstring();
  return value;
}

typeTime TimeOfSeconds(int64_t seconds) { return typeTime(static_cast<time_t>(seconds)); }

struct OutputShape {
  std::wstring type;     // "RET_TYPE"
  std::wstring element;  // "RET_MAPVEC_TYPE"
  std::wstring key;      // "RET_MAP_KEY"
  bool isPath;           // "RET_PATH" is "1"
};

// Puts `element` into `output` as a one-element vector or a one-key map. False when the shape
// is neither, or a map has no key; `output` is then not touched.
bool StoreContainer(const OutputShape& shape, const typeProperty& element, typeProperty& output) {
  if (shape.type == L"VECTOR") {
    output.clear();
    output.addVecVal(element);
    return true;
  }
  if (shape.type == L"MAP" && !shape.key.empty()) {
    output.clear();
    output.addMapVal(shape.key, element);
    return true;
  }
  return false;
}

int32_t StandardiseInteger(const OutputShape& shape, int32_t number, typeProperty& output) {
  if (shape.type == L"INTEGER") return PRC_OK;
  if (shape.type == L"STRING") {
    output.setVal(CStringUtils::I32ToStr(number));
    return PRC_OK;
  }
  if (shape.type == L"TIME" && number > 0) {
    output.setVal(TimeOfSeconds(number));
    return PRC_OK;
  }

  typeProperty element;
  if (shape.element == L"INTEGER") {
    element.setVal(static_cast<int>(number));
  } else if (shape.element == L"STRING") {
    element.setVal(CStringUtils::I32ToStr(number));
  } else if (shape.element == L"TIME" && number > 0) {
    element.setVal(TimeOfSeconds(number));
  } else {
    return PELUX_FUNNEL(PRC_ERR_BAD_INPUT_PARAMS);
  }
  if (!StoreContainer(shape, element, output)) return PELUX_FUNNEL(PRC_ERR_BAD_INPUT_PARAMS);
  return PRC_OK;
}

int32_t StandardiseText(const OutputShape& shape, std::wstring text, typeProperty& output) {
  output.clear();
  if (shape.isPath) CStringUtils::EnsurePathFormat(text);

  if (shape.type == L"STRING") {
    output.setVal(text);
    return PRC_OK;
  }
  if (shape.type == L"INTEGER") {
    output.setVal(static_cast<int>(CStringUtils::StrToI32(text)));
    return PRC_OK;
  }
  if (shape.type == L"TIME") {
    const int64_t seconds = CStringUtils::StrToI64(text);
    if (seconds > 0) {
      output.setVal(TimeOfSeconds(seconds));
      return PRC_OK;
    }
    // Not a count of seconds: only the element type can still make something of it.
  } else if (shape.type == L"BOOLEAN") {
    std::wstring lower = text;
    CStringUtils::ToLower(lower);
    if (lower == L"0" || lower == L"no" || lower == L"disable") {
      output.setVal(0);
    } else if (lower == L"1" || lower == L"yes" || lower == L"enable") {
      output.setVal(1);
    }
    return PRC_OK;
  }

  typeProperty element;
  if (shape.element == L"STRING") {
    element.setVal(text);
  } else if (shape.element == L"INTEGER") {
    element.setVal(static_cast<int>(CStringUtils::StrToI32(text)));
  } else if (shape.element == L"TIME") {
    const int64_t seconds = CStringUtils::StrToI64(text);
    if (seconds <= 0) return PELUX_FUNNEL(PRC_ERR_BAD_INPUT_PARAMS);
    element.setVal(TimeOfSeconds(seconds));
  } else if (shape.element == L"BOOLEAN") {
    std::wstring lower = text;
    CStringUtils::ToLower(lower);
    element.setVal(lower == L"1" || lower == L"yes" || lower == L"enable" ? 1 : 0);
  } else {
    return PELUX_FUNNEL(PRC_ERR_BAD_INPUT_PARAMS);
  }

  if (StoreContainer(shape, element, output)) return PRC_OK;
  // A boolean element that fits no container leaves the output empty without a failure.
  if (shape.element == L"BOOLEAN" && shape.type != L"MAP") return PRC_OK;
  return PELUX_FUNNEL(PRC_ERR_BAD_INPUT_PARAMS);
}

}  // namespace

namespace Pelux {

int32_t CGeneralUtils::StandardlizeOuputOfReturnningMethod(const typeProperty* description,
                                                           typeProperty* output) {
  if (output == nullptr) return PELUX_FUNNEL(PRC_ERR_BAD_INPUT_PARAMS);

  OutputShape shape;
  shape.type = DescriptionText(description, L"RET_TYPE");
  shape.element = DescriptionText(description, L"RET_MAPVEC_TYPE");
  shape.key = DescriptionText(description, L"RET_MAP_KEY");
  shape.isPath = DescriptionText(description, L"RET_PATH") == L"1";

  switch (output->getType()) {
    case kInteger: {
      int number = 0;
      output->getVal(number);
      return StandardiseInteger(shape, number, *output);
    }
    case kString: {
      std::wstring text;
      output->getVal(text);
      return StandardiseText(shape, text, *output);
    }
    default:
      // Any other raw value is left as it is: fine when it already has the declared kind.
      if ((output->getType() == kTime && shape.type == L"TIME") ||
          (output->getType() == kVector && shape.type == L"VECTOR") ||
          (output->getType() == kMap && shape.type == L"MAP"))
        return PRC_OK;
      return PELUX_FUNNEL(PRC_ERR_BAD_INPUT_PARAMS);
  }
}

}  // namespace Pelux
