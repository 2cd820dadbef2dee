// Fuzzing harness for the script engine's chunk loader (precompiled chunks in either byte order,
// and script text, narrow or wide). Every input is loaded, never run; what loads is dumped in
// both byte orders and must load again.
//
// Built twice from this file: as the libFuzzer target, and with VELMORA_FUZZ_SEED_MAKER as a
// small program that writes seed chunks into the folder named by its argument, so the seeds
// are made at test time by the engine itself.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "StringUtils.h"
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"

// Nothing here runs a script, so nothing prints: the framework's UTF-8 conversion that print
// uses is replaced by a stand-in, and the harness needs the engine alone.
namespace Pelux {
ConversionResult ConvertUTF32toUTF8(const UTF32**, const UTF32*, UTF8**, UTF8*, ConversionFlags) {
  abort();
}
}  // namespace Pelux

namespace {

int Collect(lua_State*, const void* p, size_t size, void* ud) {
  static_cast<std::string*>(ud)->append(static_cast<const char*>(p), size);
  return 0;
}

// Dumps the function at the stack top.
std::string Dump(lua_State* L, int strip, char order) {
  std::string out;
  lua_dump(L, Collect, &out, strip, order);
  return out;
}

}  // namespace

#ifndef VELMORA_FUZZ_SEED_MAKER

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lua_State* L = luaL_newstate();
  if (L == nullptr) return 0;
  if (luaL_loadbuffer(L, reinterpret_cast<const char*>(data), size, "=fuzz") == 0) {
    for (char order : {'<', '>'}) {
      std::string again = Dump(L, order == '>', order);
      if (luaL_loadbuffer(L, again.data(), again.size(), "=again") != 0) {
        fprintf(stderr, "a dumped chunk does not load: %s\n", lua_tostring(L, -1));
        abort();
      }
      lua_pop(L, 1);
    }
  }
  lua_close(L);
  return 0;
}

#else

// Functions whose chunks cover every constant kind, nested functions, upvalues, debug
// information and the added instructions.
static const char* const kSeeds[] = {
    "return 1",
    "local a, b = ...; return a & b, a | b, a ^^ b, a << 3, b >> 1",
    "local t = {} for i = 1, 3 do if i == 2 then continue end t[i] = function() return i end end return t",
    "local w, e, s = L'wide\\x263A', L'', 'narrow'; return w .. 1, e, s, 2.5, true, nil",
    "local up = 0; local function f(x) up = up + x; return function() return up end end; return f",
    "while true do local x = {1, 2, [L'k'] = 3}; repeat x = nil until true; break end",
};

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  lua_State* L = luaL_newstate();
  int n = 0;
  for (const char* source : kSeeds) {
    if (luaL_loadstring(L, source) != 0) {
      fprintf(stderr, "seed does not compile: %s\n", lua_tostring(L, -1));
      return 1;
    }
    for (int strip = 0; strip < 2; ++strip) {
      for (char order : {'<', '>'}) {
        std::string chunk = Dump(L, strip, order);
        std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++) + ".luac";
        FILE* f = fopen(path.c_str(), "wb");
        if (f == nullptr || fwrite(chunk.data(), 1, chunk.size(), f) != chunk.size() || fclose(f) != 0) {
          fprintf(stderr, "cannot write %s\n", path.c_str());
          return 1;
        }
      }
    }
    lua_pop(L, 1);
  }
  lua_close(L);
  return 0;
}

#endif
