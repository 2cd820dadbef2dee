// Precompiled chunks: byte order, stripping, wide constants, and loading hostile chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "EngineTestSupport.h"

namespace {

// A function with numbers, narrow and wide strings (the empty one too), a nested function and
// debug information.
const char* kSource =
    "return function(a)\n"
    "  local w, e, s = L'w\\x263A', L'', 'narrow'\n"
    "  local function inner(x) return x .. s end\n"
    "  return a + 2.5, w, e, inner('!'), #w, 1e300\n"
    "end\n";

// string.dump(f, args...) as a script call; "" on failure.
std::string DumpWith(lua_State* L, const std::string& args) {
  std::string chunk = std::string("local f = (function() ") + kSource + " end)()\n" +
                      "return string.dump(f" + (args.empty() ? "" : ", " + args) + ")";
  if (!RunChunk(L, chunk).empty() || !lua_isstring(L, -1)) return "";
  size_t n = 0;
  const char* s = lua_tolstring(L, -1, &n);
  std::string out(s, n);
  lua_pop(L, 1);
  return out;
}

// Loads a chunk and returns the error message, or "" with the function on the stack.
std::string Load(lua_State* L, const std::string& chunk, const char* name = "=chunk") {
  if (luaL_loadbuffer(L, chunk.data(), chunk.size(), name) == 0) return "";
  std::string msg = lua_tostring(L, -1);
  lua_pop(L, 1);
  return msg;
}

// Reads a chunk's layout in the given byte order and lists its multi-byte fields
// (offset, size): integers, sizes, numbers, instructions and wide units.
struct Walker {
  const std::string& c;
  bool big;
  size_t pos = 12;
  std::vector<std::pair<size_t, size_t>> fields;
  uint64_t Num(size_t k) {
    uint64_t v = 0;
    for (size_t i = 0; i < k; ++i) {
      uint64_t b = static_cast<unsigned char>(c.at(pos + i));
      v = big ? (v << 8) | b : v | (b << (8 * i));
    }
    fields.emplace_back(pos, k);
    pos += k;
    return v;
  }
  void Str() { pos += Num(8); }
  void Function() {
    Str();
    Num(4);
    Num(4);
    pos += 4;
    for (uint64_t n = Num(4); n > 0; --n) Num(4);
    for (uint64_t n = Num(4); n > 0; --n) {
      switch (c.at(pos++)) {
        case 1: pos++; break;
        case 3: Num(8); break;
        case 4: Str(); break;
        case 9: for (uint64_t u = Num(8); u > 0; --u) Num(4); break;
        default: break;
      }
    }
    for (uint64_t n = Num(4); n > 0; --n) Function();
    for (uint64_t n = Num(4); n > 0; --n) Num(4);
    for (uint64_t n = Num(4); n > 0; --n) {
      Str();
      Num(4);
      Num(4);
    }
    for (uint64_t n = Num(4); n > 0; --n) Str();
  }
};

// Builds chunks by hand, little-endian.
struct Chunk {
  std::string b = std::string("\x1bLua\x51\x00\x01\x04\x08\x04\x08\x00", 12);
  Chunk& Int(int32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); return *this; }
  Chunk& Size(uint64_t v) { b.append(reinterpret_cast<const char*>(&v), 8); return *this; }
  Chunk& Byte(int v) { b.push_back(static_cast<char>(v)); return *this; }
  Chunk& Str(const std::string& s) { Size(s.size() + 1); b.append(s); b.push_back('\0'); return *this; }
  // function record up to and including the code: one RETURN instruction
  Chunk& Head() { Size(0).Int(0).Int(0).Byte(0).Byte(0).Byte(2).Byte(2); return *this; }
  Chunk& Code() { Int(1).Int(0x0080001E); return *this; }  // RETURN 0 1
  Chunk& Tail() { Int(0).Int(0).Int(0).Int(0); return *this; }  // protos, lines, locals, upvalues
};

