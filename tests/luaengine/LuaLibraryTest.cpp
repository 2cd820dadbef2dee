// Library additions and the engine's boundary: towstring, tostring and print of wide strings,
// io.readall and io.writeall, boolean arguments, the wide buffer, the allocator's names and
// the user collection hook.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "Sandbox.h"
#include "lgc.h"
#include "Waiting.h"

namespace fs = std::filesystem;

namespace {

void ExpectTrue(const std::string& chunk) {
  State s;
  ASSERT_EQ(RunChunk(s.L, chunk), "") << chunk;
  EXPECT_TRUE(lua_toboolean(s.L, -1)) << chunk;
}

// What a chunk writes to standard output, and its error ("" when none).
std::pair<std::string, std::string> CaptureOutput(lua_State* L, const std::string& chunk) {
  fflush(stdout);
  FILE* tmp = tmpfile();
  int saved = dup(1);
  dup2(fileno(tmp), 1);
  std::string err = RunChunk(L, chunk);
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::string out;
  rewind(tmp);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), tmp)) > 0) out.append(buf, n);
  fclose(tmp);
  return {out, err};
}

// A scratch folder of its own for each test.
struct Scratch {
  fs::path dir;
  Scratch() {
    char tmpl[] = "/tmp/luaengine-io-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  ~Scratch() { fs::remove_all(dir); }
  std::string Path(const std::string& name) const { return (dir / name).string(); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A chunk and a piece of the text it returns.
struct ChunkText {
  const char* chunk;
  const char* expected;
};

// Runs each chunk, which must not fail, and looks for the piece in the text it returns.
template <size_t N>
void ExpectReturnedTexts(lua_State* L, const ChunkText (&cases)[N]) {
  for (const ChunkText& c : cases) {
    ASSERT_EQ(RunChunk(L, c.chunk), "") << c.chunk;
    const char* text = lua_tostring(L, -1);
    const std::string got = text != nullptr ? text : "(no text)";
    EXPECT_NE(std::string::npos, got.find(c.expected)) << c.chunk << ": " << got;
    lua_settop(L, 0);
  }
}

void SetGlobal(lua_State* L, const char* name, const std::string& value) {
  lua_pushlstring(L, value.data(), value.size());
  lua_setglobal(L, name);
}

}  // namespace

TEST(LuaLibrary, ToStringAndToWString) {
  const char* cases[] = {
      "local w = towstring('\\195\\169'); return type(w) == 'wstring' and #w == 2 and w == L'\\xC3\\xA9'",
      "return tostring(L'\\x20AC') == '\\172' and tostring(L'') == '' and tostring(L'a\\0b') == 'a\\0b'",
      "return towstring(nil) == L'nil' and towstring(true) == L'true' and towstring(false) == L'false'",
      "return towstring('') == L'' and towstring(L'x') == L'x' and towstring(12.5) == L'12.5'",
      "return towstring(1e100) == L'1e+100' and towstring(-0.5) == L'-0.5'",
      "local t = {}; return towstring(t) == towstring(tostring(t))",
      "local t = setmetatable({}, {__towstring = function() return L'custom' end, __tostring = function() return 'c' end})\n"
      "return towstring(t) == L'custom' and tostring(t) == 'c'",
      "return select('#', pcall(towstring)) == 2 and not pcall(towstring)",
  };
  for (const char* chunk : cases) ExpectTrue(chunk);
  // the base library lists towstring right after tostring
  State s;
  ASSERT_EQ(RunChunk(s.L, "return type(towstring), type(io.readall), type(io.writeall)"), "");
  EXPECT_STREQ(lua_tostring(s.L, -3), "function");
  EXPECT_STREQ(lua_tostring(s.L, -2), "function");
  EXPECT_STREQ(lua_tostring(s.L, -1), "function");
}

TEST(LuaLibrary, PrintWritesWideTextAsUtf8) {
  State s;
  EXPECT_EQ(CaptureOutput(s.L, "print('a', L'b')"), std::make_pair(std::string("a\tb\n"), std::string()));
  EXPECT_EQ(CaptureOutput(s.L, "print(L'\\xE9\\x20AC', 1, nil, L'')").first, "\xC3\xA9\xE2\x82\xAC\t1\tnil\t\n");
  // a unit that is no character becomes U+FFFD; the text ends at a 0 unit, like narrow text
  EXPECT_EQ(CaptureOutput(s.L, "print(L'\\xD800x', L'a\\0b', 'c\\0d')").first,
            "\xEF\xBF\xBDx\ta\tc\n");
  // a wide argument far longer than any buffer is written whole
  auto [out, err] = CaptureOutput(s.L, "print(L'<' .. towstring(string.rep('\\233x', 5000)) .. L'>')");
  ASSERT_EQ(err, "");
  std::string expected = "<";
  for (int i = 1; i <= 5000; ++i) expected += "\xC3\xA9x";
  expected += ">\n";
  EXPECT_EQ(out, expected);
  // towstring and tostring are fetched once, before the first argument
  EXPECT_EQ(CaptureOutput(s.L, "local tw = towstring\n"
                               "towstring = function(w) towstring = nil; return tw(w) .. L'!' end\n"
                               "print(L'a', L'b')")
                .first,
            "a!\tb!\n");
  EXPECT_NE(CaptureOutput(s.L, "towstring = function() return 1 end; print(L'a')")
                .second.find("'towstring' must return a wstring to 'print'"),
            std::string::npos);
  EXPECT_NE(CaptureOutput(s.L, "tostring = function() return {} end; print(1)")
                .second.find("'tostring' must return a string to 'print'"),
            std::string::npos);
}

TEST(LuaLibrary, ReadAll) {
  Scratch dir;
  {
    std::ofstream out(dir.Path("data"), std::ios::binary);
    out << std::string("a\0b\r\n", 5);
  }
  mkfifo(dir.Path("pipe").c_str(), 0600);
  State s;
  SetGlobal(s.L, "dir", dir.dir.string());
  ASSERT_EQ(RunChunk(s.L, "local d = io.readall(dir .. '/data')\n"
                          "return d == 'a\\0b\\r\\n', select('#', io.readall(dir .. '/missing')),\n"
                          "  select('#', io.readall(dir)), select('#', io.readall(dir .. '/pipe'))"),
            "");
  EXPECT_TRUE(lua_toboolean(s.L, -4));
  EXPECT_EQ(lua_tonumber(s.L, -3), 0);  // missing: no value at all
  EXPECT_EQ(lua_tonumber(s.L, -2), 0);  // a folder is no file
  EXPECT_EQ(lua_tonumber(s.L, -1), 0);  // nor is a pipe (and reading it does not block)
  EXPECT_NE(RunChunk(s.L, "io.readall({})").find("bad argument #1 to 'readall'"), std::string::npos);
}

// A pipe, a device or a folder is refused without waiting, in every mode. The test holds the
// pipe's other end open, so that opening it would not wait: the refusal is what is tested.
TEST(LuaLibrary, OpensTakePlainFilesOnly) {
  Scratch dir;
  {
    std::ofstream out(dir.Path("data"));
    out << "line\n";
  }
  ASSERT_EQ(0, mkfifo(dir.Path("pipe").c_str(), 0600));
  const int writer = open(dir.Path("pipe").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_LE(0, writer);
  State s;
  SetGlobal(s.L, "dir", dir.dir.string());
  const ChunkText cases[] = {
      {"return (select(2, io.open(dir .. '/pipe')))", "/pipe: not a plain file"},
      {"return (select(2, io.open(dir .. '/pipe', 'r+')))", "/pipe: not a plain file"},
      {"return (select(2, io.open(dir .. '/pipe', 'a+')))", "/pipe: not a plain file"},
      {"return (select(2, io.open(dir .. '/pipe', 'w')))", "/pipe: not a plain file"},
      {"return (select(2, io.open(dir .. '/pipe', 'a')))", "/pipe: not a plain file"},
      {"return (select(2, io.open(dir .. '/pipe', 'wb')))", "/pipe: not a plain file"},
      {"return (select(2, io.open('/dev/zero', 'rb')))", "/dev/zero: not a plain file"},
      {"return (select(2, io.open('/dev/null', 'w')))", "/dev/null: not a plain file"},
      {"return (select(2, io.open(dir)))", ": not a plain file"},
      {"return select(3, io.open(dir .. '/pipe')) == 22 and 'EINVAL'", "EINVAL"},
      {"return select(3, io.open(dir .. '/pipe', 'w')) == 22 and 'EINVAL'", "EINVAL"},
      {"return (select(2, pcall(io.lines, dir .. '/pipe')))", "/pipe: not a plain file)"},
      {"return (select(2, pcall(io.input, '/dev/zero')))", "/dev/zero: not a plain file)"},
      {"return (select(2, pcall(io.output, dir .. '/pipe')))", "/pipe: not a plain file)"},
      {"return (select(2, io.open(dir .. '/missing')))", "No such file or directory"},
      // Plain files read and write as before.
      {"local f = io.open(dir .. '/data', 'r+'); local l = f:read('*l'); f:close(); return l",
       "line"},
      {"local n = 0; for l in io.lines(dir .. '/data') do n = n + 1 end; return n .. ''", "1"},
      {"local f = io.open(dir .. '/new', 'w+'); f:write('x'); f:seek('set'); "
       "local t = f:read('*a'); f:close(); return t",
       "x"},
  };
  ExpectReturnedTexts(s.L, cases);
  close(writer);
  // nothing was written into the pipe
  char byte;
  const int reader = open(dir.Path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_LE(0, reader);
  EXPECT_EQ(0, read(reader, &byte, 1));
  close(reader);
}

// The modes keep what fopen makes of them, now that every mode is opened by descriptor: "w"
// truncates or creates, "a" appends wherever the stream stood, "+" reads too, "x" refuses a file
// that exists (truncating nothing), and a new file is made 0666 less the umask.
TEST(LuaLibrary, OpenModesKeepTheirMeaning) {
  const struct {
    const char* mode;
    const char* before;  // nullptr: no file
    const char* use;     // runs with the handle as f; its text is returned
    const char* returned;
    const char* after;
  } cases[] = {
      {"w", "old", "f:write('new')", "", "new"},
      {"wb", "old", "f:write('new')", "", "new"},
      {"w", nullptr, "f:write('new')", "", "new"},
      {"a", "old", "f:seek('set', 0); f:write('new')", "", "oldnew"},
      {"ab", nullptr, "f:write('new')", "", "new"},
      {"r+", "old", "f:write('N')", "", "Nld"},
      {"rb+", "old", "return f:read('*a')", "old", "old"},
      {"w+", "old", "f:write('new'); f:seek('set'); return f:read('*a')", "new", "new"},
      {"w+b", "old", "return f:read('*a')", "", ""},
      {"a+", "old", "local t = f:read('*a'); f:write('new'); return t", "old", "oldnew"},
      {"wx", nullptr, "f:write('new')", "", "new"},
      {"wx", "old", nullptr, "File exists", "old"},
      {"w+x", "old", nullptr, "File exists", "old"},
      {"ax", "old", nullptr, "File exists", "old"},
      {"r", nullptr, nullptr, "No such file or directory", nullptr},
      {"r+", nullptr, nullptr, "No such file or directory", nullptr},
      {"q", "old", nullptr, "Invalid argument", "old"},
  };
  const mode_t oldMask = umask(027);
  for (const auto& c : cases) {
    Scratch dir;
    const std::string path = dir.Path("file");
    if (c.before != nullptr) {
      std::ofstream out(path, std::ios::binary);
      out << c.before;
    }
    State s;
    SetGlobal(s.L, "path", path);
    SetGlobal(s.L, "mode", c.mode);
    const std::string chunk =
        c.use != nullptr
            ? std::string("local f = assert(io.open(path, mode))\n"
                          "local t = (function() ") + c.use + " end)()\n"
                          "assert(f:close()); return t or ''"
            : "return (select(2, io.open(path, mode)))";
    ASSERT_EQ(RunChunk(s.L, chunk), "") << c.mode;
    const char* text = lua_tostring(s.L, -1);
    EXPECT_NE(std::string::npos, std::string(text != nullptr ? text : "(none)").find(c.returned))
        << c.mode << ": " << (text != nullptr ? text : "(none)");
    struct stat st;
    if (c.after == nullptr) {
      EXPECT_NE(0, lstat(path.c_str(), &st)) << c.mode;
      continue;
    }
    EXPECT_EQ(ReadFile(path), c.after) << c.mode << (c.before ? " over a file" : " new");
    ASSERT_EQ(0, stat(path.c_str(), &st));
    if (c.before == nullptr) {
      EXPECT_EQ(st.st_mode & 07777, 0640u) << c.mode;
    }
  }
  umask(oldMask);
}

// As root, a script's open for writing of a pipe another user made, with nobody reading it,
// fails at once instead of waiting for a reader: the host would wait with it, every later
// script call timing out. The alarm ends a sandbox stuck on the pipe, reported as a signal.
TEST(LuaLibrary, AsRootAWriteOpenOfAnotherUsersPipeFailsAtOnce) {
  testsupport::RunInSandbox([] {
    alarm(testsupport::kHangAlarmSeconds);
    const std::string pipe = "/Users/alice/pipe";
    testsupport::MakeDirs("/Users/alice");
    ASSERT_EQ(0, mkfifo(pipe.c_str(), 0666));
    ASSERT_EQ(0, chown(pipe.c_str(), 1000, 1000));
    State s;
    SetGlobal(s.L, "pipe", pipe);
    const std::string noReader = pipe + ": " + strerror(ENXIO);
    const std::pair<const char*, std::string> cases[] = {
        {"return (select(2, io.open(pipe, 'w')))", noReader},
        {"return (select(2, io.open(pipe, 'a')))", noReader},
        {"return (select(2, io.open(pipe, 'wb')))", noReader},
        {"return (select(2, pcall(io.output, pipe)))", noReader},
        // an open that reads too opens a pipe without waiting, and is refused
        {"return (select(2, io.open(pipe, 'w+')))", pipe + ": not a plain file"},
        {"return (select(2, io.open(pipe, 'a+')))", pipe + ": not a plain file"},
        {"return io.type(io.output())", "file"},
    };
    for (const auto& [chunk, expected] : cases) {
      ASSERT_EQ(RunChunk(s.L, chunk), "") << chunk;
      const char* text = lua_tostring(s.L, -1);
      EXPECT_NE(std::string::npos, std::string(text != nullptr ? text : "(none)").find(expected))
          << chunk << ": " << (text != nullptr ? text : "(none)");
      lua_settop(s.L, 0);
    }
    struct stat st;
    ASSERT_EQ(0, lstat(pipe.c_str(), &st));
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(st.st_uid, 1000u);
    alarm(0);
  });
}

// Any userdata a script gives the file metatable (debug.setmetatable) is no file handle to
// any io function: a block of no bytes (newproxy), and one of a handle's size holding other
// bytes, which the C side makes. Each use is an error raised by the library, not a stream read
// from the block and handed to stdio.
TEST(LuaLibrary, ForgedFileHandlesAreArgumentErrors) {
  State s;
  void* block = lua_newuserdata(s.L, 3 * sizeof(void*));
  std::memset(block, 0x41, 3 * sizeof(void*));
  lua_setglobal(s.L, "block");
  ASSERT_EQ(RunChunk(s.L, "local meta = getmetatable(io.stdout)\n"
                          "empty = newproxy()\n"
                          "debug.setmetatable(empty, meta)\n"
                          "debug.setmetatable(block, meta)"),
            "");
  const char* const uses[] = {
      "f:write('x')", "f:read('*l')",     "f:lines()",      "f:seek('set', 0)",
      "f:close()",    "f:setvbuf('no')",  "f:flush()",      "tostring(f)",
      "io.close(f)",  "io.output(f)",     "io.input(f)",
  };
  for (const char* forged : {"empty", "block"}) {
    SetGlobal(s.L, "name", forged);
    for (const char* use : uses) {
      const std::string chunk = std::string("local f = _G[name]; return ") + use;
      EXPECT_NE(RunChunk(s.L, chunk).find("FILE* expected, got userdata"), std::string::npos)
          << forged << ": " << use;
      lua_settop(s.L, 0);
    }
    // io.type tells it is no file; the finalizer leaves it alone, called or collected.
    ASSERT_EQ(RunChunk(s.L, "local f = _G[name]\n"
                            "getmetatable(io.stdout).__gc(f)\n"
                            "return io.type(f) == nil"),
              "")
        << forged;
    EXPECT_TRUE(lua_toboolean(s.L, -1)) << forged;
    lua_settop(s.L, 0);
  }
  ASSERT_EQ(RunChunk(s.L, "empty, block = nil, nil; collectgarbage(); collectgarbage()"), "");

  // The default output in the library's environment, open to debug.getfenv, is checked the
  // same way; a real handle's environment no longer decides how it is closed.
  const struct {
    const char* chunk;
    const char* error;
  } planted[] = {
      {"local u = newproxy(); debug.setmetatable(u, getmetatable(io.stdout))\n"
       "debug.getfenv(io.write)[2] = u; io.write('x')",
       "standard output file is not a file"},
      {"local f = io.tmpfile(); debug.setfenv(f, {})\n"
       "assert(f:close()); assert(io.type(f) == 'closed file')\n"
       "debug.setfenv(io.stdout, {}); return io.stdout:close()",
       ""},
  };
  for (const auto& c : planted) {
    State fresh;
    const std::string error = RunChunk(fresh.L, c.chunk);
    if (*c.error == '\0') {
      EXPECT_EQ(error, "") << c.chunk;
      EXPECT_STREQ("cannot close standard file", lua_tostring(fresh.L, -1)) << c.chunk;
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << c.chunk << ": " << error;
    }
  }
}

// A wrong argument to an io function is the error stock Lua 5.1.5 raises, word for word (its
// luaL_typerror and luaL_argerror texts, with the caller's position): the handle's tag changed
// what a handle is, not how a call that gets none fails. The finalizer, too, raises for what no
// collection passes it; only a userdata carrying the file metatable that is no handle is left
// alone there.
TEST(LuaLibrary, WrongArgumentsRaiseStockErrors) {
  const struct {
    const char* chunk;
    const char* error;
  } cases[] = {
      {"getmetatable(io.stdin).__gc()", "bad argument #1 to '__gc' (FILE* expected, got no value)"},
      {"getmetatable(io.stdin).__gc(nil)", "bad argument #1 to '__gc' (FILE* expected, got nil)"},
      {"getmetatable(io.stdin).__gc(1)", "bad argument #1 to '__gc' (FILE* expected, got number)"},
      {"getmetatable(io.stdin).__gc('x')", "bad argument #1 to '__gc' (FILE* expected, got string)"},
      {"getmetatable(io.stdin).__gc({})", "bad argument #1 to '__gc' (FILE* expected, got table)"},
      {"getmetatable(io.stdin).__gc(newproxy(true))",
       "bad argument #1 to '__gc' (FILE* expected, got userdata)"},
      {"getmetatable(io.stdin).__tostring()",
       "bad argument #1 to '__tostring' (FILE* expected, got no value)"},
      {"io.stdin.read()", "bad argument #1 to 'read' (FILE* expected, got no value)"},
      {"io.stdin.write('x')", "bad argument #1 to 'write' (FILE* expected, got string)"},
      {"io.stdin.lines({})", "bad argument #1 to 'lines' (FILE* expected, got table)"},
      {"io.stdin.seek(true)", "bad argument #1 to 'seek' (FILE* expected, got boolean)"},
      {"io.stdin.setvbuf(print)", "bad argument #1 to 'setvbuf' (FILE* expected, got function)"},
      {"io.stdin.flush(coroutine.create(function() end))",
       "bad argument #1 to 'flush' (FILE* expected, got thread)"},
      {"io.stdin.close(1)", "bad argument #1 to 'close' (FILE* expected, got number)"},
      {"local t = {read = io.stdin.read}; t:read()",
       "calling 'read' on bad self (FILE* expected, got table)"},
      {"io.close({})", "bad argument #1 to 'close' (FILE* expected, got table)"},
      {"io.output({})", "bad argument #1 to 'output' (FILE* expected, got table)"},
      {"io.input(true)", "bad argument #1 to 'input' (FILE* expected, got boolean)"},
      {"io.type()", "bad argument #1 to 'type' (value expected)"},
      {"io.lines({})", "bad argument #1 to 'lines' (string expected, got table)"},
      {"io.open()", "bad argument #1 to 'open' (string expected, got no value)"},
      {"io.open('x', {})", "bad argument #2 to 'open' (string expected, got table)"},
      {"io.popen()", "bad argument #1 to 'popen' (string expected, got no value)"},
      {"io.write({})", "bad argument #1 to 'write' (string expected, got table)"},
      {"io.stdout:write('', {})", "bad argument #2 to 'write' (string expected, got table)"},
      {"io.stdin:seek('bad')", "bad argument #1 to 'seek' (invalid option 'bad')"},
      {"io.stdout:setvbuf('bad')", "bad argument #1 to 'setvbuf' (invalid option 'bad')"},
      {"io.stdin:read('*x')", "bad argument #1 to 'read' (invalid format)"},
      {"io.stdin:read({})", "bad argument #1 to 'read' (invalid option)"},
      {"io.read('*x')", "bad argument #1 to 'read' (invalid format)"},
      {"local f = io.tmpfile(); f:close(); f:read()", "attempt to use a closed file"},
  };
  State s;
  for (const auto& c : cases) {
    EXPECT_EQ(RunChunk(s.L, c.chunk), std::string("test:1: ") + c.error) << c.chunk;
    lua_settop(s.L, 0);
  }
  // The finalizer leaves alone a userdata that is no handle but carries the file metatable, or
  // a copy of it naming the same finalizer: the collector calls it so.
  ASSERT_EQ(RunChunk(s.L, "local meta = getmetatable(io.stdout)\n"
                          "local copy = {__gc = meta.__gc}\n"
                          "local a, b = newproxy(), newproxy()\n"
                          "debug.setmetatable(a, meta); debug.setmetatable(b, copy)\n"
                          "meta.__gc(a); meta.__gc(b)\n"
                          "a, b = nil, nil; collectgarbage(); collectgarbage()\n"
                          "return io.type(io.stdout)"),
            "");
  EXPECT_STREQ(lua_tostring(s.L, -1), "file");
}

// The registry is open to scripts (debug.getregistry). A library that gives a new handle the
// metatable it keeps there refuses anything but a table or nil with a script error: taken for a
// table, a string or a userdata would be read and written as one by the collector and by every
// method lookup through the handle. The SQLite binding reads no such entry: its handles get the
// metatables the binding keeps itself, with their finalizers. Each row forges the entry in a
// fresh state, then makes a handle and uses it as a script would. Every handle metatable a fresh
// state registers (one with a finalizer) has its rows.
TEST(LuaLibrary, ForgedMetatablesInTheRegistryAreRefused) {
  Scratch dir;
  {
    std::ofstream out(dir.Path("data"));
    out << "line\n";
  }
  const struct {
    const char* entry;
    const char* make;
    const char* where;  // the position the error names: the chunk's line, or none in a loader;
                        // null where the handle gets the library's own metatable
  } makers[] = {
      {"FILE*", "io.open(path)", "test:5: "},
      {"FILE*", "io.open(path, 'a')", "test:5: "},
      {"FILE*", "io.tmpfile()", "test:5: "},
      {"FILE*", "io.lines(path)", "test:5: "},
      {"FILE*", "io.input(path)", "test:5: "},
      {"FILE*", "io.output(path)", "test:5: "},
      {"_LOADLIB", "package.loadlib(path .. '.so', 'luaopen_none')", "test:5: "},
      {"_LOADLIB", "require('nomodule')", ""},
      {"sqlite3_db*", "select(2, sqlite3.open(':memory:'))", nullptr},
      {"sqlite3_stmt*", "select(2, sqlite3.prepare(db, 'SELECT 1'))", nullptr},
  };
  const struct {
    const char* value;
    const char* type;
  } forged[] = {
      {"'x'", "string"},
      {"L'x'", "wstring"},
      {"1", "number"},
      {"true", "boolean"},
      {"newproxy()", "userdata"},
      {"io.stdout", "userdata"},
      {"print", "function"},
      {"coroutine.create(function() end)", "thread"},
  };
  std::set<std::string> covered;
  for (const auto& m : makers) {
    covered.insert(m.entry);
    for (const auto& f : forged) {
      State s;
      SetGlobal(s.L, "path", dir.Path("data"));
      SetGlobal(s.L, "entry", m.entry);
      // the C loader looks for the module in the data file too, as if it were a library
      const std::string chunk = std::string("package.cpath = path\n") +
                                "db = select(2, sqlite3.open(':memory:'))\n" +
                                "saved = debug.getregistry()[entry]\n" +
                                "debug.getregistry()[entry] = " + f.value + "\n" +
                                "local h = " + m.make + "\n" +
                                (m.where ? "return getmetatable(h).__index, h:read('*l')"
                                         : "return getmetatable(h) == saved and saved.__gc ~= nil");
      if (m.where) {
        EXPECT_EQ(RunChunk(s.L, chunk), std::string(m.where) + "metatable '" + m.entry + "' is a " +
                                            f.type + ", not a table")
            << m.make << " with " << f.value;
      } else {
        ASSERT_EQ(RunChunk(s.L, chunk), "") << m.make << " with " << f.value;
        EXPECT_TRUE(lua_toboolean(s.L, -1)) << m.make << " with " << f.value;
      }
      lua_settop(s.L, 0);
      // the handles made before are finalized again once their metatable is back
      ASSERT_EQ(RunChunk(s.L, "debug.getregistry()[entry] = saved\n"
                              "collectgarbage(); collectgarbage()"),
                "");
    }
  }
  State s;
  std::set<std::string> registered;
  lua_pushnil(s.L);
  while (lua_next(s.L, LUA_REGISTRYINDEX) != 0) {
    if (lua_type(s.L, -2) == LUA_TSTRING && lua_istable(s.L, -1)) {
      lua_getfield(s.L, -1, "__gc");
      if (lua_isfunction(s.L, -1)) registered.insert(lua_tostring(s.L, -3));
      lua_pop(s.L, 1);
    }
    lua_pop(s.L, 1);
  }
  EXPECT_EQ(registered, covered);
}

// The package library's handles: what a script puts in the registry under a library's path is
// no block the load writes the system's handle into, and a userdata it gives the _LOADLIB
// metatable is nothing the finalizer hands to dlclose. Calls that pass the finalizer no userdata
// of that metatable fail as in stock Lua.
TEST(LuaLibrary, ForgedLibraryHandlesAreRefused) {
  State s;
  void* block = lua_newuserdata(s.L, 2 * sizeof(void*));
  std::memset(block, 0x41, 2 * sizeof(void*));
  lua_setglobal(s.L, "block");
  const char* const entries[] = {"'x'", "newproxy()", "io.stdout", "{}", "block"};
  for (const char* entry : entries) {
    const std::string chunk =
        std::string("local u = ") + entry + "\n" +
        "if u == block then debug.setmetatable(u, debug.getregistry()._LOADLIB) end\n" +
        "debug.getregistry()['LOADLIB: /nonexistent.so'] = u\n" +
        "return package.loadlib('/nonexistent.so', 'luaopen_none')";
    EXPECT_EQ(RunChunk(s.L, chunk),
              "test:4: registry entry 'LOADLIB: /nonexistent.so' is not a library handle")
        << entry;
  }
  ASSERT_EQ(RunChunk(s.L, "debug.getregistry()['LOADLIB: /nonexistent.so'] = nil\n"
                          "block = nil; collectgarbage(); collectgarbage()\n"
                          "local a = select(3, package.loadlib('/nonexistent.so', 'f'))\n"
                          "local b = select(3, package.loadlib('/nonexistent.so', 'f'))\n"
                          "return a .. ' ' .. b"),
            "");
  EXPECT_STREQ(lua_tostring(s.L, -1), "open open");  // the handle made by the first is reused
  EXPECT_EQ(RunChunk(s.L, "debug.getregistry()._LOADLIB.__gc()"),
            "test:1: bad argument #1 to '__gc' (_LOADLIB expected, got no value)");
  EXPECT_EQ(RunChunk(s.L, "debug.getregistry()._LOADLIB.__gc(newproxy())"),
            "test:1: bad argument #1 to '__gc' (_LOADLIB expected, got userdata)");
}

// The debug library keeps its hook functions in a registry table a script can replace; a hook
// then calls nothing rather than read the replacement as a table, and setting a hook again
// makes a new table.
TEST(LuaLibrary, AReplacedHookTableCallsNoHook) {
  const char* const replacements[] = {"string.rep('A', 64)", "newproxy()", "1", "print"};
  for (const char* value : replacements) {
    State s;
    const std::string chunk =
        std::string("local calls = 0\n") +
        "local function hook() calls = calls + 1 end\n" +
        "debug.sethook(hook, 'l')\n" +
        "local reg = debug.getregistry()\n" +
        "for k, v in pairs(reg) do\n" +
        "  if type(k) == 'userdata' and type(v) == 'table' then\n" +
        "    for _, f in pairs(v) do if f == hook then reg[k] = " + value + " end end\n" +
        "  end\n" +
        "end\n" +
        "local before = calls\n" +
        "local a = 1\n" +
        "local b = 2\n" +
        "local quiet = calls == before\n" +
        "debug.sethook(hook, 'l')\n" +
        "calls = 0\n" +
        "local c = a + b\n" +
        "debug.sethook()\n" +
        "return quiet and calls > 0 and c == 3";
    ASSERT_EQ(RunChunk(s.L, chunk), "") << value;
    EXPECT_TRUE(lua_toboolean(s.L, -1)) << value;
  }
}

// loadfile, dofile and require take a chunk from a plain file only, and never wait on a pipe:
// a pipe with no writer (whose open would wait), a device and a folder are refused at once.
// The alarm ends a test that hangs on the pipe.
TEST(LuaLibrary, ChunkFilesArePlainFilesOnly) {
  Scratch dir;
  ASSERT_EQ(0, mkfifo(dir.Path("pipe").c_str(), 0600));
  ASSERT_EQ(0, mkfifo(dir.Path("mod.lua").c_str(), 0600));
  {
    std::ofstream out(dir.Path("plain.lua"));
    out << "return 'plain'\n";
  }
  State s;
  SetGlobal(s.L, "dir", dir.dir.string());
  alarm(testsupport::kHangAlarmSeconds);
  const ChunkText cases[] = {
      {"return select(2, loadfile(dir .. '/pipe'))", "/pipe: not a plain file"},
      {"return select(2, pcall(dofile, dir .. '/pipe'))", "/pipe: not a plain file"},
      {"return select(2, loadfile('/dev/null'))", "cannot open /dev/null: not a plain file"},
      {"return select(2, pcall(dofile, '/dev/zero'))", "cannot open /dev/zero: not a plain file"},
      {"return select(2, loadfile(dir))", ": not a plain file"},
      {"package.path = dir .. '/?.lua'; return select(2, pcall(require, 'mod'))",
       "module 'mod' not found"},
      {"return dofile(dir .. '/plain.lua')", "plain"},
  };
  ExpectReturnedTexts(s.L, cases);
  alarm(0);
}

TEST(LuaLibrary, WriteAllReplacesTheFileWhole) {
  Scratch dir;
  State s;
  SetGlobal(s.L, "dir", dir.dir.string());
  ASSERT_EQ(RunChunk(s.L, "return io.writeall(dir .. '/new', 'x\\0y')"), "");
  EXPECT_EQ(lua_toboolean(s.L, -1), 1);
  EXPECT_EQ(ReadFile(dir.Path("new")), std::string("x\0y", 3));
  // an existing file keeps its mode
  chmod(dir.Path("new").c_str(), 0640);
  ASSERT_EQ(RunChunk(s.L, "return io.writeall(dir .. '/new', 'second')"), "");
  EXPECT_EQ(ReadFile(dir.Path("new")), "second");
  struct stat st;
  ASSERT_EQ(stat(dir.Path("new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // a link in the target's place is replaced, its target left alone
  {
    std::ofstream out(dir.Path("victim"));
    out << "keep";
  }
  symlink(dir.Path("victim").c_str(), dir.Path("link").c_str());
  ASSERT_EQ(RunChunk(s.L, "return io.writeall(dir .. '/link', 'mine')"), "");
  EXPECT_EQ(ReadFile(dir.Path("victim")), "keep");
  EXPECT_FALSE(fs::is_symlink(dir.Path("link")));
  EXPECT_EQ(ReadFile(dir.Path("link")), "mine");
  // bad arguments are refused before anything is opened
  EXPECT_NE(RunChunk(s.L, "io.writeall(dir .. '/new', {})").find("bad argument #2 to 'writeall'"),
            std::string::npos);
  EXPECT_NE(RunChunk(s.L, "io.writeall(nil, 'x')").find("bad argument #1 to 'writeall'"), std::string::npos);
  EXPECT_EQ(ReadFile(dir.Path("new")), "second");
  // no file can be made: no value at all
  ASSERT_EQ(RunChunk(s.L, "return select('#', io.writeall(dir .. '/no/such', 'x')),\n"
                          "  select('#', io.writeall(dir, 'x')), select('#', io.writeall(dir .. '/', 'x'))"),
            "");
  EXPECT_EQ(lua_tonumber(s.L, -3), 0);
  EXPECT_EQ(lua_tonumber(s.L, -2), 0);
  EXPECT_EQ(lua_tonumber(s.L, -1), 0);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"link", "new", "victim"}));  // no temporary left
}

TEST(LuaLibrary, AFailedWriteLeavesTheTargetAsItWas) {
  Scratch dir;
  {
    std::ofstream out(dir.Path("target"));
    out << "old";
  }
  State s;
  SetGlobal(s.L, "dir", dir.dir.string());
  // files may not grow beyond 10 bytes while the chunk runs
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit small = old;
  small.rlim_cur = 10;
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  std::string err = RunChunk(s.L, "return io.writeall(dir .. '/target', string.rep('n', 100))");
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  ASSERT_EQ(err, "");
  EXPECT_TRUE(lua_isnil(s.L, -3));
  EXPECT_STREQ(lua_tostring(s.L, -2), strerror(EFBIG));
  EXPECT_EQ(lua_tonumber(s.L, -1), EFBIG);
  EXPECT_EQ(ReadFile(dir.Path("target")), "old");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"target"}));
}

TEST(LuaLibrary, BooleanArguments) {
  State s;
  lua_State* L = s.L;
  lua_register(L, "opt", [](lua_State* L) {
    lua_pushboolean(L, luaL_optboolean(L, 1, 7 == 7));
    return 1;
  });
  lua_register(L, "optfalse", [](lua_State* L) {
    lua_pushboolean(L, luaL_optboolean(L, 1, 0));
    return 1;
  });
  lua_register(L, "check", [](lua_State* L) {
    lua_pushboolean(L, luaL_checkboolean(L, 1));
    return 1;
  });
  ExpectTrue("return true");
  ASSERT_EQ(RunChunk(L, "return opt(), opt(nil), optfalse(), opt(0), opt(false), opt(''), check(false), check('x')"), "");
  const bool expected[] = {true, true, false, true, false, true, false, true};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(lua_toboolean(L, i - 8), expected[i]) << i;
  EXPECT_NE(RunChunk(L, "check(nil)").find("bad argument #1 to 'check' (boolean expected, got nil)"),
            std::string::npos);
  EXPECT_NE(RunChunk(L, "check()").find("bad argument #1 to 'check' (boolean expected, got no value)"),
            std::string::npos);
}

TEST(LuaLibrary, WideBuffer) {
  static_assert(LUAL_BUFFERSIZE == 1024);
  State s;
  lua_State* L = s.L;
  std::vector<lua_WChar> units(300);
  for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<lua_WChar>(0x1000 + i);
  luaL_Buffer b;
  luaL_wbuffinit(L, &b);
  EXPECT_EQ(b.wide, 1);
  luaL_addlwstring(&b, units.data(), units.size());
  EXPECT_EQ(b.lvl, 1);  // one full area of 256 units handed on
  EXPECT_EQ(b.p - b.buffer, 44 * 4);
  lua_pushnumber(L, 12);
  luaL_addvalue(&b);  // a number as wide text
  const lua_WChar tail[] = {'!', 0};
  luaL_addwstring(&b, tail);
  luaL_pushresult(&b);
  std::vector<lua_WChar> expected = units;
  expected.insert(expected.end(), {'1', '2', '!'});
  EXPECT_EQ(TopUnits(L), expected);
  EXPECT_EQ(lua_gettop(L), 1);
  // a value too big for the area is pushed as a part and joined
  luaL_wbuffinit(L, &b);
  luaL_addwstring(&b, tail);
  std::vector<lua_WChar> big(1000, 'z');
  lua_pushlwstring(L, big.data(), big.size());
  luaL_addvalue(&b);
  luaL_pushresult(&b);
  EXPECT_EQ(lua_objlen(L, -1), 1001u);
  EXPECT_EQ(lua_type(L, -1), LUA_TWSTRING);
  // an empty wide buffer gives the empty wide string; a narrow one the empty string
  luaL_wbuffinit(L, &b);
  luaL_pushresult(&b);
  EXPECT_EQ(lua_type(L, -1), LUA_TWSTRING);
  EXPECT_EQ(lua_objlen(L, -1), 0u);
  luaL_buffinit(L, &b);
  EXPECT_EQ(b.wide, 0);
  luaL_pushresult(&b);
  EXPECT_EQ(lua_type(L, -1), LUA_TSTRING);
}

namespace {
struct AllocLog {
  std::map<std::string, int> names;
  unsigned flags = 0;
};
void* LoggingAlloc(void* ud, void* p, size_t, size_t n, const char* name, unsigned flags) {
  auto* log = static_cast<AllocLog*>(ud);
  log->names[name]++;
  log->flags |= flags;
  if (n == 0) {
    free(p);
    return nullptr;
  }
  return realloc(p, n);
}

GCObject* g_held = nullptr;
int g_hookCalls = 0;
void MarkHeld(lua_State* L) {
  ++g_hookCalls;
  if (g_held != nullptr && iswhite(g_held)) reallymarkobject(G(L), g_held);
}
}  // namespace

TEST(LuaEngineBoundary, AllocatorNamesAndFlags) {
  AllocLog log;
  lua_State* L = lua_newstate(LoggingAlloc, &log);
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(log.names["lua_State"], 1);
  ASSERT_EQ(RunChunk(L, "local t = {} for i = 1, 100 do t[i] = L'x' .. i end"), "");
  EXPECT_GT(log.names[""], 10);
  EXPECT_EQ(log.names["lua.state"], 0);
  // the live-object list starts empty, its sentinels pointing at each other
  EXPECT_EQ(G(L)->objhead.m_next, &G(L)->objtail);
  EXPECT_EQ(G(L)->objhead.m_prev, nullptr);
  EXPECT_EQ(G(L)->objtail.m_prev, &G(L)->objhead);
  EXPECT_EQ(G(L)->objtail.m_next, nullptr);
  EXPECT_EQ(G(L)->usergcfunction, nullptr);
  lua_close(L);
  EXPECT_EQ(log.names["lua.state"], 1);
  EXPECT_EQ(log.flags, 0u);
  EXPECT_EQ(log.names.size(), 3u);
}

TEST(LuaEngineBoundary, UserCollectionHookKeepsItsObjects) {
  State s;
  lua_State* L = s.L;
  lua_setusergcfunction(L, MarkHeld);
  ASSERT_EQ(RunChunk(L, "return {answer = 42, text = L'kept'}"), "");
  g_held = gcvalue(L->top - 1);
  lua_pop(L, 1);  // nothing in the engine refers to the table now
  g_hookCalls = 0;
  lua_gc(L, LUA_GCCOLLECT, 0);
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_GE(g_hookCalls, 4);  // twice per cycle
  EXPECT_EQ(g_hookCalls % 2, 0);
  // the table and what it holds survived
  TValue v;
  sethvalue(L, &v, gco2h(g_held));
  setobj2s(L, L->top, &v);
  L->top++;
  lua_getfield(L, -1, "answer");
  EXPECT_EQ(lua_tonumber(L, -1), 42);
  lua_getfield(L, -2, "text");
  EXPECT_EQ(TopUnits(L), (std::vector<lua_WChar>{'k', 'e', 'p', 't'}));
  lua_settop(L, 0);
  g_held = nullptr;
  lua_setusergcfunction(L, nullptr);
}
