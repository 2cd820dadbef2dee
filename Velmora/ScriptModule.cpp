#include "ScriptModule.h"

#include <cmath>
#include <climits>
#include <cstring>
#include <cwchar>
#include <exception>
#include <mutex>
#include <new>

#include "lauxlib.h"

namespace scriptmodule {

const char kTypeListKey[] = "swig_runtime_data_type_pointer4";

namespace {

// Registry table of the metatables, keyed by type text.
const char kMetatablesKey[] = "script_module_metatables";
// Key (its address, as a light userdata) present in every metatable of a module object.
const char kObjectMark = 0;

// Guards the links of the shared type list, written when a module is first opened.
std::mutex g_linkMutex;

bool SameType(const TypeInfo* a, const TypeInfo* b) {
  return a == b || std::strcmp(a->name, b->name) == 0;
}

// __index: a method of ".fn", else the getter of ".get", else nil.
int ObjectIndex(lua_State* L) {
  lua_settop(L, 2);
  if (!lua_getmetatable(L, 1)) return 0;
  lua_getfield(L, 3, ".fn");
  if (lua_istable(L, -1)) {
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    if (!lua_isnil(L, -1)) return 1;
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  lua_getfield(L, 3, ".get");
  if (lua_istable(L, -1)) {
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    if (lua_isfunction(L, -1)) {
      lua_pushvalue(L, 1);
      lua_call(L, 1, 1);
      return 1;
    }
  }
  lua_pushnil(L);
  return 1;
}

// __newindex: the setter of ".set"; a key without one is refused.
int ObjectNewIndex(lua_State* L) {
  lua_settop(L, 3);
  if (lua_getmetatable(L, 1)) {
    lua_getfield(L, 4, ".set");
    if (lua_istable(L, -1)) {
      lua_pushvalue(L, 2);
      lua_rawget(L, -2);
      if (lua_isfunction(L, -1)) {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 3);
        lua_call(L, 2, 0);
        return 0;
      }
    }
  }
  const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : TypeName(L, 2);
  lua_pushfstring(L, "Error in %s: attribute '%s' cannot be set", TypeName(L, 1), key);
  return lua_error(L);
}

// __gc: frees an owned framework object.
int ObjectGc(lua_State* L) {
  Object* o = ToObject(L, 1);
  if (o == nullptr) return 0;
  if (o->own && o->ptr != nullptr && o->type->cls != nullptr && o->type->cls->destroy != nullptr)
    o->type->cls->destroy(o->ptr);
  o->ptr = nullptr;
  o->own = 0;
  return 0;
}

// Pushes the metatable of `type`, making it on first use in the state.
void PushMetatable(lua_State* L, const TypeInfo* type) {
  lua_getfield(L, LUA_REGISTRYINDEX, kMetatablesKey);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kMetatablesKey);
  }
  lua_getfield(L, -1, type->name);
  if (lua_istable(L, -1)) {
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 1);
  lua_newtable(L);
  lua_pushstring(L, type->cls != nullptr ? type->cls->name : type->name);
  lua_setfield(L, -2, ".type");
  lua_newtable(L);
  lua_setfield(L, -2, ".get");
  lua_newtable(L);
  lua_setfield(L, -2, ".set");
  lua_newtable(L);
  if (type->cls != nullptr && type->cls->methods != nullptr) {
    for (const Wrapper* const* m = type->cls->methods; *m != nullptr; ++m) {
      PushWrapper(L, *m);
      lua_setfield(L, -2, (*m)->name);
    }
  }
  lua_setfield(L, -2, ".fn");
  lua_pushcfunction(L, ObjectIndex);
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, ObjectNewIndex);
  lua_setfield(L, -2, "__newindex");
  lua_pushcfunction(L, ObjectGc);
  lua_setfield(L, -2, "__gc");
  lua_pushlightuserdata(L, const_cast<char*>(&kObjectMark));
  lua_pushboolean(L, 1);
  lua_rawset(L, -3);
  lua_pushvalue(L, -1);
  lua_setfield(L, -3, type->name);
  lua_remove(L, -2);
}

// Runs a wrapper: the checks, then its body. A C++ exception of the body becomes a script
// error (script errors themselves pass through untouched).
int CallWrapper(lua_State* L) {
  const Wrapper* w = static_cast<const Wrapper*>(lua_touserdata(L, lua_upvalueindex(1)));
  if (w->checked) CheckArgs(L, *w);
  std::string failure;
  try {
    return w->body(L, *w);
  } catch (const std::bad_alloc&) {
    failure = "not enough memory";
  } catch (const std::exception& e) {
    failure = e.what();
  }
  lua_pushfstring(L, "Error in %s: %s", w->display, failure.c_str());
  return lua_error(L);
}

}  // namespace

void OpenModule(lua_State* L, ModuleInfo* module) {
  {
    std::lock_guard<std::mutex> lock(g_linkMutex);
    if (module->next == nullptr) module->next = module;
    lua_getfield(L, LUA_REGISTRYINDEX, kTypeListKey);
    ModuleInfo* head = lua_type(L, -1) == LUA_TLIGHTUSERDATA
                           ? static_cast<ModuleInfo*>(lua_touserdata(L, -1))
                           : nullptr;
    lua_pop(L, 1);
    if (head == nullptr) {
      lua_pushlightuserdata(L, module);
      lua_setfield(L, LUA_REGISTRYINDEX, kTypeListKey);
    } else {
      bool linked = false;
      ModuleInfo* m = module;
      do {
        linked = m == head;
        m = m->next;
      } while (!linked && m != module);
      // Swapping the successors of two nodes of different circles joins the circles.
      if (!linked) std::swap(module->next, head->next);
    }
  }
  // The types' metatables are made when an object of the type is first pushed: most calls use
  // few of them, and every call gets a fresh state.
}

