// The "sqlite3" table for scripts, driven from script text on a database the test makes.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "ScriptTestSupport.h"
#include "TestHelpers.h"

using luabindings::Script;

namespace {

// A database with one table t(id, name, score, data) and four rows, one with NULLs and one with
// an integer beyond 32 bits.
std::string MakeDatabase(const testsupport::TempFolder& folder) {
  const std::string path = folder / "fixture.db";
  sqlite3* db = nullptr;
  EXPECT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
  EXPECT_EQ(SQLITE_OK, sqlite3_exec(db,
                                    "CREATE TABLE t(id INTEGER, name TEXT, score REAL, data BLOB);"
                                    "INSERT INTO t VALUES(1, 'one', 1.5, x'00ff');"
                                    "INSERT INTO t VALUES(2, 'two', 2.0, NULL);"
                                    "INSERT INTO t VALUES(3, NULL, NULL, NULL);"
                                    "INSERT INTO t VALUES(4294967297, 'big', -0.25, x'');",
                                    nullptr, nullptr, nullptr));
  sqlite3_close(db);
  return path;
}

class ScriptSqlite : public ::testing::Test {
 protected:
  void SetUp() override {
    path = MakeDatabase(folder);
    script.Set("path", path);
    ASSERT_EQ("", script.Run("S = sqlite3; rc, db = S.open(path); assert(rc == 0 and db)"));
  }
  testsupport::TempFolder folder;
  std::string path;
  Script script;
};

TEST_F(ScriptSqlite, PreparesBindsStepsAndReadsRows) {
  EXPECT_EQ("", script.Run(R"lua(
    local rc, st, rest = S.prepare(db, "SELECT id, name, score, data FROM t WHERE id >= ? ORDER BY id")
    assert(rc == S.OK and rest == nil)
    assert(S.bind_parameter_count(st) == 1 and S.column_count(st) == 4)
    assert(S.bind(st, 1, 2) == S.OK)
    assert(S.step(st) == S.ROW and S.data_count(st) == 4)
    local id, name, score, data = S.drow(st)
    assert(id == 2 and name == "two" and score == 2 and data == nil, tostring(id))
    assert(S.column_name(st, 1) == "name" and S.column_decltype(st, 2) == "REAL")
    assert(S.column_type(st, 0) == S.INTEGER and S.column_type(st, 3) == S.NULL)
    assert(S.step(st) == S.ROW)
    local row = S.irow(st)
    assert(row[1] == 3 and row[2] == nil and row[3] == nil and row[4] == nil)
    assert(S.step(st) == S.ROW)
    -- the 32-bit reader, the 64-bit value for column_double
    assert(S.column(st, 0) == 1 and S.column_int(st, 0) == 1 and S.column_double(st, 0) == 4294967297)
    assert(S.column_number(st, 0) == 1 and S.column_number(st, 2) == -0.25)
    local filled = {}
    assert(S.irow(st, filled) == filled and filled[2] == "big" and filled[4] == "")
    local named = S.arow(st)
    assert(named.id == 1 and named.name == "big" and named.score == -0.25)
    assert(S.step(st) == S.DONE and S.data_count(st) == 0)
    assert(S.reset(st) == S.OK)
    assert(S.bind_int(st, 1, 1.9) == S.OK and S.step(st) == S.ROW)
    assert(S.column_text(st, 1) == "one" and S.column_blob(st, 3) == "\0\255")
    assert(#S.column_text(st, 3) == 2 and S.column_text(st, 5) == "")
    assert(S.finalize(st) == S.OK and S.finalize(st) == S.OK)
    assert(S.close(db) == S.OK)
  )lua"));
}

TEST_F(ScriptSqlite, PrepareGivesTheRestOfTheTextAndAStatementOnError) {
  EXPECT_EQ("", script.Run(R"lua(
    local rc, st, rest = S.prepare(db, "SELECT 1; SELECT 2")
    assert(rc == 0 and rest == " SELECT 2", rest)
    assert(S.step(st) == S.ROW and S.column(st, 0) == 1)
    S.finalize(st)
    rc, st, rest = S.prepare(db, "SELECT 1;")
    assert(rc == 0 and rest == nil)
    S.finalize(st)
    rc, st, rest = S.prepare(db, "SELEKT nothing")
    assert(rc == S.ERROR and type(st) == "userdata" and S.errmsg(db):find("syntax error"))
    -- a statement that holds nothing answers without SQLite
    assert(S.step(st) == S.MISUSE and S.column_count(st) == 0 and S.column_name(st, 0) == "")
    assert(S.column(st, 0) == nil and S.bind(st, 1, 1) == S.MISUSE and S.finalize(st) == S.OK)
  )lua"));
}

TEST_F(ScriptSqlite, BindConvertsByTypeAndNamesParameters) {
  EXPECT_EQ("", script.Run(R"lua(
    local rc, st = S.prepare(db, "SELECT typeof(?1), ?1, typeof(:id), typeof(?)")
    assert(rc == 0)
    assert(S.bind_parameter_name(st, 2) == ":id" and S.bind_parameter_name_x(st, 2) == "id")
    assert(S.bind_parameter_name(st, 3) == nil and S.bind_parameter_name_x(st, 3) == nil)
    local cases = { {2.5, "real", 2.5}, {3, "integer", 3}, {true, "integer", 1}, {false, "integer", 0},
                    {nil, "null", nil}, {"7", "text", "7"}, {4294967296, "real", 4294967296} }
    for _, c in ipairs(cases) do
      S.reset(st)
      assert(S.bind(st, 1, c[1]) == S.OK)
      assert(S.step(st) == S.ROW)
      assert(S.column(st, 0) == c[2] and S.column(st, 1) == c[3], c[2])
    end
    local ok, err = pcall(S.bind, st, 1, {})
    assert(not ok and err:find("bad argument #3 to '.-' %(nil, boolean, number or string expected%)"), err)
    S.reset(st)
    assert(S.bind_number(st, 1, 5) == 0 and S.bind_double(st, 2, 5) == 0 and S.bind_null(st, 3) == 0)
    assert(S.step(st) == S.ROW and S.column(st, 0) == "integer" and S.column(st, 2) == "real")
    S.reset(st)
    assert(S.bind_blob(st, 1, "a\0b") == 0 and S.step(st) == S.ROW)
    assert(S.column(st, 0) == "blob" and S.column(st, 1) == "a\0b")
    S.reset(st)
    assert(S.bind_text(st, 1, 12) == 0 and S.step(st) == S.ROW and S.column(st, 0) == "text")
    S.reset(st)
    assert(S.bind(st, 9, 1) == 25)  -- SQLITE_RANGE
    S.finalize(st)
  )lua"));
}

TEST_F(ScriptSqlite, ExecRowFunctionSeesTextsAndStopsOnRequest) {
  EXPECT_EQ("", script.Run(R"lua(
    local seen = {}
    local rc = S.exec(db, "SELECT id, name FROM t ORDER BY id", function(values, names)
      seen[#seen + 1] = values
      assert(names[1] == "id" and names[2] == "name")
    end)
    assert(rc == 0 and #seen == 4)
    assert(seen[1][1] == "1" and seen[1][2] == "one" and seen[3][2] == nil and seen[4][1] == "4294967297")
    local calls = 0
    assert(S.exec(db, "SELECT id FROM t", function() calls = calls + 1; return true end) == S.ABORT)
    assert(calls == 1)
    assert(S.exec(db, "SELECT id FROM t", function() error("boom") end) == S.ABORT)
    assert(S.exec(db, "SELECT id FROM t", function() return 0 end) == 0)
    assert(S.exec(db, "UPDATE t SET score = 9 WHERE id < 3") == 0 and S.changes(db) == 2)
    assert(S.exec(db, "INSERT INTO t(id) VALUES (77)") == 0 and S.last_insert_rowid(db) == 5)
    assert(S.total_changes(db) == 3 and S.errcode(db) == 0 and S.errmsg(db) == "not an error")
    assert(S.exec(db, "SELECT x FROM nowhere") == S.ERROR and S.errmsg(db):find("no such table"), S.errmsg(db))
    local ok, err = pcall(S.exec, db, "SELECT 1", 5)
    assert(not ok and err:find("nil, none or function expected"), err)
  )lua"));
}

TEST_F(ScriptSqlite, HandlesOfTheWrongKindAreArgumentErrors) {
  EXPECT_EQ("", script.Run(R"lua(
    local _, st = S.prepare(db, "SELECT 1")
    local cases = {
      {S.errmsg, st, "bad argument #1 to '.-' %(sqlite3_db%* expected, got userdata%)"},
      {S.close, st, "bad argument #1 to '.-' %(sqlite3_db%* expected"},
      {S.exec, st, "bad argument #1 to '.-' %(sqlite3_db%* expected"},
      {S.prepare, st, "bad argument #1 to '.-' %(sqlite3_db%* expected"},
      {S.step, db, "bad argument #1 to '.-' %(sqlite3_stmt%* expected"},
      {S.finalize, db, "bad argument #1 to '.-' %(sqlite3_stmt%* expected"},
      {S.column, io.stdout, "bad argument #1 to '.-' %(sqlite3_stmt%* expected"},
      {S.changes, "db", "bad argument #1 to '.-' %(sqlite3_db%* expected, got string%)"},
      {S.value, st, "bad argument #1 to '.-' %(not the arguments of a running function call%)"},
      {S.result, db, "bad argument #1 to '.-' %(not the context of a running function call%)"},
      {S.aggregate_context, {}, "bad argument #1 to '.-' %(userdata expected"},
    }
    for i, c in ipairs(cases) do
      local ok, err = pcall(c[1], c[2], 0)
      assert(not ok and err:find(c[3]), i .. ": " .. tostring(err))
    end
    S.finalize(st)
  )lua"));
}

// A userdata a script gave a handle's metatable is no handle: not an empty block, not a file
// handle, not a handle of the other kind of the same size. The collector leaves such a forgery
// alone.
TEST_F(ScriptSqlite, ForgedHandlesAreArgumentErrors) {
  EXPECT_EQ("", script.Run(R"lua(
    local _, st = S.prepare(db, "SELECT 1")
    local dbMeta, stmtMeta = getmetatable(db), getmetatable(st)
    local function forged(value, meta)
      local old = debug.getmetatable(value)
      debug.setmetatable(value, meta)
      return value, function() debug.setmetatable(value, old) end
    end
    local cases = {
      {S.errmsg, newproxy(), dbMeta, "sqlite3_db%* expected"},
      {S.close, newproxy(), dbMeta, "sqlite3_db%* expected"},
      {S.step, newproxy(), stmtMeta, "sqlite3_stmt%* expected"},
      {S.errcode, io.tmpfile(), dbMeta, "sqlite3_db%* expected"},
      {S.column, io.tmpfile(), stmtMeta, "sqlite3_stmt%* expected"},
      {S.exec, st, dbMeta, "sqlite3_db%* expected"},
      {S.finalize, db, stmtMeta, "sqlite3_stmt%* expected"},
    }
    for i, c in ipairs(cases) do
      local value, restore = forged(c[2], c[3])
      local ok, err = pcall(c[1], value, "SELECT 1")
      restore()
      assert(not ok and err:find(c[4]), i .. ": " .. tostring(err))
    end
    -- the real handles still work; forgeries left to the collector do nothing
    assert(S.step(st) == S.ROW and S.finalize(st) == S.OK)
    for i = 1, 10 do
      forged(newproxy(), i % 2 == 0 and dbMeta or stmtMeta)
    end
    collectgarbage(); collectgarbage()
    assert(S.exec(db, "SELECT 1") == S.OK)
  )lua"));
}

TEST_F(ScriptSqlite, StatementsKeepTheirDatabaseAndOutliveItsClose) {
  EXPECT_EQ("", script.Run(R"lua(
    local st
    do
      local _, other = S.open(path)
      _, st = S.prepare(other, "SELECT count(*) FROM t")
    end
    collectgarbage(); collectgarbage()
    assert(S.step(st) == S.ROW and S.column(st, 0) == 4)
    -- closing with a statement still open, then using the statement and closing again
    local _, st2 = S.prepare(db, "SELECT id FROM t")
    assert(S.step(st2) == S.ROW)
    assert(S.close(db) == S.OK and S.close(db) == S.OK)
    assert(S.step(st2) == S.MISUSE and S.column(st2, 0) == nil and S.column_name(st2, 0) == "")
    assert(S.errcode(db) == S.MISUSE and S.changes(db) == 0 and type(S.errmsg(db)) == "string")
    assert(S.exec(db, "SELECT 1") == S.MISUSE and S.create_function(db, "f", 0, print) == S.MISUSE)
    local rc, st3, rest = S.prepare(db, "SELECT 1")
    assert(rc == S.MISUSE and S.step(st3) == S.MISUSE)
    assert(S.finalize(st2) == S.OK)
    -- many handles left to the collector
    for i = 1, 50 do
      local _, d = S.open(path)
      local _, s = S.prepare(d, "SELECT 1")
      S.step(s)
    end
    collectgarbage(); collectgarbage()
  )lua"));
}

// A script can replace a userdata's environment: what keeps the database and the callback
// blocks alive must not live there. Under ASan a freed handle or block read here is a failure.
TEST_F(ScriptSqlite, ReplacedEnvironmentsKeepHandlesAndBlocksAlive) {
  EXPECT_EQ("", script.Run(R"lua(
    local st, pending
    do
      local _, other = S.open(path)
      local rows = {}
      assert(S.create_function(other, "gather", 1, nil,
        function(ctx, n, args) rows[#rows + 1] = S.value_text(args, 0) end,
        function(ctx) S.result(ctx, #rows) end) == 0)
      _, st = S.prepare(other, "SELECT count(*) FROM t")
      _, pending = S.prepare(other, "SELECT gather(name) FROM t")
      assert(S.step(pending) == S.ROW)
      S.reset(pending)
      assert(S.step(pending) ~= nil)
      debug.setfenv(st, {})
      debug.setfenv(pending, {})
      debug.setfenv(other, {})
      S.close(other)
    end
    collectgarbage(); collectgarbage()
    assert(S.step(st) == S.MISUSE)
    assert(S.finalize(pending) ~= nil)
    st, pending = nil, nil
    collectgarbage(); collectgarbage()
  )lua"));
}

// A script reaches every registry entry (debug.getregistry) and every finalizer (getmetatable):
// whatever it removes, forges or finalizes early, what a statement or a callback registered with
// SQLite reads must still be there. Each case makes its objects, the registry is tampered with
// and collected, then the objects are used: a sound result, never freed memory (ASan) or a
// forged pointer (UBSan). A callback whose function went with the registry finds none: NULL for
// a user function, an error for a hook (a rollback, the busy code).
TEST_F(ScriptSqlite, TamperedRegistryAndEarlyFinalizersLeaveNoFreedState) {
  // User functions found missing warn on stderr, left uncaptured so that a sanitizer's report
  // shows.
  EXPECT_EQ("", script.Run(R"lua(
    local reg = debug.getregistry()
    local function memory()
      local _, d = S.open(":memory:")
      assert(S.exec(d, "CREATE TABLE t(id, name); INSERT INTO t VALUES (1, 'b'), (2, 'a'), (3, 'c')") == 0)
      return d
    end
    local function stepAll(st)
      local rc, n = S.step(st), 0
      while rc == S.ROW do n = n + 1; rc = S.step(st) end
      return rc, n
    end
    local tamper = {
      removed = function()
        local keys = {}
        for k in pairs(reg) do if type(k) ~= "string" then keys[#keys + 1] = k end end
        for _, k in ipairs(keys) do reg[k] = nil end
      end,
      -- every value kept under an address replaced by an address: a block or handle read back
      -- from the registry would be whatever lies there
      forged = function()
        local fake
        for k in pairs(reg) do if type(k) == "userdata" then fake = k end end
        for k, v in pairs(reg) do
          if type(k) == "userdata" then
            if type(v) == "table" then
              for name in pairs(v) do v[name] = fake end
            else
              reg[k] = fake
            end
          end
        end
      end,
    }
    -- {name, make, results}: make builds the objects and returns the function that uses them;
    -- only that function keeps them reachable. Where it names the database handle, only what
    -- the callbacks read is at stake; where not, the handle goes too.
    local cases = {
      {"statement", function()
        local _, st = S.prepare(memory(), "SELECT count(*) FROM t")
        return function()
          assert(S.step(st) == S.ROW and S.column(st, 0) == 3)
          assert(S.reset(st) == S.OK and S.step(st) == S.ROW and S.column_name(st, 0) == "count(*)")
          return S.finalize(st)
        end
      end, "0"},
      {"bound statement", function()
        local _, st = S.prepare(memory(), "SELECT id FROM t WHERE id > ?")
        return function()
          assert(S.bind(st, 1, 1) == S.OK and S.bind_parameter_count(st) == 1)
          local rc, n = stepAll(st)
          return rc, n, S.finalize(st)
        end
      end, "101,2,0"},
      {"user function", function()
        local d = memory()
        S.create_function(d, "twice", 1, function(ctx, n, args) S.result(ctx, 2 * S.value(args, 0)) end)
        local _, st = S.prepare(d, "SELECT twice(id) FROM t")
        return function() assert(d); return stepAll(st) end
      end, "101,3"},
      {"aggregate", function()
        local d, seen = memory(), {}
        S.create_function(d, "gather", 1, nil,
          function(ctx, n, args) seen[#seen + 1] = S.value_text(args, 0) end,
          function(ctx) S.result(ctx, table.concat(seen, ",")) end)
        local _, st = S.prepare(d, "SELECT gather(name) FROM t")
        return function() assert(d); return S.step(st), S.column(st, 0), S.finalize(st) end
      end, "100,nil,0"},
      {"collation", function()
        local d = memory()
        S.create_collation(d, "rev", function(a, b) return a < b and 1 or a > b and -1 or 0 end)
        local _, st = S.prepare(d, "SELECT name FROM t ORDER BY name COLLATE rev")
        return function() assert(d); return stepAll(st) end
      end, "101,3"},
      {"collation needed", function()
        local d = memory()
        S.collation_needed(d, function(name) S.create_collation(d, name, function() return 0 end) end)
        return function()
          local rc, st = S.prepare(d, "SELECT name FROM t ORDER BY name COLLATE missing")
          return rc, stepAll(st)
        end
      end, "1,21,0"},
      {"commit hook", function()
        local d = memory()
        S.commit_hook(d, function() return false end)
        local _, st = S.prepare(d, "INSERT INTO t VALUES (4, 'd')")
        return function() assert(d); return S.step(st) end
      end, "1"},
      {"busy handler", function()
        local _, d = S.open(path)
        local _, holder = S.open(path)
        S.busy_handler(d, function(count) return count < 2 end)
        local _, st = S.prepare(d, "INSERT INTO t(id) VALUES (30)")
        assert(S.exec(holder, "BEGIN EXCLUSIVE") == 0)
        return function()
          local rc = S.step(st)
          assert(d and S.exec(holder, "ROLLBACK") == 0)
          return rc
        end
      end, "5"},
      {"registered again", function()
        local d = memory()
        local function f(ctx) S.result(ctx, 1) end
        S.create_function(d, "f", 0, f)
        S.create_collation(d, "c", function() return 0 end)
        S.busy_handler(d, function() return false end)
        S.commit_hook(d, function() return false end)
        S.collation_needed(d, function() end)
        return function()
          assert(S.create_function(d, "f", 0, f) == 0 and S.create_collation(d, "c", function() return 0 end) == 0)
          assert(S.busy_handler(d, function() return false end) == 0 and S.collation_needed(d, function() end) == 0)
          S.commit_hook(d, function() return false end)
          return S.exec(d, "INSERT INTO t VALUES (f(), 'x'); SELECT name FROM t ORDER BY name COLLATE c")
        end
      end, "0"},
      -- the row function of exec tampers while exec runs: the next row finds no function
      {"exec rows", function()
        local d = memory()
        return function(how)
          return S.exec(d, "SELECT id FROM t", function() tamper[how](); collectgarbage() end)
        end
      end, "4"},
      -- the finalizers called by the script, twice, before the collector calls them again
      {"early finalizers", function()
        local d = memory()
        S.create_function(d, "one", 0, function(ctx) S.result(ctx, 1) end)
        local _, st = S.prepare(d, "SELECT one() FROM t")
        local _, spare = S.prepare(d, "SELECT 1")
        return function()
          assert(S.step(st) == S.ROW)
          getmetatable(d).__gc(d); getmetatable(d).__gc(d)
          getmetatable(spare).__gc(spare); getmetatable(spare).__gc(spare)
          assert(S.step(spare) == S.MISUSE and S.finalize(spare) == S.OK and S.close(d) == S.OK)
          assert(S.errcode(d) == S.MISUSE and S.exec(d, "SELECT 1") == S.MISUSE)
          local rc, other = S.prepare(d, "SELECT 1")
          assert(rc == S.MISUSE and S.step(other) == S.MISUSE)
          return S.step(st), S.finalize(st)
        end
      end, "100,0"},
      -- handles a later finalizer stored away after theirs had run
      {"resurrected", function()
        local proxy = newproxy(true)
        do
          local d = memory()
          local _, st = S.prepare(d, "SELECT id FROM t")
          getmetatable(proxy).__gc = function() Kept = {d, st} end
        end
        return function()
          proxy = nil
          collectgarbage(); collectgarbage()
          local db, stmt = Kept[1], Kept[2]
          Kept = nil
          assert(S.step(stmt) == S.MISUSE and S.finalize(stmt) == S.OK)
          return S.exec(db, "SELECT 1"), S.close(db), type(S.errmsg(db))
        end
      end, "21,0,string"},
    }
    for _, how in ipairs({"removed", "forged"}) do
      for _, c in ipairs(cases) do
        local use = c[2]()
        tamper[how]()
        collectgarbage(); collectgarbage()
        local results = {}
        local function collect(ok, ...)
          assert(ok, how .. " " .. c[1] .. ": " .. tostring(...))
          for i = 1, select("#", ...) do results[i] = tostring((select(i, ...))) end
        end
        collect(pcall(use, how))
        local got = table.concat(results, ",")
        assert(got == c[3], how .. " " .. c[1] .. ": " .. got)
        use = nil
        collectgarbage(); collectgarbage()
      end
    end
  )lua"));
}

// A finalizer runs only when the handle's metatable names one as the handle is collected, and a
// script can take that away. Whatever a script did to the metatables, the registry's entries or
// the finalizers, closing the script state finalizes every statement and closes every
// connection: no descriptor is left on the database file, and the leak check of the sanitizer
// build finds no block of the binding (connection, statement, callback) left. Each row holds
// the file open when it ends, which the count before the close confirms.
TEST(ScriptSqliteClose, ClosingTheStateLetsGoOfWhatNoFinalizerReached) {
  testsupport::TempFolder folder;
  const std::string path = MakeDatabase(folder);
  const struct {
    const char* name;
    const char* script;
  } cases[] = {
      {"registry entry removed before the open", R"lua(
        debug.getregistry()["sqlite3_db*"] = nil
        debug.getregistry()["sqlite3_stmt*"] = nil
        local _, db = S.open(path)
        local _, st = S.prepare(db, "SELECT id FROM t")
        assert(getmetatable(db).__gc and getmetatable(st).__gc and S.step(st) == S.ROW)
        Kept = {db, st}
      )lua"},
      {"metatable replaced", R"lua(
        local _, bare = S.open(path)
        local _, copied = S.open(path)
        local _, st = S.prepare(copied, "SELECT id FROM t")
        assert(S.create_function(bare, "one", 0, function(ctx) S.result(ctx, 1) end) == S.OK)
        debug.setmetatable(bare, {})
        debug.setmetatable(copied, {__gc = getmetatable(copied).__gc})
        debug.setmetatable(st, {__gc = getmetatable(st).__gc})
        assert(S.exec(bare, "SELECT one()") == S.OK and S.step(st) == S.ROW)
        Kept = {copied, st}
      )lua"},
      {"finalizer removed from the metatable", R"lua(
        local _, db = S.open(path)
        local _, st = S.prepare(db, "SELECT id FROM t")
        assert(S.step(st) == S.ROW)
        getmetatable(db).__gc = nil
        db, st = nil, nil
        collectgarbage(); collectgarbage()
      )lua"},
      {"registry entry replaced after the open", R"lua(
        local _, db = S.open(path)
        local _, st = S.prepare(db, "SELECT id FROM t")
        debug.getregistry()["sqlite3_db*"] = {}
        debug.getregistry()["sqlite3_stmt*"] = {__gc = function() end}
        assert(S.step(st) == S.ROW and S.exec(db, "SELECT 1") == S.OK)
        Kept = {db, st}
      )lua"},
      {"statement finalizer taken away", R"lua(
        local _, db = S.open(path)
        local _, kept = S.prepare(db, "SELECT id FROM t")
        local _, orphan = S.prepare(db, "SELECT name FROM t")
        assert(S.step(kept) == S.ROW and S.step(orphan) == S.ROW)
        debug.setmetatable(kept, {})
        debug.setmetatable(orphan, nil)
        orphan = nil
        collectgarbage(); collectgarbage()
        -- closed for the script; the statements SQLite still holds keep the connection
        assert(S.close(db) == S.OK and S.exec(db, "SELECT 1") == S.MISUSE)
        Kept = {db, kept}
      )lua"},
  };
  for (const auto& c : cases) {
    {
      Script script;
      script.Set("path", path);
      EXPECT_EQ("", script.Run(std::string("S = sqlite3\n") + c.script)) << c.name;
      EXPECT_GT(testsupport::DescriptorsOpenOn(path), 0) << c.name;
    }
    EXPECT_EQ(0, testsupport::DescriptorsOpenOn(path)) << c.name;
  }
}

TEST_F(ScriptSqlite, UserFunctionsAndAggregates) {
  EXPECT_EQ("", script.Run(R"lua(
    assert(S.create_function(db, "plus", -1, function(ctx, n, args)
      local sum = 0
      for i = 0, n - 1 do sum = sum + (S.value_number(args, i) or 0) end
      S.result(ctx, sum)
    end) == 0)
    assert(S.create_function(db, "kind", 1, function(ctx, n, args)
      S.result_text(ctx, S.value_type(args, 0) .. ":" .. tostring(S.value(args, 0)))
    end) == 0)
    local states = {}
    assert(S.create_function(db, "joined", 1, nil,
      function(ctx, n, args)
        local key = S.aggregate_context(ctx)
        local t = states[key] or {}
        states[key] = t
        t[#t + 1] = S.value_text(args, 0)
      end,
      function(ctx)
        local key = S.aggregate_context(ctx)
        S.result(ctx, table.concat(states[key] or {}, ","))
        states[key] = nil
      end) == 0)
    local _, st = S.prepare(db, "SELECT plus(1, 2.5, id), kind(name), kind(score), kind(data) FROM t WHERE id = 1")
    assert(S.step(st) == S.ROW)
    assert(S.column(st, 0) == 4.5 and S.column(st, 1) == "3:one" and S.column(st, 2) == "2:1.5",
           tostring(S.column(st, 0)) .. " " .. tostring(S.column(st, 1)) .. " " .. tostring(S.column(st, 2)))
    assert(S.column(st, 3) == "4:\0\255")
    S.finalize(st)
    _, st = S.prepare(db, "SELECT joined(name) FROM t WHERE name IS NOT NULL")
    assert(S.step(st) == S.ROW and S.column(st, 0) == "one,two,big", S.column(st, 0))
    S.finalize(st)
    -- a second registration of a name replaces the functions
    assert(S.create_function(db, "plus", -1, function(ctx) S.result_int(ctx, -7.9) end) == 0)
    _, st = S.prepare(db, "SELECT plus(1), typeof(plus(1))")
    assert(S.step(st) == S.ROW and S.column(st, 0) == -7 and S.column(st, 1) == "integer")
    S.finalize(st)
    -- results of each kind
    local kinds = {
      {function(c) S.result_null(c) end, "null"}, {function(c) S.result_double(c, 2) end, "real"},
      {function(c) S.result_number(c, 2) end, "integer"}, {function(c) S.result_blob(c, "x") end, "blob"},
      {function(c, n, a) S.result_value(c, a, 0) end, "text"}, {function(c) S.result(c, true) end, "integer"},
    }
    for i, k in ipairs(kinds) do
      S.create_function(db, "r", 1, k[1])
      _, st = S.prepare(db, "SELECT typeof(r('s'))")
      assert(S.step(st) == S.ROW and S.column(st, 0) == k[2], i)
      S.finalize(st)
    end
    -- removing a function
    assert(S.create_function(db, "r", 1, nil) == 0)
    assert(S.exec(db, "SELECT r(1)") == S.ERROR and S.errmsg(db):find("no such function"))
  )lua"));
}

TEST_F(ScriptSqlite, UserFunctionErrorsBecomeSqlErrors) {
  testing::internal::CaptureStderr();
  const std::string result = script.Run(R"lua(
    S.create_function(db, "fails", 0, function(ctx) error("no luck", 0) end)
    assert(S.exec(db, "SELECT fails()") == S.ERROR)
    assert(S.errmsg(db) == "no luck", S.errmsg(db))
    -- an index outside the call's arguments is an argument error inside the function
    S.create_function(db, "peek", 1, function(ctx, n, args) S.result(ctx, S.value(args, n)) end)
    assert(S.exec(db, "SELECT peek(1)") == S.ERROR)
    assert(S.errmsg(db):find("bad argument #2 to '.-' %(argument index out of range%)"), S.errmsg(db))
    -- an unusable result value
    S.create_function(db, "tbl", 0, function(ctx) S.result(ctx, {}) end)
    assert(S.exec(db, "SELECT tbl()") == S.ERROR)
    assert(S.errmsg(db) == "libscriptsqlite3: Api usage error: Invalid argument to l_sqlite3_result:", S.errmsg(db))
    -- a context kept beyond its call, and aggregate memory of a plain function
    local kept
    S.create_function(db, "keep", 0, function(ctx) kept = ctx; S.result(ctx, 1) end)
    assert(S.exec(db, "SELECT keep()") == 0)
    local ok, err = pcall(S.result, kept, 1)
    assert(not ok and err:find("not the context of a running function call"), err)
    S.create_function(db, "agg", 0, function(ctx) S.aggregate_context(ctx) end)
    assert(S.exec(db, "SELECT agg()") == S.ERROR and S.errmsg(db):find("not the context of an aggregate"))
    -- a step function without its final is SQLite's misuse
    assert(S.create_function(db, "half", 1, nil, function() end, nil) == S.MISUSE)
  )lua");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ("", result);
  EXPECT_NE(std::string::npos,
            err.find("libscriptsqlite3: func_callback_wrapper: Warning: user function error: no luck\n"))
      << err;
}

TEST_F(ScriptSqlite, CollationsAndTheCollationNeededHandler) {
  EXPECT_EQ("", script.Run(R"lua(
    local function reverse(a, b) if a == b then return 0 elseif a < b then return 1 else return -1 end end
    assert(S.create_collation(db, "rev", reverse) == 0)
    local names = {}
    S.exec(db, "SELECT name FROM t WHERE name IS NOT NULL ORDER BY name COLLATE rev", function(v) names[#names + 1] = v[1] end)
    assert(table.concat(names, ",") == "two,one,big", table.concat(names, ","))
    -- an error in a collation counts as equal
    assert(S.create_collation(db, "rev", function() error("x") end) == 0)
    assert(S.exec(db, "SELECT name FROM t ORDER BY name COLLATE rev") == 0)
    -- the handler is told the missing name and may register it
    local asked
    assert(S.collation_needed(db, function(name)
      asked = name
      S.create_collation(db, name, function(a, b) return #a - #b end)
    end) == 0, "needed")
    names = {}
    assert(S.exec(db, "SELECT name FROM t WHERE id < 3 ORDER BY name COLLATE bylength DESC", function(v) names[#names + 1] = v[1] end) == 0)
    assert(asked == "bylength" and #names == 2)
    assert(S.collation_needed(db, nil) == 0)
    assert(S.exec(db, "SELECT name FROM t ORDER BY name COLLATE other") == S.ERROR)
    local ok, err = pcall(S.create_collation, db, "x", "not a function")
    assert(not ok and err:find("bad argument #3 to '.-' %(nil, none or function expected"), err)
  )lua"));
}

TEST_F(ScriptSqlite, CommitHookAndBusyHandler) {
  EXPECT_EQ("", script.Run(R"lua(
    local commits = 0
    S.commit_hook(db, function() commits = commits + 1; return true end)
    assert(S.exec(db, "INSERT INTO t(id) VALUES (10)") == S.CONSTRAINT)
    assert(commits == 1)
    assert(S.commit_hook(db, nil) == S.CONSTRAINT)
    assert(S.exec(db, "INSERT INTO t(id) VALUES (11)") == 0 and commits == 1)
    S.commit_hook(db, function() error("x") end)
    assert(S.exec(db, "INSERT INTO t(id) VALUES (12)") == S.CONSTRAINT)
    S.commit_hook(db, function() return false end)
    assert(S.exec(db, "INSERT INTO t(id) VALUES (13)") == 0)
    local _, st = S.prepare(db, "SELECT count(*) FROM t WHERE id BETWEEN 10 AND 20")
    S.step(st); assert(S.column(st, 0) == 2); S.finalize(st)

    -- a second connection holds the write lock
    local _, holder = S.open(path)
    assert(S.exec(holder, "BEGIN EXCLUSIVE") == 0)
    local counts = {}
    assert(S.busy_handler(db, function(count) counts[#counts + 1] = count; return #counts < 3 end) == 0)
    local rc = S.exec(db, "INSERT INTO t(id) VALUES (20)")
    assert(rc == S.BUSY, rc)
    assert(table.concat(counts, ",") == "0,1,2", table.concat(counts, ","))
    S.busy_handler(db, function() error("x") end)
    assert(S.exec(db, "INSERT INTO t(id) VALUES (21)") == S.BUSY)
    assert(S.busy_timeout(db, 0) == 0)
    assert(S.exec(db, "INSERT INTO t(id) VALUES (22)") == S.BUSY)
    assert(S.exec(holder, "COMMIT") == 0 and S.close(holder) == 0)
    assert(S.exec(db, "INSERT INTO t(id) VALUES (23)") == 0)
  )lua"));
}

TEST_F(ScriptSqlite, CallbacksMayEnterTheDatabaseAgain) {
  EXPECT_EQ("", script.Run(R"lua(
    S.create_function(db, "counted", 0, function(ctx)
      local _, st = S.prepare(db, "SELECT count(*) FROM t")
      S.step(st)
      local n = S.column(st, 0)
      S.finalize(st)
      S.result(ctx, n)
    end)
    local _, st = S.prepare(db, "SELECT counted(), counted() + 1")
    assert(S.step(st) == S.ROW and S.column(st, 0) == 4 and S.column(st, 1) == 5)
    S.finalize(st)
    -- from a coroutine
    local co = coroutine.wrap(function()
      local _, s = S.prepare(db, "SELECT counted()")
      S.step(s)
      coroutine.yield(S.column(s, 0))
      S.finalize(s)
    end)
    local got = co()
    assert(got == 4, tostring(got))
    co()
    -- a callback may not restart or end the statement running it
    local self, answers = nil, {}
    S.create_function(db, "meddle", 0, function(ctx)
      answers = {S.step(self), S.reset(self), S.finalize(self)}
      S.result(ctx, 1)
    end)
    _, self = S.prepare(db, "SELECT meddle() FROM t")
    assert(S.step(self) == S.ROW and S.step(self) == S.ROW)
    assert(table.concat(answers, ",") == "21,21,21", table.concat(answers, ","))
    assert(S.finalize(self) == S.OK)
    -- a callback that closes its own database
    S.create_function(db, "shut", 0, function(ctx) S.result(ctx, S.close(db)) end)
    _, st = S.prepare(db, "SELECT shut()")
    assert(S.step(st) == S.ROW and S.column(st, 0) == nil)
  )lua"));
}

TEST_F(ScriptSqlite, TableHoldsTheFunctionsAndConstants) {
  EXPECT_EQ("", script.Run(R"lua(
    local functions = 0
    for k, v in pairs(S) do if type(v) == "function" then functions = functions + 1 end end
    assert(functions == 62, functions)
    assert(package.loaded.sqlite3 == S)
    assert(S.INT == S.INTEGER and S.DOUBLE == S.FLOAT and S.TEXT == 3 and S.NULL == 5)
    assert(S.ABORT == 4 and S.ROW == 100 and S.DONE == 101 and S.DENY == 1 and S.IGNORE == 2)
    assert(S.CREATE_INDEX == 1 and S.DETACH == 25 and S.AUTH == 23 and S.EMPTY == 16)
    assert(S.complete("SELECT 1;") == true and S.complete("SELECT") == false)
    assert(S.libversion():match("^3%."))
    assert(S.close(db) == 0)
  )lua"));
}

TEST(ScriptSqliteOpen, OpenReportsSqliteCodes) {
  Script script;
  testsupport::TempFolder folder;
  script.Set("missing", folder / "no/such/folder/x.db");
  EXPECT_EQ("", script.Run(R"lua(
    local rc, db = sqlite3.open(missing)
    assert(rc == sqlite3.CANTOPEN and db ~= nil)
    assert(sqlite3.close(db) == 0)
    local ok, err = pcall(sqlite3.open, "a\0b")
    assert(not ok and err:find("embedded zeros"))
    rc, db = sqlite3.open(":memory:")
    assert(rc == 0 and sqlite3.close(db) == 0)
  )lua"));
}

}  // namespace
