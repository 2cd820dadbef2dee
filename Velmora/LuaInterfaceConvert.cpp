// Conversion between typed values and script values for the script host.
#include <climits>
#include <cmath>
#include <cstring>

#include "ErrorInfo.h"
#include "LuaInterface.h"
#include "LuaLayer.h"
#include "PeluxTypes.h"
#include "Property.h"
#include "ScriptModule.h"
#include "StringUtils.h"

namespace Pelux {

namespace {

// Values nested deeper than this are refused: a script can return a table that holds itself.
const int kMaxNesting = 1000;

// A script number as a signed 32-bit integer: truncated toward zero; out of range or not a
// number gives INT_MIN.
int NumberToInt(lua_Number n) {
  if (std::isnan(n) || n >= 2147483648.0 || n <= -2147483649.0) return INT_MIN;
  return static_cast<int>(n);
}

std::wstring NarrowToWide(const LuaLayer::LuaObject& object) {
  return CStringUtils::StringToWString(std::string(object.GetString(), object.StrLen()));
}

std::wstring WideText(const LuaLayer::LuaObject& object) {
  return std::wstring(reinterpret_cast<const wchar_t*>(object.GetWString()), object.StrLen());
}

// The time object a script value holds, when it is one made by the Pelux module's typeTime.
const typeTime* TimeObject(const LuaLayer::LuaObject& object) {
  if (object.Type() != LUA_TUSERDATA) return nullptr;
  lua_State* L = object.GetCState();
  LuaLayer::LuaAutoBlock block(L);
  object.Push();
  const scriptmodule::Object* record = scriptmodule::ToObject(L, -1);
  if (record == nullptr || record->ptr == nullptr || record->type == nullptr ||
      std::strcmp(record->type->name, "Pelux::typeTime *") != 0)
    return nullptr;
  return static_cast<const typeTime*>(record->ptr);
}

// Whether a key is the string "rc" or "RC".
bool IsResultCodeKey(const LuaLayer::LuaObject& key) {
  if (!key.IsString()) return false;
  const char* text = key.GetString();
  return key.StrLen() == 2 && (std::strcmp(text, "rc") == 0 || std::strcmp(text, "RC") == 0);
}

}  // namespace

int CLuaInterface::convertTypePropertyToLuaObject(const typeProperty& value,
                                                  LuaLayer::LuaObject& object) {
  return toScript(value, object, 0);
}

int CLuaInterface::toScript(const typeProperty& value, LuaLayer::LuaObject& object, int depth) {
  LuaLayer::LuaState* state = object.GetState();
  if (state == nullptr && m_state) state = m_state->Get();
  if (state == nullptr) return PELUX_FUNNEL(PRC_ERR_INVALIDSTATE);
  if (depth > kMaxNesting) return PELUX_FUNNEL(PRC_ERR_BAD_INPUT_PARAMS);

  switch (value.getType()) {
    case 0:
      object.AssignNil(state);
      break;
    case 1: {
      int number = 0;
      const int got = value.getVal(number);
      if (got < 0) return PELUX_FUNNEL(got);
      object.AssignNumber(state, number);
      break;
    }
    case 2: {
      typeTime time;
      const int got = value.getVal(time);
      if (got < 0) return PELUX_FUNNEL(got);
      const std::wstring text = time.toString();
      object.AssignWString(state, reinterpret_cast<const lua_WChar*>(text.c_str()),
                           static_cast<int>(text.size()));
      break;
    }
    case 3: {
      std::wstring text;
      const int got = value.getVal(text);
      if (got < 0) return PELUX_FUNNEL(got);
      object.AssignWString(state, reinterpret_cast<const lua_WChar*>(text.c_str()),
                           static_cast<int>(text.size()));
      break;
    }
    case 5: {
      int size = 0;
      const int got = value.getVecSize(size);
      if (got < 0) return PELUX_FUNNEL(got);
      object.AssignNewTable(state, size, 0);
      for (int i = 0; i < size; ++i) {
        typeProperty item;
        const int read = value.getVecVal(i, item);
        if (read < 0) return PELUX_FUNNEL(read);
        LuaLayer::LuaObject child(state);
        const int converted = toScript(item, child, depth + 1);
        if (converted < 0) return PELUX_FUNNEL(converted);
        object.RawSetObject(i + 1, child);
      }
      break;
    }
    case 6: {
      std::vector<std::wstring> keys;
      const int got = value.getMapKeys(keys);
      if (got < 0) return PELUX_FUNNEL(got);
      object.AssignNewTable(state, 0, static_cast<int>(keys.size()));
      for (const std::wstring& key : keys) {
        typeProperty item;
        const int read = value.getMapVal(key, item);
        if (read < 0) return PELUX_FUNNEL(read);
        LuaLayer::LuaObject child(state);
        const int converted = toScript(item, child, depth + 1);
        if (converted < 0) return PELUX_FUNNEL(converted);
        const std::string narrowKey = CStringUtils::WStringToString(key);
        LuaLayer::LuaObject keyObject(state);
        keyObject.AssignString(state, narrowKey.data(), static_cast<int>(narrowKey.size()));
        object.RawSetObject(keyObject, child);
      }
      break;
    }
    default:
      return PELUX_FUNNEL(PRC_ERR_BAD_INPUT_PARAMS);
  }
  return PRC_OK;
}

int CLuaInterface::convertLuaObjectToTypeProperty(LuaLayer::LuaObject& object,
                                                  typeProperty& value, int* resultCode) {
  if (resultCode != nullptr) *resultCode = 0;
  return fromScript(object, value, resultCode, 0);
}

int CLuaInterface::fromScript(LuaLayer::LuaObject& object, typeProperty& value, int* resultCode,
                              int depth) {
  if (depth > kMaxNesting) return PELUX_FUNNEL(PRC_ERR_BAD_OUTPUT_PARAMS);

  switch (object.Type()) {
    case LUA_TNONE:
    case LUA_TNIL:
      value.clear();
      break;
    case LUA_TBOOLEAN:
      value.setVal(object.GetBoolean() ? 1 : 0);
      break;
    case LUA_TNUMBER:
      value.setVal(NumberToInt(object.GetNumber()));
      break;
    case LUA_TSTRING:
      value.setVal(NarrowToWide(object));
      break;
    case LUA_TWSTRING:
      value.setVal(WideText(object));
      break;
    case LUA_TUSERDATA: {
      const typeTime* time = TimeObject(object);
      if (time == nullptr) return PELUX_FUNNEL(PRC_ERR_BAD_OUTPUT_PARAMS);
      value.setVal(*time);
      break;
    }
    case LUA_TTABLE: {
      // A sequence: the walk meets the keys 1, 2, 3, ... in this order.
      int count = 0;
      bool sequence = true;
      for (LuaLayer::LuaTableIterator it(object); it; it.Next()) {
        ++count;
        LuaLayer::LuaObject& key = it.GetKey();
        if (sequence && (!key.IsNumber() || NumberToInt(key.GetNumber()) != count))
          sequence = false;
      }

      if (sequence) {
        if (count == 0) break;
        std::vector<typeProperty> items;
        items.reserve(static_cast<size_t>(count));
        for (LuaLayer::LuaTableIterator it(object); it; it.Next()) {
          items.emplace_back();
          const int converted = fromScript(it.GetValue(), items.back(), nullptr, depth + 1);
          if (converted < 0) return PELUX_FUNNEL(converted);
        }
        if (value.getType() == 5) {
          for (const typeProperty& item : items) value.addVecVal(item);
        } else {
          value.setVal(std::move(items));
        }
        break;
      }

      // A result table: {value, rc = code} (the array entry walked first) or {rc = code}.
      if (resultCode != nullptr && (count == 1 || count == 2)) {
        LuaLayer::LuaTableIterator it(object);
        LuaLayer::LuaObject firstValue(it.GetValue());
        if (count == 2) it.Next();
        if (IsResultCodeKey(it.GetKey()) && it.GetValue().IsNumber()) {
          *resultCode = PELUX_FUNNEL(NumberToInt(it.GetValue().GetNumber()));
          if (count == 1) break;
          return PELUX_FUNNEL(fromScript(firstValue, value, nullptr, depth + 1));
        }
      }

      // Any other table: a map keyed by the keys' text.
      hash_map<std::wstring, typeProperty> entries;
      for (LuaLayer::LuaTableIterator it(object); it; it.Next()) {
        LuaLayer::LuaObject& key = it.GetKey();
        std::wstring keyText;
        if (key.IsWString())
          keyText = WideText(key);
        else if (key.IsString())
          keyText = NarrowToWide(key);
        else if (key.IsNumber())
          keyText = CStringUtils::I32ToStr(NumberToInt(key.GetNumber()));
        typeProperty& entry = entries[keyText];
        entry.clear();
        const int converted = fromScript(it.GetValue(), entry, nullptr, depth + 1);
        if (converted < 0) return PELUX_FUNNEL(converted);
      }
      if (value.getType() == 6) {
        for (const auto& entry : entries) value.addMapVal(entry.first, entry.second);
      } else {
        value.setVal(std::move(entries));
      }
      break;
    }
    default:  // functions, threads, light userdata
      return PELUX_FUNNEL(PRC_ERR_BAD_OUTPUT_PARAMS);
  }
  return PELUX_FUNNEL(PRC_OK);
}

}  // namespace Pelux