void PushWrapper(lua_State* L, const Wrapper* wrapper) {
  lua_pushlightuserdata(L, const_cast<Wrapper*>(wrapper));
  lua_pushcclosure(L, CallWrapper, 1);
}

bool Passes(lua_State* L, int idx, Check check) {
  switch (check) {
    case Check::Wide:
      return lua_iswstring(L, idx) != 0;
    case Check::Narrow:
      return lua_type(L, idx) == LUA_TSTRING || lua_type(L, idx) == LUA_TNUMBER;
    case Check::Number:
      return lua_isnumber(L, idx) != 0;
    case Check::Boolean:
      return lua_type(L, idx) == LUA_TBOOLEAN;
    case Check::Object:
      return lua_isuserdata(L, idx) || lua_isnil(L, idx);
  }
  return false;
}

void CheckArgs(lua_State* L, const Wrapper& w) {
  const int expected = static_cast<int>(w.params.size());
  const int given = lua_gettop(L);
  if (given != expected) {
    lua_pushfstring(L, "Error in %s expected %d..%d args, got %d", w.display, expected, expected,
                    given);
    lua_error(L);
  }
  for (int i = 0; i < expected; ++i)
    if (!Passes(L, i + 1, w.params[i].check)) RaiseArgError(L, w.display, i + 1, w.params[i].text);
}

void RaiseArgError(lua_State* L, const char* name, int arg, const char* expected) {
  lua_pushfstring(L, "Error in %s (arg %d), expected '%s' got '%s'", name, arg, expected,
                  TypeName(L, arg));
  lua_error(L);
  std::terminate();  // lua_error does not return
}

void RaiseOverloadError(lua_State* L, const char* function,
                        const std::vector<const Wrapper*>& forms) {
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  luaL_addstring(&b, "Wrong arguments for overloaded function '");
  luaL_addstring(&b, function);
  luaL_addstring(&b, "'\n  Possible forms are:\n");
  for (const Wrapper* form : forms) {
    luaL_addstring(&b, "    ");
    luaL_addstring(&b, form->display);
    luaL_addchar(&b, '(');
    for (size_t i = 0; i < form->params.size(); ++i) {
      if (i > 0) luaL_addchar(&b, ',');
      luaL_addstring(&b, form->params[i].text);
    }
    luaL_addstring(&b, ")\n");
  }
  luaL_pushresult(&b);
  lua_error(L);
  std::terminate();  // lua_error does not return
}

Object* ToObject(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TUSERDATA || lua_objlen(L, idx) != sizeof(Object)) return nullptr;
  if (!lua_getmetatable(L, idx)) return nullptr;
  lua_pushlightuserdata(L, const_cast<char*>(&kObjectMark));
  lua_rawget(L, -2);
  const bool ours = lua_toboolean(L, -1) != 0;
  lua_pop(L, 2);
  return ours ? static_cast<Object*>(lua_touserdata(L, idx)) : nullptr;
}

void* GetPointer(lua_State* L, int idx, const TypeInfo* type, const char* name, int arg) {
  Object* o = ToObject(L, idx);
  if (o == nullptr || o->ptr == nullptr || !SameType(o->type, type))
    RaiseArgError(L, name, arg, type->name);
  return o->ptr;
}

Object* PushObject(lua_State* L, void* ptr, const TypeInfo* type, bool own) {
  Object* o = static_cast<Object*>(lua_newuserdata(L, sizeof(Object)));
  o->type = type;
  o->own = own ? 1 : 0;
  o->ptr = ptr;
  PushMetatable(L, type);
  lua_setmetatable(L, -2);
  return o;
}

const char* TypeName(lua_State* L, int idx) {
  if (lua_isuserdata(L, idx)) {
    Object* o = ToObject(L, idx);
    return o != nullptr ? o->type->name : "userdata (unknown type)";
  }
  return lua_typename(L, lua_type(L, idx));
}

std::wstring ToWide(lua_State* L, int idx) {
  static_assert(sizeof(wchar_t) == sizeof(lua_WChar), "wide units of the engine and the C library");
  size_t length = 0;
  const lua_WChar* units = lua_tolwstring(L, idx, &length);
  std::wstring text(length, L'\0');
  for (size_t i = 0; i < length; ++i) text[i] = static_cast<wchar_t>(units[i]);
  return text;
}

std::string ToNarrow(lua_State* L, int idx) {
  size_t length = 0;
  const char* bytes = lua_tolstring(L, idx, &length);
  return bytes != nullptr ? std::string(bytes, length) : std::string();
}

int ToInt(lua_State* L, int idx) {
  const lua_Number n = lua_tonumber(L, idx);
  if (std::isnan(n)) return 0;
  if (n >= static_cast<lua_Number>(INT_MAX)) return INT_MAX;
  if (n <= static_cast<lua_Number>(INT_MIN)) return INT_MIN;
  return static_cast<int>(n);  // truncates toward zero
}

void PushWide(lua_State* L, const std::wstring& text) {
  const size_t length = std::wcslen(text.c_str());
  std::vector<lua_WChar> units(length);
  for (size_t i = 0; i < length; ++i) units[i] = static_cast<lua_WChar>(text[i]);
  lua_pushlwstring(L, units.data(), length);
}

int SwigType(lua_State* L) {
  lua_pushstring(L, TypeName(L, 1));
  return 1;
}

int SwigEquals(lua_State* L) {
  if (!lua_isuserdata(L, 1) || !lua_isuserdata(L, 2)) return 0;
  Object* a = ToObject(L, 1);
  Object* b = ToObject(L, 2);
  if (a == nullptr || b == nullptr) return 0;
  lua_pushboolean(L, a->ptr == b->ptr);
  return 1;
}

}  // namespace scriptmodule
