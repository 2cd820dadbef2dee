// The script language's continue statement and bitwise operators.
#include <gtest/gtest.h>

#include <string>

#include "EngineTestSupport.h"
#include "lfunc.h"
#include "lopcodes.h"

namespace {

// Runs a chunk that must return true.
void ExpectTrue(const std::string& chunk) {
  State s;
  ASSERT_EQ(RunChunk(s.L, chunk), "") << chunk;
  EXPECT_TRUE(lua_toboolean(s.L, -1)) << chunk;
}

void ExpectError(const std::string& chunk, const std::string& message) {
  State s;
  std::string err = RunChunk(s.L, chunk);
  EXPECT_NE(err.find(message), std::string::npos) << chunk << " -> " << err;
}

// The opcodes of the main function of a chunk.
std::vector<OpCode> Opcodes(lua_State* L, const std::string& chunk) {
  std::vector<OpCode> ops;
  if (luaL_loadstring(L, chunk.c_str()) != 0) return ops;
  const Proto* p = clvalue(L->top - 1)->l.p;
  for (int i = 0; i < p->sizecode; ++i) ops.push_back(GET_OPCODE(p->code[i]));
  lua_pop(L, 1);
  return ops;
}

}  // namespace

TEST(LuaGrammarContinue, SkipsTheRestOfTheIterationInEveryLoopKind) {
  // Five iterations; the third skips the rest of its body.
  const char* loops[] = {
      "local i, seen = 0, ''\n"
      "while i < 5 do i = i + 1; if i == 3 then continue end; seen = seen .. i end\n"
      "return seen",
      "local i, seen = 0, ''\n"
      "repeat i = i + 1; if i == 3 then continue end; seen = seen .. i until i >= 5\n"
      "return seen",
      "local seen = ''\n"
      "for i = 1, 5 do if i == 3 then continue end; seen = seen .. i end\n"
      "return seen",
      "local seen = ''\n"
      "for _, v in ipairs({1, 2, 3, 4, 5}) do if v == 3 then continue end; seen = seen .. v end\n"
      "return seen",
      // continue as the last statement of the body itself, and nested loops
      "local seen = ''\n"
      "for i = 1, 5 do for j = 1, 2 do if j == 2 then continue end; seen = seen .. i end; continue end\n"
      "return seen .. (i == nil and '' or '?')",
  };
  const char* expected[] = {"1245", "1245", "1245", "1245", "12345"};
  for (size_t n = 0; n < sizeof(loops) / sizeof(*loops); ++n) {
    State s;
    ASSERT_EQ(RunChunk(s.L, loops[n]), "") << loops[n];
    EXPECT_STREQ(lua_tostring(s.L, -1), expected[n]) << loops[n];
  }
  // the repeat condition runs after a continue and can end the loop
  ExpectTrue("local i = 0; repeat i = i + 1; if i == 2 then continue end until i == 2; return i == 2");
}

TEST(LuaGrammarContinue, ClosesTheUpvaluesOfTheBodyItLeaves) {
  // Three closures made in three iterations keep their own values, in each loop kind.
  const char* loops[] = {
      "local fs, i = {}, 0\n"
      "while i < 3 do i = i + 1; local j = i; fs[i] = function() return j end\n"
      "  if true then continue end end\n"
      "return fs[1](), fs[2](), fs[3]()",
      "local fs, i = {}, 0\n"
      "repeat i = i + 1; do local j = i; fs[i] = function() return j end; continue end until i == 3\n"
      "return fs[1](), fs[2](), fs[3]()",
      "local fs = {}\n"
      "for i = 1, 3 do do local j = i; fs[i] = function() return j end; continue end end\n"
      "return fs[1](), fs[2](), fs[3]()",
      "local fs = {}\n"
      "for _, v in ipairs({1, 2, 3}) do if v then local j = v; fs[v] = function() return j end; continue end end\n"
      "return fs[1](), fs[2](), fs[3]()",
  };
  for (const char* chunk : loops) {
    State s;
    ASSERT_EQ(RunChunk(s.L, chunk), "") << chunk;
    EXPECT_EQ(lua_tonumber(s.L, -3), 1) << chunk;
    EXPECT_EQ(lua_tonumber(s.L, -2), 2) << chunk;
    EXPECT_EQ(lua_tonumber(s.L, -1), 3) << chunk;
  }
}

TEST(LuaGrammarContinue, OutsideALoopOrBeforeOtherStatementsIsASyntaxError) {
  ExpectError("continue", "no loop to continue near '<eof>'");
  ExpectError("for i = 1, 2 do local f = function() continue end end", "no loop to continue near 'end'");
  ExpectError("while true do continue; local x = 1 end", "'end' expected near 'local'");
  ExpectError("repeat continue x = 1 until true", "'until' expected near 'x'");
  // a break inside still leaves the loop
  ExpectTrue("local n = 0; while true do n = n + 1; if n < 3 then continue end; break end; return n == 3");
}