// An allocator that refuses any block above 1 MiB, so a loader that trusted a count fails
// with a memory error instead of the expected message.
void* CappedAlloc(void*, void* p, size_t, size_t n, const char*, unsigned) {
  if (n == 0) {
    free(p);
    return nullptr;
  }
  if (n > (1u << 20)) return nullptr;
  return realloc(p, n);
}

}  // namespace

TEST(LuaChunk, EveryOrderLoadsAndRunsTheSame) {
  State s;
  for (const char* order : {"'<'", "'>'", "'='", "0, '>'", "1, '<'"}) {
    std::string chunk = DumpWith(s.L, order);
    ASSERT_FALSE(chunk.empty()) << order;
    ASSERT_EQ(Load(s.L, chunk), "") << order;
    lua_pushnumber(s.L, 1);
    ASSERT_EQ(lua_pcall(s.L, 1, LUA_MULTRET, 0), 0) << lua_tostring(s.L, -1);
    EXPECT_EQ(lua_tonumber(s.L, -6), 3.5) << order;
    lua_pushvalue(s.L, -5);
    EXPECT_EQ(TopUnits(s.L), (std::vector<lua_WChar>{'w', 0x263A})) << order;
    lua_pop(s.L, 1);
    EXPECT_EQ(lua_type(s.L, -4), LUA_TWSTRING) << order;
    EXPECT_EQ(lua_objlen(s.L, -4), 0u) << order;
    EXPECT_STREQ(lua_tostring(s.L, -3), "!narrow") << order;
    EXPECT_EQ(lua_tonumber(s.L, -2), 2) << order;
    EXPECT_EQ(lua_tonumber(s.L, -1), 1e300) << order;
    lua_settop(s.L, 0);
  }
}

TEST(LuaChunk, LargeFunctionsDumpThroughTheBufferInEitherOrder) {
  // far more than the auxiliary buffer's area, so string.dump's buffer pushes parts
  State s;
  ASSERT_EQ(RunChunk(s.L, "local src = {'local t = {'}\n"
                          "for i = 1, 2000 do src[#src + 1] = i .. '.5, L\"w' .. i .. '\", ' end\n"
                          "src[#src + 1] = '} return #t, t[3], t[4000]'\n"
                          "local f = assert(loadstring(table.concat(src)))\n"
                          "local ok = true\n"
                          "for _, order in ipairs({'<', '>', '='}) do\n"
                          "  local d = string.dump(f, order)\n"
                          "  local n, a, b = loadstring(d)()\n"
                          "  ok = ok and #d > 40000 and n == 4000 and a == 2.5 and b == L'w2000'\n"
                          "end\n"
                          "return ok"),
            "");
  EXPECT_TRUE(lua_toboolean(s.L, -1));
}

TEST(LuaChunk, BigEndianChunksReverseEveryMultiByteField) {
  State s;
  std::string little = DumpWith(s.L, "'<'");
  std::string big = DumpWith(s.L, "'>'");
  std::string host = DumpWith(s.L, "'='");
  ASSERT_EQ(little.size(), big.size());
  EXPECT_EQ(little, host);
  EXPECT_EQ(little[6], 1);
  EXPECT_EQ(big[6], 0);
  Walker wl{little, false, 12, {}};
  Walker wb{big, true, 12, {}};
  wl.Function();
  wb.Function();
  EXPECT_EQ(wl.pos, little.size());
  EXPECT_EQ(wb.pos, big.size());
  ASSERT_EQ(wl.fields, wb.fields);
  std::string expected = little;
  expected[6] = 0;
  for (auto [off, k] : wl.fields) std::reverse(expected.begin() + off, expected.begin() + off + k);
  EXPECT_EQ(big, expected);  // every other byte (narrow string bytes, single bytes) unchanged
  // the wide constant's units are among the reversed fields: 0x263A as 00 00 26 3A
  EXPECT_NE(big.find(std::string("\x00\x00\x26\x3A", 4)), std::string::npos);
}

