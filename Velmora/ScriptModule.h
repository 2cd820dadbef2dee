// The small runtime under the script modules that hand framework objects and functions to
// scripts: object records, class metatables, the shared type list and the argument checks of
// the wrappers. A module describes its types, classes and wrappers in static tables; every
// wrapper is one Wrapper record whose signature the runtime checks before its body runs.
//
// A module object is a userdata holding an Object: the type record, an ownership flag and the
// address of the framework object. Its metatable (one per type, in the registry) carries
// ".type", ".get", ".set", ".fn", "__index", "__newindex" and "__gc"; reading a key finds a
// method in ".fn" (nil when there is none), "__gc" destroys an owned framework object.
#pragma once

#include <string>
#include <vector>

#include "lua.h"

namespace scriptmodule {

struct ClassInfo;

// One type known to a module: its type text ("Pelux::typeTime *") and its class, if any.
struct TypeInfo {
  const char* name;
  const ClassInfo* cls;
};

struct Wrapper;

struct ClassInfo {
  const char* name;             // the class name (".type")
  const TypeInfo* type;
  void (*destroy)(void* object);  // frees an owned framework object
  const Wrapper* const* methods;  // null-terminated
};

// A module's list of types. The modules of this kind loaded into a state share one circular
// list of these, found through the registry entry kTypeListKey.
struct ModuleInfo {
  const TypeInfo* const* types;  // null-terminated
  ModuleInfo* next;              // the module itself until it is linked with others
};

extern const char kTypeListKey[];

struct Object {
  const TypeInfo* type;
  int own;
  void* ptr;
};

// How a wrapper checks one argument before converting it.
enum class Check {
  Wide,     // a wide string or a number
  Narrow,   // a string or a number
  Number,   // a number or a numeric string
  Boolean,  // true or false only
  Object,   // a userdata (nil passes here; the conversion then refuses it)
};

struct Param {
  Check check;
  const char* text;  // the expected-type text of the messages
};

// A wrapped function: the display name of its messages, the name under which object
// conversions fail (the command's name in the module, or class_method), its parameters and
// the body, which runs after the count and type checks and pushes the results.
struct Wrapper {
  const char* name;     // key in the module table, or method name
  const char* display;  // "Pelux::CFileUtils::IsFilePresent", "getMillis", ...
  const char* module;   // "CFileUtils_IsFilePresent", "typeTime_getMillis", ...
  std::vector<Param> params;
  int (*body)(lua_State* L, const Wrapper& self);
  // False for the dispatcher of an overloaded function, which checks the form it chooses.
  bool checked = true;
};

// Links `module` into the state's shared type list. The metatable of each of its types is made
// in the state when an object of that type is first pushed. Leaves the stack as it found it.
void OpenModule(lua_State* L, ModuleInfo* module);

// A closure calling `wrapper` through the checks.
void PushWrapper(lua_State* L, const Wrapper* wrapper);

// Count and type checks of a signature; raises the script error of the first failure.
void CheckArgs(lua_State* L, const Wrapper& w);
// Whether the value at `idx` passes `check`.
bool Passes(lua_State* L, int idx, Check check);
// Raises "Error in <name> (arg <arg>), expected '<expected>' got '<type of arg>'".
[[noreturn]] void RaiseArgError(lua_State* L, const char* name, int arg, const char* expected);
// Raises the message of an overloaded function whose arguments fit none of `forms`.
[[noreturn]] void RaiseOverloadError(lua_State* L, const char* function,
                                     const std::vector<const Wrapper*>& forms);

// The module object at `idx`, or null for any other value.
Object* ToObject(lua_State* L, int idx);
// The framework object of the module object at `idx` when it holds one of `type`; otherwise
// raises the argument error with `name` and the type text.
void* GetPointer(lua_State* L, int idx, const TypeInfo* type, const char* name, int arg);
// Pushes a new module object.
Object* PushObject(lua_State* L, void* ptr, const TypeInfo* type, bool own);
// The type name of a value: the type text of a module object, "userdata (unknown type)" for
// another userdata, else the engine's name of its type.
const char* TypeName(lua_State* L, int idx);

// Conversions of checked arguments.
std::wstring ToWide(lua_State* L, int idx);            // full length; a number as its text
std::string ToNarrow(lua_State* L, int idx);           // full length
int ToInt(lua_State* L, int idx);                      // truncated toward zero
void PushWide(lua_State* L, const std::wstring& text);  // up to the first zero character

// The globals swig_type(v) and swig_equals(a, b).
int SwigType(lua_State* L);
int SwigEquals(lua_State* L);

}  // namespace scriptmodule