TEST(LuaGrammarBitwise, ValuesAndPrecedence) {
  // Each operand as constant and as variable: folding and the instruction give the same value.
  const struct {
    const char* a;
    const char* op;
    const char* b;
    double value;
  } cases[] = {
      {"5", "&", "3", 1},           {"5", "|", "3", 7},          {"5", "^^", "3", 6},
      {"1", "<<", "31", 2147483648.0}, {"1", "<<", "32", 1},     {"1", "<<", "33", 2},
      {"-1", "&", "0xFF", 255},     {"-1", "|", "0", 4294967295.0}, {"2^40", "|", "0", 0},
      {"3.9", "|", "0", 3},         {"-3.9", "|", "0", 4294967293.0}, {"0x80000000", ">>", "31", 1},
      {"-1", ">>", "28", 15},       {"(1/0)", "|", "0", 0},        {"-(0/0)", "|", "7", 7},
      {"2^63", "|", "1", 1},        {"-2^63", "|", "0", 0},      {"(2^32 + 5)", "&", "7", 5},
      {"0xFFFFFFFF", "<<", "4", 4294967280.0},
  };
  for (const auto& c : cases) {
    std::string folded = std::string("return ") + c.a + " " + c.op + " " + c.b;
    std::string run = std::string("local a, b = ") + c.a + ", " + c.b + "; return a " + c.op + " b";
    for (const std::string& chunk : {folded, run}) {
      State s;
      ASSERT_EQ(RunChunk(s.L, chunk), "") << chunk;
      EXPECT_EQ(lua_tonumber(s.L, -1), c.value) << chunk;
    }
  }
  ExpectTrue("return 1+2&3 == 1+(2&3) and 2*3&1 == 2*(3&1) and 2^3&1 == (2^3)&1 and 1|2&3 == (1|2)&3");
  ExpectTrue("return 5&3==1 and 5|3==7 and 5^^3==6 and 1<<31==2147483648 and -1&0xFF==255");
  ExpectTrue("local a = 2; return -a & 0xF == 14 and 1 .. 2&3 == '12' and (6 & 3 < 4)");
}

TEST(LuaGrammarBitwise, ConstantsFoldAndVariablesUseTheInstructions) {
  State s;
  EXPECT_EQ(Opcodes(s.L, "return 5 & 3"), (std::vector<OpCode>{OP_LOADK, OP_RETURN, OP_RETURN}));
  const struct {
    const char* op;
    OpCode code;
  } ops[] = {{"&", OP_BAND}, {"|", OP_BOR}, {"^^", OP_BXOR}, {"<<", OP_BSHL}, {">>", OP_BSHR}};
  for (const auto& o : ops) {
    std::vector<OpCode> code = Opcodes(s.L, std::string("local a; return a ") + o.op + " 1");
    EXPECT_EQ(code, (std::vector<OpCode>{o.code, OP_RETURN, OP_RETURN})) << o.op;
  }
  EXPECT_EQ(OP_BAND, 38);
  EXPECT_EQ(OP_BSHR, 42);
  EXPECT_EQ(NUM_OPCODES, 43);
  EXPECT_STREQ(luaP_opnames[OP_BAND], "BAND");
  EXPECT_STREQ(luaP_opnames[OP_BSHR], "BSHR");
  EXPECT_EQ(luaP_opnames[NUM_OPCODES], nullptr);
  EXPECT_EQ(getOpMode(OP_BXOR), iABC);
  EXPECT_EQ(getBMode(OP_BOR), OpArgK);
  EXPECT_EQ(getCMode(OP_BSHL), OpArgK);
  EXPECT_TRUE(testAMode(OP_BAND));
  EXPECT_FALSE(testTMode(OP_BAND));
}

TEST(LuaGrammarBitwise, NonNumbersRaiseTheArithmeticError) {
  ExpectError("return '10' & 1", "attempt to perform arithmetic on");
  ExpectError("return L'10' & 1", "attempt to perform arithmetic on");
  ExpectError("local s = 'x'; return s | 1", "attempt to perform arithmetic on local 's' (a string value)");
  ExpectError("local t = setmetatable({}, {__band = function() return 1 end, __add = function() return 1 end})\n"
              "return 1 << t", "attempt to perform arithmetic on local 't' (a table value)");
  ExpectError("local n\nreturn n >> 1", "test:2: attempt to perform arithmetic on local 'n' (a nil value)");
  ExpectError("return 1 ~ 2", "near '~'");
}

TEST(LuaGrammar, NewStatementsAndInstructionsSurviveAPrecompiledChunk) {
  ExpectTrue("local function f(n) local s = 0\n"
             "  for i = 1, n do if i & 1 == 1 then continue end; s = s | (1 << i) end\n"
             "  return s ^^ 1, s >> 1 end\n"
             "for _, order in ipairs({'<', '>'}) do\n"
             "  local g = loadstring(string.dump(f, order))\n"
             "  local a, b = g(6)\n"
             "  if a ~= 85 or b ~= 42 then return false end\n"
             "end\n"
             "return true");
}