TEST(LuaChunk, StripAndOrderArguments) {
  const struct {
    const char* args;
    bool stripped;
    int order;  // the byte-order byte
  } cases[] = {
      {"", false, 1},        {"'>'", false, 0},     {"1, '<'", true, 1}, {"1", true, 1},
      {"true", false, 1},    {"true, '>'", false, 1}, {"0, '>'", false, 0}, {"'1', '>'", true, 0},
      {"2.7", true, 1},      {"'x'", false, 1},     {"1, 62", true, 1},  {"{}", false, 1},
  };
  for (const auto& c : cases) {
    State s;
    std::string chunk = DumpWith(s.L, c.args);
    ASSERT_FALSE(chunk.empty()) << c.args;
    EXPECT_EQ(chunk[6], c.order) << c.args;
    // a stripped chunk has no source name: its size field is 0
    EXPECT_EQ(chunk.compare(12, 8, std::string(8, '\0')) == 0, c.stripped) << c.args;
  }
  // the stripped function keeps the fallback source name and has no line information
  State s;
  ASSERT_EQ(RunChunk(s.L, "local f = function() error('boom') end\n"
                          "local g = loadstring(string.dump(f, 1, '<'))\n"
                          "return debug.getinfo(g, 'S').source, select(2, pcall(g))"),
            "");
  EXPECT_STREQ(lua_tostring(s.L, -2), "=?");
  EXPECT_STREQ(lua_tostring(s.L, -1), "boom");  // no line to name
}

TEST(LuaChunk, DumpErrors) {
  State s;
  EXPECT_NE(RunChunk(s.L, "return string.dump(print)").find("unable to dump given function"),
            std::string::npos);
  EXPECT_NE(RunChunk(s.L, "return string.dump(1)").find("bad argument #1 to 'dump' (function expected, got number)"),
            std::string::npos);
  // lua_dump itself: 1 for a value that is no script function
  lua_pushnumber(s.L, 1);
  EXPECT_EQ(lua_dump(s.L, [](lua_State*, const void*, size_t, void*) { return 0; }, nullptr, 0, '='), 1);
  // the writer's first non-zero status stops the writing and is returned
  ASSERT_EQ(luaL_loadstring(s.L, "return 1"), 0);
  int calls = 0;
  EXPECT_EQ(lua_dump(s.L,
                     [](lua_State*, const void*, size_t, void* ud) {
                       return ++*static_cast<int*>(ud) == 2 ? 7 : 0;
                     },
                     &calls, 0, '>'),
            7);
  EXPECT_EQ(calls, 2);
}

TEST(LuaChunk, HeaderBytesAreChecked) {
  State s;
  std::string chunk = DumpWith(s.L, "");
  for (size_t i = 1; i < 12; ++i) {
    std::string bad = chunk;
    bad[i] = static_cast<char>(bad[i] ^ (i == 6 ? 0x03 : 0x40));
    EXPECT_EQ(Load(s.L, bad), "chunk: bad header in precompiled chunk") << i;
  }
  // the chunk name for messages
  std::string cut = chunk.substr(0, 20);
  EXPECT_EQ(Load(s.L, cut, "@file.luac"), "file.luac: unexpected end in precompiled chunk");
  EXPECT_EQ(Load(s.L, cut, cut.c_str()), "binary string: unexpected end in precompiled chunk");
  EXPECT_EQ(Load(s.L, cut, "plain"), "plain: unexpected end in precompiled chunk");
}

TEST(LuaChunk, EveryTruncationIsAnUnexpectedEnd) {
  State s;
  for (const char* order : {"'<'", "'>'"}) {
    std::string chunk = DumpWith(s.L, order);
    for (size_t n = 1; n < chunk.size(); ++n)
      ASSERT_EQ(Load(s.L, chunk.substr(0, n)), "chunk: unexpected end in precompiled chunk")
          << order << " " << n;
  }
}

