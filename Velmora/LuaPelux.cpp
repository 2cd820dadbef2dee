#include "LuaPelux.h"

#include <cwchar>
#include <iterator>
#include <string>
#include <vector>

#include "AppleUtils.h"
#include "ErrorInfo.h"
#include "FileUtils.h"
#include "LuaBridge.h"
#include "PeluxTypes.h"
#include "Pelux_Defs.h"
#include "ProcessUtils.h"
#include "Property.h"
#include "ScriptModule.h"
#include "StringUtils.h"
#include "lua.h"

using namespace scriptmodule;

namespace {

// ---- types ----

extern const ClassInfo kTypeTimeClass;
extern const ClassInfo kWStringClass;
extern const ClassInfo kStringClass;
extern const ClassInfo kFileUtilsClass;
extern const ClassInfo kStringUtilsClass;
extern const ClassInfo kProcessUtilsClass;
extern const ClassInfo kAppleUtilsClass;
extern const ClassInfo kErrorInfoClass;
extern const ClassInfo kLuaBridgeClass;

const TypeInfo kTypeTimeType{"Pelux::typeTime *", &kTypeTimeClass};
const TypeInfo kWStringType{"std::wstring *", &kWStringClass};
const TypeInfo kStringType{"std::string *", &kStringClass};
const TypeInfo kFileUtilsType{"Pelux::CFileUtils *", &kFileUtilsClass};
const TypeInfo kStringUtilsType{"Pelux::CStringUtils *", &kStringUtilsClass};
const TypeInfo kProcessUtilsType{"Pelux::CProcessUtils *", &kProcessUtilsClass};
const TypeInfo kAppleUtilsType{"Pelux::CAppleUtils *", &kAppleUtilsClass};
const TypeInfo kErrorInfoType{"Pelux::CErrorInfo *", &kErrorInfoClass};
const TypeInfo kLuaBridgeType{"Pelux::CLuaBridge *", &kLuaBridgeClass};
const TypeInfo kIntPointerType{"int *", nullptr};
const TypeInfo kPropertyType{"typeProperty *", nullptr};
// A text pointer handed out by wstring's c_str and data. Its record holds the wstring object
// it came from (not the characters): the object is kept alive by the pointer's environment
// table and the text is looked up when the pointer is used, so neither the collection nor a
// later assign of the string leaves the pointer dangling.
const TypeInfo kWidePointerType{"wchar_t *", nullptr};

const TypeInfo* const kTypes[] = {&kTypeTimeType,     &kWStringType,     &kStringType,
                                  &kFileUtilsType,    &kStringUtilsType, &kProcessUtilsType,
                                  &kAppleUtilsType,   &kErrorInfoType,   &kLuaBridgeType,
                                  &kIntPointerType,   &kPropertyType,    &kWidePointerType,
                                  nullptr};

ModuleInfo g_module{kTypes, nullptr};

template <class T>
void Destroy(void* object) {
  delete static_cast<T*>(object);
}

// ---- argument helpers ----

const Param kWide{Check::Wide, "std::wstring const &"};
const Param kWideRef{Check::Wide, "std::wstring &"};
const Param kBool{Check::Boolean, "bool"};

typeTime* TimeArg(lua_State* L, int idx, const Wrapper& w) {
  return static_cast<typeTime*>(GetPointer(L, idx, &kTypeTimeType, w.module, idx));
}

// The text a "wchar_t *" object points at.
const wchar_t* WidePointerArg(lua_State* L, int idx, const Wrapper& w) {
  Object* source = static_cast<Object*>(GetPointer(L, idx, &kWidePointerType, w.module, idx));
  if (source->ptr == nullptr) RaiseArgError(L, w.module, idx, kWidePointerType.name);
  return static_cast<const std::wstring*>(source->ptr)->c_str();
}

int PushCode(lua_State* L, int code) {
  lua_pushnumber(L, code);
  return 1;
}

// ---- commands ----

const Wrapper kParseDate{
    "typeTime_parseDateStringToPeluxTypeTime", "Pelux::typeTime::parseDateStringToPeluxTypeTime",
    "typeTime_parseDateStringToPeluxTypeTime",
    {kWideRef, kWide, {Check::Object, "Pelux::typeTime &"}, kBool},
    [](lua_State* L, const Wrapper& w) {
      const std::wstring date = ToWide(L, 1);
      const std::wstring format = ToWide(L, 2);
      typeTime* time = TimeArg(L, 3, w);
      const bool flag = lua_toboolean(L, 4) != 0;
      return PushCode(L, typeTime::parseDateStringToPeluxTypeTime(date.c_str(), format.c_str(),
                                                                  *time, flag));
    }};

const Wrapper kModtime{"CFileUtils_Modtime",
                       "Pelux::CFileUtils::Modtime",
                       "CFileUtils_Modtime",
                       {kWide, {Check::Object, "Pelux::typeTime &"}},
                       [](lua_State* L, const Wrapper& w) {
                         const std::wstring path = ToWide(L, 1);
                         typeTime* time = TimeArg(L, 2, w);
                         // A path the script names itself.
                         return PushCode(L, CFileUtils::Modtime(path, *time, LinkPolicy::FollowLast));
                       }};

const Wrapper kGetFileSize{"CFileUtils_GetFileSize", "Pelux::CFileUtils::GetFileSize",
                           "CFileUtils_GetFileSize", {kWide}, [](lua_State* L, const Wrapper&) {
                             const std::wstring path = ToWide(L, 1);
                             int32_t size = 0;
                             PushCode(L, CFileUtils::GetFileSize(path, size));
                             lua_pushnumber(L, size);
                             return 2;
                           }};

const Wrapper kIsFilePresent{"CFileUtils_IsFilePresent", "Pelux::CFileUtils::IsFilePresent",
                             "CFileUtils_IsFilePresent", {kWide},
                             [](lua_State* L, const Wrapper&) {
                               return PushCode(L, CFileUtils::IsFilePresent(ToWide(L, 1)));
                             }};

const Wrapper kReadFromTextFile{"CFileUtils_ReadFromTextFile",
                                "Pelux::CFileUtils::ReadFromTextFile",
                                "CFileUtils_ReadFromTextFile",
                                {kWide},
                                [](lua_State* L, const Wrapper&) {
                                  const std::wstring path = ToWide(L, 1);
                                  std::wstring text;
                                  PushCode(L, CFileUtils::ReadFromTextFile(path, text));
                                  PushWide(L, text);
                                  return 2;
                                }};

const Wrapper kHomeDirectory{"CFileUtils_GetCurrentUserHomeDirectory",
                             "Pelux::CFileUtils::GetCurrentUserHomeDirectory",
                             "CFileUtils_GetCurrentUserHomeDirectory",
                             {},
                             [](lua_State* L, const Wrapper&) {
                               std::wstring home;
                               PushCode(L, CFileUtils::GetCurrentUserHomeDirectory(home));
                               PushWide(L, home);
                               return 2;
                             }};

const Wrapper kGetTempFile{"CFileUtils_GetTempFile", "Pelux::CFileUtils::GetTempFile",
                           "CFileUtils_GetTempFile", {}, [](lua_State* L, const Wrapper&) {
                             std::wstring path;
                             PushCode(L, CFileUtils::GetTempFile(path));
                             PushWide(L, path);
                             return 2;
                           }};

const Wrapper kDeleteFile{"CFileUtils_DeleteFile", "Pelux::CFileUtils::DeleteFile",
                          "CFileUtils_DeleteFile", {kWide}, [](lua_State* L, const Wrapper&) {
                            return PushCode(L, CFileUtils::DeleteFile(ToWide(L, 1)));
                          }};

const Wrapper kWStringToString{"CStringUtils_WStringToString",
                               "Pelux::CStringUtils::WStringToString",
                               "CStringUtils_WStringToString",
                               {kWide},
                               [](lua_State* L, const Wrapper&) {
                                 const std::string text =
                                     CStringUtils::WStringToString(ToWide(L, 1));
                                 lua_pushlstring(L, text.data(), text.size());
                                 return 1;
                               }};

const Wrapper kStringToWString{"CStringUtils_StringToWString",
                               "Pelux::CStringUtils::StringToWString",
                               "CStringUtils_StringToWString",
                               {{Check::Narrow, "std::string const &"}},
                               [](lua_State* L, const Wrapper&) {
                                 PushWide(L, CStringUtils::StringToWString(ToNarrow(L, 1)));
                                 return 1;
                               }};

const Wrapper kEnsurePathFormat{"CStringUtils_EnsurePathFormat",
                                "Pelux::CStringUtils::EnsurePathFormat",
                                "CStringUtils_EnsurePathFormat",
                                {kWideRef},
                                [](lua_State* L, const Wrapper&) {
                                  std::wstring path = ToWide(L, 1);
                                  CStringUtils::EnsurePathFormat(path);
                                  PushWide(L, path);
                                  return 1;
                                }};

const Wrapper kGetProcessIdByName{"CProcessUtils_GetProcessIdByName",
                                  "Pelux::CProcessUtils::GetProcessIdByName",
                                  "CProcessUtils_GetProcessIdByName",
                                  {kWide, kBool, kBool},
                                  [](lua_State* L, const Wrapper&) {
                                    const std::wstring name = ToWide(L, 1);
                                    int pid = -1;
                                    PushCode(L, CProcessUtils::GetProcessIdByName(
                                                    name, pid, lua_toboolean(L, 2) != 0,
                                                    lua_toboolean(L, 3) != 0));
                                    lua_pushnumber(L, pid);
                                    return 2;
                                  }};

const Wrapper kReadPlist{
    "CAppleUtils_ReadPlistFileToTypePropertyTree",
    "Pelux::CAppleUtils::ReadPlistFileToTypePropertyTree",
    "CAppleUtils_ReadPlistFileToTypePropertyTree",
    {kWideRef, {Check::Object, "typeProperty &"}},
    [](lua_State* L, const Wrapper& w) {
      const std::wstring path = ToWide(L, 1);
      typeProperty* tree = static_cast<typeProperty*>(GetPointer(L, 2, &kPropertyType, w.module, 2));
      // The script names the file: a link at that name is followed as its choice.
      return PushCode(L, CAppleUtils::ReadPlistFileToTypePropertyTree(path, *tree,
                                                                     LinkPolicy::FollowLast));
    }};

const Wrapper kWritePlist{
    "CAppleUtils_WriteTypePropertyTreeToPlistFile",
    "Pelux::CAppleUtils::WriteTypePropertyTreeToPlistFile",
    "CAppleUtils_WriteTypePropertyTreeToPlistFile",
    {kWideRef, {Check::Object, "typeProperty &"}},
    [](lua_State* L, const Wrapper& w) {
      const std::wstring path = ToWide(L, 1);
      typeProperty* tree = static_cast<typeProperty*>(GetPointer(L, 2, &kPropertyType, w.module, 2));
      return PushCode(L, CAppleUtils::WriteTypePropertyTreeToPlistFile(path, *tree));
    }};

const Wrapper kLuaAddIfError{"CErrorInfo_luaAddIfError",
                             "Pelux::CErrorInfo::luaAddIfError",
                             "CErrorInfo_luaAddIfError",
                             {{Check::Number, "int"},
                              {Check::Wide, "std::wstring const"},
                              {Check::Number, "int const"}},
                             [](lua_State* L, const Wrapper&) {
                               const int code = ToInt(L, 1);
                               const std::wstring file = ToWide(L, 2);
                               return PushCode(
                                   L, Pelux::CErrorInfo::luaAddIfError(code, file, ToInt(L, 3)));
                             }};

const Wrapper kLoadRequiredScript{"CLuaBridge_loadRequiredScript",
                                  "Pelux::CLuaBridge::loadRequiredScript",
                                  "CLuaBridge_loadRequiredScript",
                                  {kWide},
                                  [](lua_State* L, const Wrapper&) {
                                    const std::wstring name = ToWide(L, 1);
                                    return PushCode(L, Pelux::CLuaBridge::loadRequiredScript(name));
                                  }};

const Wrapper* const kCommands[] = {
    &kParseDate,      &kModtime,          &kGetFileSize,     &kIsFilePresent,
    &kReadFromTextFile, &kHomeDirectory,  &kGetTempFile,     &kDeleteFile,
    &kWStringToString, &kStringToWString, &kEnsurePathFormat, &kGetProcessIdByName,
    &kReadPlist,      &kWritePlist,       &kLuaAddIfError,   &kLoadRequiredScript,
};

// ---- typeTime ----

template <uint16_t (typeTime::*Get)() const>
int TimeField(lua_State* L, const Wrapper& w) {
  lua_pushnumber(L, (TimeArg(L, 1, w)->*Get)());
  return 1;
}

const Param kTimeSelf{Check::Object, "Pelux::typeTime *"};

const Wrapper kGetMillis{"getMillis", "getMillis", "typeTime_getMillis", {kTimeSelf},
                         TimeField<&typeTime::getMillis>};
const Wrapper kGetSeconds{"getSeconds", "getSeconds", "typeTime_getSeconds", {kTimeSelf},
                          TimeField<&typeTime::getSeconds>};
const Wrapper kGetMinutes{"getMinutes", "getMinutes", "typeTime_getMinutes", {kTimeSelf},
                          TimeField<&typeTime::getMinutes>};
const Wrapper kGetHours{"getHours", "getHours", "typeTime_getHours", {kTimeSelf},
                        TimeField<&typeTime::getHours>};
const Wrapper kGetDay{"getDay", "getDay", "typeTime_getDay", {kTimeSelf},
                      TimeField<&typeTime::getDay>};
const Wrapper kGetMonth{"getMonth", "getMonth", "typeTime_getMonth", {kTimeSelf},
                        TimeField<&typeTime::getMonth>};
const Wrapper kGetYear{"getYear", "getYear", "typeTime_getYear", {kTimeSelf},
                       TimeField<&typeTime::getYear>};
const Wrapper kCompare{"compare", "compare", "typeTime_compare",
                       {kTimeSelf, {Check::Object, "Pelux::typeTime const &"}},
                       [](lua_State* L, const Wrapper& w) {
                         typeTime* self = TimeArg(L, 1, w);
                         return PushCode(L, self->compare(*TimeArg(L, 2, w)));
                       }};

const Wrapper* const kTimeMethods[] = {&kGetMillis, &kGetSeconds, &kGetMinutes, &kGetHours,
                                       &kGetDay,    &kGetMonth,   &kGetYear,    &kCompare,
                                       nullptr};

const Wrapper kNewTime0{"typeTime", "Pelux::typeTime", "new_typeTime", {},
                        [](lua_State* L, const Wrapper&) {
                          PushObject(L, nullptr, &kTypeTimeType, true)->ptr = new typeTime();
                          return 1;
                        }};
const Param kInt{Check::Number, "int"};
const Wrapper kNewTime7{"typeTime", "Pelux::typeTime", "new_typeTime",
                        {kInt, kInt, kInt, kInt, kInt, kInt, kInt},
                        [](lua_State* L, const Wrapper&) {
                          int f[7];
                          for (int i = 0; i < 7; ++i) f[i] = ToInt(L, i + 1);
                          PushObject(L, nullptr, &kTypeTimeType, true)->ptr =
                              new typeTime(f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
                          return 1;
                        }};
const Wrapper kNewTime{"typeTime", "Pelux::typeTime", "new_typeTime", {},
                       [](lua_State* L, const Wrapper&) {
                         const int n = lua_gettop(L);
                         const Wrapper* form = nullptr;
                         if (n == 0) form = &kNewTime0;
                         if (n == 7) {
                           form = &kNewTime7;
                           for (int i = 1; i <= 7; ++i)
                             if (!lua_isnumber(L, i)) form = nullptr;
                         }
                         if (form == nullptr) RaiseOverloadError(L, "new_typeTime", {&kNewTime0, &kNewTime7});
                         CheckArgs(L, *form);
                         return form->body(L, *form);
                       },
                       false};

// ---- wstring ----

std::wstring* WStringArg(lua_State* L, int idx, const Wrapper& w) {
  return static_cast<std::wstring*>(GetPointer(L, idx, &kWStringType, w.module, idx));
}

const Param kWStringSelf{Check::Object, "std::wstring const *"};

int WStringSize(lua_State* L, const Wrapper& w) {
  lua_pushnumber(L, static_cast<lua_Number>(WStringArg(L, 1, w)->size()));
  return 1;
}

int WStringPointer(lua_State* L, const Wrapper& w) {
  WStringArg(L, 1, w);
  PushObject(L, ToObject(L, 1), &kWidePointerType, false);
  lua_createtable(L, 1, 0);
  lua_pushvalue(L, 1);
  lua_rawseti(L, -2, 1);
  lua_setfenv(L, -2);
  return 1;
}

const Wrapper kWStringSizeM{"size", "size", "wstring_size", {kWStringSelf}, WStringSize};
const Wrapper kWStringLength{"length", "length", "wstring_length", {kWStringSelf}, WStringSize};
const Wrapper kWStringEmpty{"empty", "empty", "wstring_empty", {kWStringSelf},
                            [](lua_State* L, const Wrapper& w) {
                              lua_pushboolean(L, WStringArg(L, 1, w)->empty());
                              return 1;
                            }};
const Wrapper kWStringCStr{"c_str", "c_str", "wstring_c_str", {kWStringSelf}, WStringPointer};
const Wrapper kWStringData{"data", "data", "wstring_data", {kWStringSelf}, WStringPointer};
const Wrapper kWStringAssign{"assign", "assign", "wstring_assign",
                             {{Check::Object, "std::wstring *"},
                              {Check::Object, "wchar_t const *"}},
                             [](lua_State* L, const Wrapper& w) {
                               std::wstring* self = WStringArg(L, 1, w);
                               const std::wstring text = WidePointerArg(L, 2, w);
                               *self = text;
                               return 0;
                             }};

const Wrapper* const kWStringMethods[] = {&kWStringSizeM, &kWStringLength, &kWStringEmpty,
                                          &kWStringCStr,  &kWStringData,   &kWStringAssign,
                                          nullptr};

const Wrapper kNewWString0{"wstring", "std::std::wstring", "new_std::wstring", {},
                           [](lua_State* L, const Wrapper&) {
                             PushObject(L, nullptr, &kWStringType, true)->ptr = new std::wstring();
                             return 1;
                           }};
const Wrapper kNewWString1{"wstring", "std::std::wstring", "new_std::wstring",
                           {{Check::Object, "wchar_t const *"}},
                           [](lua_State* L, const Wrapper& w) {
                             const std::wstring text = WidePointerArg(L, 1, w);
                             PushObject(L, nullptr, &kWStringType, true)->ptr =
                                 new std::wstring(text);
                             return 1;
                           }};
const Wrapper kNewWString{"wstring", "std::std::wstring", "new_std::wstring", {},
                          [](lua_State* L, const Wrapper&) {
                            const int n = lua_gettop(L);
                            const Wrapper* form = nullptr;
                            if (n == 0) form = &kNewWString0;
                            if (n == 1) {
                              Object* o = ToObject(L, 1);
                              if (o != nullptr && o->type == &kWidePointerType) form = &kNewWString1;
                            }
                            if (form == nullptr)
                              RaiseOverloadError(L, "new_std::wstring", {&kNewWString0, &kNewWString1});
                            CheckArgs(L, *form);
                            return form->body(L, *form);
                          },
                          false};

// ---- string ----

std::string* StringArg(lua_State* L, int idx, const Wrapper& w) {
  return static_cast<std::string*>(GetPointer(L, idx, &kStringType, w.module, idx));
}

const Param kStringSelf{Check::Object, "std::string const *"};

int StringSize(lua_State* L, const Wrapper& w) {
  lua_pushnumber(L, static_cast<lua_Number>(StringArg(L, 1, w)->size()));
  return 1;
}

int StringText(lua_State* L, const Wrapper& w) {
  const std::string* self = StringArg(L, 1, w);
  lua_pushlstring(L, self->data(), self->size());
  return 1;
}

const Wrapper kStringSizeM{"size", "size", "string_size", {kStringSelf}, StringSize};
const Wrapper kStringLength{"length", "length", "string_length", {kStringSelf}, StringSize};
const Wrapper kStringEmpty{"empty", "empty", "string_empty", {kStringSelf},
                           [](lua_State* L, const Wrapper& w) {
                             lua_pushboolean(L, StringArg(L, 1, w)->empty());
                             return 1;
                           }};
const Wrapper kStringCStr{"c_str", "c_str", "string_c_str", {kStringSelf}, StringText};
const Wrapper kStringData{"data", "data", "string_data", {kStringSelf}, StringText};
const Wrapper kStringAssign{"assign", "assign", "string_assign",
                            {{Check::Object, "std::string *"}, {Check::Narrow, "char const *"}},
                            [](lua_State* L, const Wrapper& w) {
                              std::string* self = StringArg(L, 1, w);
                              *self = lua_tostring(L, 2);  // up to the first zero byte
                              return 0;
                            }};

const Wrapper* const kStringMethods[] = {&kStringSizeM, &kStringLength, &kStringEmpty,
                                         &kStringCStr,  &kStringData,   &kStringAssign,
                                         nullptr};

const Wrapper kNewString0{"string", "std::string", "new_string", {},
                          [](lua_State* L, const Wrapper&) {
                            PushObject(L, nullptr, &kStringType, true)->ptr = new std::string();
                            return 1;
                          }};
const Wrapper kNewString1{"string", "std::string", "new_string",
                          {{Check::Narrow, "char const *"}},
                          [](lua_State* L, const Wrapper&) {
                            const std::string text = lua_tostring(L, 1);  // up to the first zero
                            PushObject(L, nullptr, &kStringType, true)->ptr = new std::string(text);
                            return 1;
                          }};
const Wrapper kNewString{"string", "std::string", "new_string", {},
                         [](lua_State* L, const Wrapper&) {
                           const int n = lua_gettop(L);
                           const Wrapper* form = nullptr;
                           if (n == 0) form = &kNewString0;
                           if (n == 1 && (lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER))
                             form = &kNewString1;
                           if (form == nullptr)
                             RaiseOverloadError(L, "new_string", {&kNewString0, &kNewString1});
                           CheckArgs(L, *form);
                           return form->body(L, *form);
                         },
                         false};

// ---- utility classes: constructors only ----

template <class T, const TypeInfo* Type>
int NewUtility(lua_State* L, const Wrapper&) {
  PushObject(L, nullptr, Type, true)->ptr = new T();
  return 1;
}

const Wrapper kNewFileUtils{"CFileUtils", "Pelux::CFileUtils::CFileUtils", "new_CFileUtils", {},
                            NewUtility<CFileUtils, &kFileUtilsType>};
const Wrapper kNewStringUtils{"CStringUtils", "Pelux::CStringUtils::CStringUtils",
                              "new_CStringUtils", {}, NewUtility<CStringUtils, &kStringUtilsType>};
const Wrapper kNewProcessUtils{"CProcessUtils", "Pelux::CProcessUtils::CProcessUtils",
                               "new_CProcessUtils", {},
                               NewUtility<CProcessUtils, &kProcessUtilsType>};
const Wrapper kNewAppleUtils{"CAppleUtils", "Pelux::CAppleUtils::CAppleUtils", "new_CAppleUtils",
                             {}, NewUtility<CAppleUtils, &kAppleUtilsType>};
const Wrapper kNewErrorInfo{"CErrorInfo", "Pelux::CErrorInfo::CErrorInfo", "new_CErrorInfo", {},
                            NewUtility<Pelux::CErrorInfo, &kErrorInfoType>};
const Wrapper kNewLuaBridge{"CLuaBridge", "Pelux::CLuaBridge::CLuaBridge", "new_CLuaBridge", {},
                            NewUtility<Pelux::CLuaBridge, &kLuaBridgeType>};

const Wrapper* const kConstructors[] = {&kNewTime,        &kNewWString,     &kNewString,
                                        &kNewFileUtils,   &kNewStringUtils, &kNewProcessUtils,
                                        &kNewAppleUtils,  &kNewErrorInfo,   &kNewLuaBridge};

const ClassInfo kTypeTimeClass{"typeTime", &kTypeTimeType, Destroy<typeTime>, kTimeMethods};
const ClassInfo kWStringClass{"wstring", &kWStringType, Destroy<std::wstring>, kWStringMethods};
const ClassInfo kStringClass{"string", &kStringType, Destroy<std::string>, kStringMethods};
const ClassInfo kFileUtilsClass{"CFileUtils", &kFileUtilsType, Destroy<CFileUtils>, nullptr};
const ClassInfo kStringUtilsClass{"CStringUtils", &kStringUtilsType, Destroy<CStringUtils>,
                                  nullptr};
const ClassInfo kProcessUtilsClass{"CProcessUtils", &kProcessUtilsType, Destroy<CProcessUtils>,
                                   nullptr};
const ClassInfo kAppleUtilsClass{"CAppleUtils", &kAppleUtilsType, Destroy<CAppleUtils>, nullptr};
const ClassInfo kErrorInfoClass{"CErrorInfo", &kErrorInfoType, Destroy<Pelux::CErrorInfo>,
                                nullptr};
const ClassInfo kLuaBridgeClass{"CLuaBridge", &kLuaBridgeType, Destroy<Pelux::CLuaBridge>,
                                nullptr};

// ---- constants ----

struct Constant {
  const char* name;
  int value;
};

const Constant kConstants[] = {
    {"PRC_OK", PRC_OK},
    {"PRC_ERR_GENERAL", PRC_ERR_GENERAL},
    {"PRC_ERR_NOTIMPLEMENTED", PRC_ERR_NOTIMPLEMENTED},
    {"PRC_ERR_INVALIDARGS", PRC_ERR_INVALIDARGS},
    {"PRC_ERR_INVALIDSTATE", PRC_ERR_INVALIDSTATE},
    {"PRC_ERR_NOT_FOUND", PRC_ERR_NOT_FOUND},
    {"PRC_ERR_NATIVEAPI", PRC_ERR_NATIVEAPI},
    {"PRC_ERR_INVALIDPATH", PRC_ERR_INVALIDPATH},
    {"PRC_ERR_NOTSUPPORTED", PRC_ERR_NOTSUPPORTED},
    {"PRC_ERR_ACCESSDENIED", PRC_ERR_ACCESSDENIED},
    {"PRC_ERR_BAD_INPUT_PARAMS", PRC_ERR_BAD_INPUT_PARAMS},
    {"PRC_ERR_ELEVATION_REQUIRED", PRC_ERR_ELEVATION_REQUIRED},
    {"PRC_ERR_SCRIPTING", PRC_ERR_SCRIPTING},
};

// The module table's metatable: a missing key reads as nil, a new key is stored.
int ModuleIndex(lua_State*) { return 0; }
int ModuleNewIndex(lua_State* L) {
  lua_settop(L, 3);
  lua_rawset(L, 1);
  return 0;
}

}  // namespace

int luaopen_Pelux(lua_State* L) {
  const int top = lua_gettop(L);
  OpenModule(L, &g_module);

  lua_pushcfunction(L, SwigType);
  lua_setglobal(L, "swig_type");
  lua_pushcfunction(L, SwigEquals);
  lua_setglobal(L, "swig_equals");

  lua_createtable(L, 0,
                  static_cast<int>(std::size(kCommands) + std::size(kConstructors) +
                                   std::size(kConstants)));
  for (const Wrapper* command : kCommands) {
    PushWrapper(L, command);
    lua_setfield(L, -2, command->name);
  }
  for (const Wrapper* constructor : kConstructors) {
    PushWrapper(L, constructor);
    lua_setfield(L, -2, constructor->name);
  }
  for (const Constant& constant : kConstants) {
    lua_pushnumber(L, constant.value);
    lua_setfield(L, -2, constant.name);
  }
  lua_newtable(L);
  lua_pushcfunction(L, ModuleIndex);
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, ModuleNewIndex);
  lua_setfield(L, -2, "__newindex");
  lua_setmetatable(L, -2);
  lua_setglobal(L, "Pelux");

  lua_settop(L, top);
  return 1;
}
