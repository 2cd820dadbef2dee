// Conversion between typed values and script values for the script host.
#include <climits>
#include <cmath>
#include <cstdint>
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

// A script's result is a graph: a table may be held by many others, and each holding converts
// into a copy of its own, so a result whose levels hold the next level twice doubles with every
// level. The tree a result expands into is measured before the conversion starts and refused
// (-36) past these bounds, the same as the property-list reader's.
const uint64_t kMaxValues = 1000000;                 // values, every table key included
const uint64_t kMaxTextBytes = uint64_t(256) << 20;  // bytes of all strings as wide text

// Reads a vector or map value through its accessors, for a value that keeps its elements
// elsewhere than the plain value does (the in-place views are null for it).
int ReadElements(const typeProperty& value, std::vector<typeProperty>& items) {
  int size = 0;
  const int got = value.getVecSize(size);
  if (got < 0) return PELUX_FUNNEL(got);
  items.resize(static_cast<size_t>(size));
  for (int i = 0; i < size; ++i) {
    const int read = value.getVecVal(i, items[static_cast<size_t>(i)]);
    if (read < 0) return PELUX_FUNNEL(read);
  }
  return PRC_OK;
}

int ReadEntries(const typeProperty& value, hash_map<std::wstring, typeProperty>& entries) {
  std::vector<std::wstring> keys;
  const int got = value.getMapKeys(keys);
  if (got < 0) return PELUX_FUNNEL(got);
  for (const std::wstring& key : keys) {
    const int read = value.getMapVal(key, entries[key]);
    if (read < 0) return PELUX_FUNNEL(read);
  }
  return PRC_OK;
}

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

// The tree a script value expands into, as it is being measured.
struct ResultSize {
  uint64_t values = 0;
  uint64_t bytes = 0;
};

// Counts the value at stack index `index` as one value and, for a string, four bytes a unit (a
// narrow string's bytes decode into as many characters at most). False past a bound.
bool CountValue(lua_State* L, int index, ResultSize& size) {
  const int type = lua_type(L, index);
  ++size.values;
  if (type == LUA_TSTRING || type == LUA_TWSTRING)
    size.bytes += uint64_t(lua_objlen(L, index)) * sizeof(wchar_t);
  return size.values <= kMaxValues && size.bytes <= kMaxTextBytes;
}

// Measures the value at stack index `index` (absolute) and what it holds, counting each table as
// often as it is reached and every key of a table (a sequence's too: a bound from above). False
// once a bound is passed. Tables deeper than the nesting cap are not entered: the conversion
// refuses them.
bool MeasureResult(lua_State* L, int index, int depth, ResultSize& size) {
  if (!CountValue(L, index, size)) return false;
  if (lua_type(L, index) != LUA_TTABLE || depth >= kMaxNesting) return true;
  lua_checkstack(L, 2);
  lua_pushnil(L);
  while (lua_next(L, index) != 0) {
    const int value = lua_gettop(L);
    const bool within =
        CountValue(L, value - 1, size) && MeasureResult(L, value, depth + 1, size);
    lua_pop(L, within ? 1 : 2);
    if (!within) return false;
  }
  return true;
}

// Whether a script's result expands into no more than kMaxValues values and kMaxTextBytes bytes
// of text; a refusal is recorded in the trail, saying which bound was passed.
bool ResultWithinBounds(const LuaLayer::LuaObject& object) {
  lua_State* L = object.GetCState();
  if (L == nullptr) return true;
  LuaLayer::LuaAutoBlock block(L);
  object.Push();
  ResultSize size;
  if (MeasureResult(L, lua_gettop(L), 0, size)) return true;
  CErrorInfo::addIfError(PRC_ERR_BAD_OUTPUT_PARAMS,
                         size.values > kMaxValues
                             ? L"the script's result holds too many values"
                             : L"the script's result holds too many bytes of text",
                         0);
  return false;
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
    // Vectors and maps are walked in place: a copy of each subtree at each level would cost
    // the tree's size times its depth.
    case 5: {
      std::vector<typeProperty> read;
      const std::vector<typeProperty>* items = value.vecElements();
      if (items == nullptr) {
        const int got = ReadElements(value, read);
        if (got < 0) return PELUX_FUNNEL(got);
        items = &read;
      }
      object.AssignNewTable(state, static_cast<int>(items->size()), 0);
      int index = 0;
      for (const typeProperty& item : *items) {
        LuaLayer::LuaObject child(state);
        const int converted = toScript(item, child, depth + 1);
        if (converted < 0) return PELUX_FUNNEL(converted);
        object.RawSetObject(++index, child);
      }
      break;
    }
    case 6: {
      hash_map<std::wstring, typeProperty> read;
      const hash_map<std::wstring, typeProperty>* entries = value.mapEntries();
      if (entries == nullptr) {
        const int got = ReadEntries(value, read);
        if (got < 0) return PELUX_FUNNEL(got);
        entries = &read;
      }
      object.AssignNewTable(state, 0, static_cast<int>(entries->size()));
      for (const auto& entry : *entries) {
        LuaLayer::LuaObject child(state);
        const int converted = toScript(entry.second, child, depth + 1);
        if (converted < 0) return PELUX_FUNNEL(converted);
        const std::string narrowKey = CStringUtils::WStringToString(entry.first);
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
  if (!ResultWithinBounds(object)) return PELUX_FUNNEL(PRC_ERR_BAD_OUTPUT_PARAMS);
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