TEST(LuaChunk, HostileCountsAndConstantsAreRefused) {
  const struct {
    const char* what;
    std::string chunk;
    const char* message;
  } cases[] = {
      {"valid", Chunk().Head().Code().Int(1).Byte(4).Str("k").Tail().b, ""},
      {"huge code count", Chunk().Head().Int(0x7FFFFFFF).Int(0).Int(0).b, "unexpected end"},
      {"negative code count", Chunk().Head().Int(-1).b, "bad integer"},
      {"huge constant count", Chunk().Head().Code().Int(0x7FFFFFFF).Byte(0).Byte(0).b, "unexpected end"},
      {"huge line count", Chunk().Head().Code().Int(0).Int(0).Int(0x7FFFFFFF).Int(1).b, "unexpected end"},
      {"huge local count", Chunk().Head().Code().Int(0).Int(0).Int(0).Int(0x7FFFFFFF).b, "unexpected end"},
      {"huge upvalue count", Chunk().Head().Code().Int(0).Int(0).Int(0).Int(0).Int(0x7FFFFFFF).b,
       "unexpected end"},
      {"huge proto count", Chunk().Head().Code().Int(0).Int(0x7FFFFFFF).b, "unexpected end"},
      {"huge string", Chunk().Head().Code().Int(1).Byte(4).Size(1ull << 40).Int(0).b, "unexpected end"},
      {"huge source", Chunk().Size(~0ull).Int(0).b, "unexpected end"},
      {"empty string constant", Chunk().Head().Code().Int(1).Byte(4).Size(0).Tail().b, "bad constant"},
      {"empty wide constant", Chunk().Head().Code().Int(1).Byte(9).Size(0).Tail().b, "bad constant"},
      {"too long wide constant", Chunk().Head().Code().Int(1).Byte(9).Size(~0ull / 2).Tail().b,
       "bad constant"},
      {"huge wide constant", Chunk().Head().Code().Int(1).Byte(9).Size(1ull << 40).Int(0).b,
       "unexpected end"},
      {"unknown constant type", Chunk().Head().Code().Int(1).Byte(7).Tail().b, "bad constant"},
      {"local without name", Chunk().Head().Code().Int(0).Int(0).Int(0).Int(1).Size(0).Int(0).Int(0).Int(0).b,
       "bad constant"},
      {"upvalue without name", Chunk().Head().Code().Int(0).Int(0).Int(0).Int(0).Int(1).Size(0).b,
       "bad constant"},
      {"no return", Chunk().Head().Int(1).Int(0).Tail().Int(0).Int(0).b, "bad code"},
  };
  for (const auto& c : cases) {
    lua_State* L = lua_newstate(CappedAlloc, nullptr);
    ASSERT_NE(L, nullptr);
    std::string err = Load(L, c.chunk);
    if (*c.message == '\0')
      EXPECT_EQ(err, "") << c.what;
    else
      EXPECT_EQ(err, std::string("chunk: ") + c.message + " in precompiled chunk") << c.what;
    lua_close(L);
  }
  // nesting deeper than 200 records
  Chunk deep;
  for (int i = 0; i < 201; ++i) deep.Head().Int(0).Int(0).Int(1);
  State s;
  EXPECT_EQ(Load(s.L, deep.b), "chunk: code too deep in precompiled chunk");
}

TEST(LuaChunk, ShortInputsAndHugeNumbersFromTheFuzzer) {
  State s;
  // the wide-text mark of a chunk shorter than four bytes: the stream ends, and stays ended
  for (const std::string& chunk : {std::string("\xFF\xFE\x61", 3), std::string("\xFF\xFE", 2),
                                   std::string("\xFF\xFE\x00\x00\x20", 5)}) {
    EXPECT_EQ(Load(s.L, chunk), "") << chunk.size();
    lua_settop(s.L, 0);
  }
  // numbers beyond every integer as table keys and constants
  ASSERT_EQ(RunChunk(s.L, "local t = {[8.9e99] = 1, [-1/0] = 2}\n"
                          "return t[8.9e99] == 1 and t[-1/0] == 2 and t[2^31] == nil and (R == 8.9e99)"),
            "");
  EXPECT_FALSE(lua_toboolean(s.L, -1));  // R is nil
  ASSERT_EQ(RunChunk(s.L, "local t = {[8.9e99] = 1, [-1/0] = 2, [2^53] = 3}\n"
                          "return t[8.9e99] == 1 and t[-1/0] == 2 and t[2^53] == 3 and t[2^31] == nil"),
            "");
  EXPECT_TRUE(lua_toboolean(s.L, -1));
}

