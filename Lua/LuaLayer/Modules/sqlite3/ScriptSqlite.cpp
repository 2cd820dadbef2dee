// SQLite for scripts.
//
// A database handle is a full userdata of metatable "sqlite3_db*", a statement handle one of
// metatable "sqlite3_stmt*". The metatables are the binding's own: the functions that make
// handles keep them, and a handle gets the one of its kind whatever a script has put in the
// registry under that name since (debug.getregistry). Neither the metatable nor the registry proves what a
// userdata is (debug.setmetatable gives a metatable to anything), so every function and both
// finalizers recognise a handle by the userdata's size and a tag only the binding writes: a
// handle of one kind passed for the other is an argument error, and so is any other userdata a
// script gave one of the metatables, while a genuine handle whose metatable a script replaced
// is still let go by the finalizer the new one names.
//
// What the handles and SQLite's callbacks read lives outside the collected userdata, in a block
// counted by its holders (see DbState); a statement keeps its connection open after its database
// handle is collected, and statements may outlive the close and be finalized later. A finalizer
// runs only when the handle's metatable names one as it is collected, and a script can take
// that away (the metatable, its __gc); so the blocks of a script state are listed with the
// state, and lua_close finalizes the statements and closes the connections no finalizer let go.
//
// Script functions registered as SQLite callbacks live in the database's private table in the
// registry; each callback runs them protected on the script state that entered the database
// (exec, prepare, step, reset, finalize), so no script error ever unwinds through SQLite. A
// script can remove or replace that table: a callback then finds no function, never memory.
// Contexts and argument vectors handed to user functions are checked against the callbacks
// running on this thread before SQLite sees them again.
#include "ScriptSqlite.h"

#include <sqlite3.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "lauxlib.h"

namespace {

const char kDbMeta[] = "sqlite3_db*";
const char kStmtMeta[] = "sqlite3_stmt*";

struct DbState;

// The blocks of one script state not yet freed, kept in the state's close slot.
struct Binding {
  DbState* first = nullptr;
};

// Callback data handed to SQLite: the database it belongs to. The script functions are kept in
// the private table under the block's address plus 1 (scalar, or the single function of the
// other kinds), plus 2 (aggregate step) and plus 3 (aggregate final).
struct CallbackBlock {
  DbState* db;
};

// What a database handle, its statements and SQLite's callbacks read. It lives apart from the
// handle's userdata, because a script decides when that is collected: it can remove from the
// registry whatever held the handle, or run the handle's finalizer itself
// (getmetatable(db).__gc), while a statement or a callback block still points here. So the
// handle, each statement and each running call hold it, and the last to let go frees it; the
// connection is closed when the handle is gone and no statement is left, so a statement whose
// handle was collected still steps. The callback blocks SQLite holds are owned here too, not by
// script values a script could remove or replace with something else.
struct DbState {
  sqlite3* db = nullptr;    // null once let go (or when SQLite gave no connection)
  lua_State* L = nullptr;   // the state that entered the database last
  int position = 0;         // -1 once closed, else 0
  int entries = 0;          // calls into SQLite running for this database on some state
  int statements = 0;       // statement handles not yet finalized by their finalizer
  bool handle = true;       // the database handle's finalizer has not run
  std::map<std::string, std::unique_ptr<CallbackBlock>> functions;
  std::map<std::string, std::unique_ptr<CallbackBlock>> collations;
  std::unique_ptr<CallbackBlock> needed;
  std::unique_ptr<CallbackBlock> busy;
  std::unique_ptr<CallbackBlock> commit;
  Binding* binding = nullptr;  // the list of the state that opened it
  DbState* prev = nullptr;
  DbState* next = nullptr;
};

struct ScriptDb {
  const char* tag;      // kDbMeta: made by l_open
  DbState* state;       // null once the handle's finalizer ran
};

struct ScriptStmt {
  const char* tag;      // kStmtMeta: made by l_prepare
  DbState* db;          // null once its finalizer ran, or when its handle's had run before
  sqlite3_stmt* stmt;   // null after finalize, or when prepare failed
  int running;          // step, reset or finalize of this statement in progress
};

// The registry key of the database's private table (callback key -> script function).
void* PrivateKey(DbState* d) { return reinterpret_cast<char*>(d) + 1; }
void* FunctionKey(CallbackBlock* b, int which) { return reinterpret_cast<char*>(b) + which; }

bool IsClosed(const DbState* d) { return d == nullptr || d->position == -1 || d->db == nullptr; }

void Link(Binding* b, DbState* d) {
  d->binding = b;
  d->next = b->first;
  if (b->first != nullptr) b->first->prev = d;
  b->first = d;
}

void Unlink(DbState* d) {
  if (d->prev != nullptr)
    d->prev->next = d->next;
  else
    d->binding->first = d->next;
  if (d->next != nullptr) d->next->prev = d->prev;
}

// Frees the state once nothing holds it. Whoever let go of the handle or the last statement
// closed the connection already, with a script state at hand for the registry; by then every
// statement is finalized, so SQLite holds none of the blocks any more.
void FreeIfUnheld(DbState* d) {
  if (d->handle || d->statements > 0 || d->entries > 0) return;
  sqlite3_close_v2(d->db);
  Unlink(d);
  delete d;
}

// Lets go of a connection closed for scripts once SQLite holds no statement of it, and returns
// what the close gave. Until then the connection is kept open (as sqlite3_close_v2 would keep
// it), by a pointer still valid for SQLite's interface: the statements no finalizer reached are
// found through it when the script state closes.
int ReleaseConnection(DbState* d) {
  if (d->position != -1 || d->db == nullptr || sqlite3_next_stmt(d->db, nullptr) != nullptr)
    return SQLITE_OK;
  const int rc = sqlite3_close_v2(d->db);
  d->db = nullptr;
  return rc;
}

// lua_close's call, once every finalizer has run: what is left was reached by none (a script
// took the __gc or the metatable from a handle or a statement). No callback may run script code
// on the closing state, and no script reads the handles again.
void CloseLeftovers(void* data) {
  Binding* b = static_cast<Binding*>(data);
  while (DbState* d = b->first) {
    Unlink(d);
    d->position = -1;
    if (d->db != nullptr) {
      while (sqlite3_stmt* st = sqlite3_next_stmt(d->db, nullptr)) sqlite3_finalize(st);
      sqlite3_close_v2(d->db);
    }
    delete d;
  }
  delete b;
}

// The list of the script state's blocks, made on first use.
Binding* BindingOf(lua_State* L) {
  void** slot = lua_closeslot(L, CloseLeftovers);
  if (*slot == nullptr) *slot = new Binding;
  return static_cast<Binding*>(*slot);
}

// ---- numbers, texts and handles ----

// A number truncated toward zero into a 32-bit integer (saturating; NaN gives 0).
int TruncInt(lua_Number n) {
  if (n != n) return 0;
  if (n >= static_cast<lua_Number>(INT_MAX)) return INT_MAX;
  if (n <= static_cast<lua_Number>(INT_MIN)) return INT_MIN;
  return static_cast<int>(n);
}

bool FitsInt(lua_Number n) { return n == static_cast<lua_Number>(TruncInt(n)); }

int CheckInt(lua_State* L, int arg) { return TruncInt(luaL_checknumber(L, arg)); }

// A text handed to SQLite as a C string: an embedded zero would silently name something else.
const char* CheckCString(lua_State* L, int arg) {
  size_t length = 0;
  const char* text = luaL_checklstring(L, arg, &length);
  if (std::strlen(text) != length) luaL_argerror(L, arg, "string without embedded zeros expected");
  return text;
}

// Byte lengths SQLite takes as int.
int CheckedLength(lua_State* L, int arg, size_t length) {
  if (length > static_cast<size_t>(INT_MAX)) luaL_argerror(L, arg, "string too long");
  return static_cast<int>(length);
}

void PushBytes(lua_State* L, const void* bytes, int length) {
  if (bytes == nullptr || length <= 0)
    lua_pushliteral(L, "");
  else
    lua_pushlstring(L, static_cast<const char*>(bytes), static_cast<size_t>(length));
}

// The handle at `arg` when it is one of the kind whose tag is `meta`, else null. A script can
// give a handle's metatable to any userdata, whose block may be smaller than a handle or hold
// other data, and can replace a genuine handle's metatable or the registry's entry: the size is
// checked before the tag is read, and the tag alone says what the block is.
template <typename Handle>
Handle* ToHandle(lua_State* L, int arg, const char* meta) {
  if (lua_type(L, arg) != LUA_TUSERDATA || lua_objlen(L, arg) != sizeof(Handle)) return nullptr;
  Handle* h = static_cast<Handle*>(lua_touserdata(L, arg));
  return h->tag == meta ? h : nullptr;
}

template <typename Handle>
Handle* CheckHandle(lua_State* L, int arg, const char* meta) {
  Handle* h = ToHandle<Handle>(L, arg, meta);
  if (h == nullptr) luaL_typerror(L, arg, meta);
  return h;
}

// The database of a handle argument: null once the handle's finalizer ran.
DbState* CheckDb(lua_State* L, int arg) { return CheckHandle<ScriptDb>(L, arg, kDbMeta)->state; }

ScriptStmt* CheckStmt(lua_State* L, int arg) {
  return CheckHandle<ScriptStmt>(L, arg, kStmtMeta);
}

// The statement SQLite may be asked about: none once finalized or once its database is closed.
sqlite3_stmt* LiveStmt(const ScriptStmt* s) {
  return s->stmt != nullptr && !IsClosed(s->db) ? s->stmt : nullptr;
}

// True for a function argument, false for nil or none; any other value is a type error.
bool CheckOptFunction(lua_State* L, int arg) {
  int type = lua_type(L, arg);
  if (type == LUA_TNONE || type == LUA_TNIL) return false;
  if (type != LUA_TFUNCTION) luaL_typerror(L, arg, "nil, none or function");
  return true;
}

// Result of a row, busy or commit callback: nil or nothing 0, a boolean 0 or 1, a number
// truncated, anything else 1.
int BreakCondition(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TNONE:
    case LUA_TNIL:
      return 0;
    case LUA_TBOOLEAN:
      return lua_toboolean(L, index) ? 1 : 0;
    case LUA_TNUMBER:
      return TruncInt(lua_tonumber(L, index));
    default:
      return 1;
  }
}

// ---- entering a database ----

// Records the calling state as the one callbacks run on, for the length of one call into
// SQLite, and makes room on its stack for the callbacks' own values. Nested entries (a
// callback's script entering the database again, or from another coroutine) restore the outer
// state when they end. An entry holds the database: a callback's script may run the handle's
// finalizer while SQLite is still inside the call.
class Entry {
 public:
  Entry(lua_State* L, DbState* d) : m_d(d), m_oldState(d->L), m_oldPosition(d->position) {
    luaL_checkstack(L, 8, "too many nested database calls");
    d->L = L;
    if (d->position != -1) d->position = 0;
    ++d->entries;
  }
  ~Entry() {
    --m_d->entries;
    m_d->L = m_oldState;
    if (m_d->position != -1) m_d->position = m_oldPosition;
    FreeIfUnheld(m_d);
  }
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;

 private:
  DbState* m_d;
  lua_State* m_oldState;
  int m_oldPosition;
};

// The state a callback of this database may run script code on, or null when none may.
lua_State* CallbackState(const DbState* d) {
  return d->entries > 0 && !IsClosed(d) ? d->L : nullptr;
}

// Runs `body(data)` protected on L; the stack is left as it was. False when it raised, with the
// error's text in `error`.
bool RunProtected(lua_State* L, lua_CFunction body, void* data, std::string* error) {
  const int top = lua_gettop(L);
  int status;
  try {
    status = lua_cpcall(L, body, data);
  } catch (...) {
    lua_settop(L, top);
    if (error) *error = "unexpected exception in a script callback";
    return false;
  }
  if (status != 0 && error) {
    const char* message = lua_tostring(L, -1);
    *error = message ? message : "(error object is not a string)";
  }
  lua_settop(L, top);
  return status == 0;
}

// Pushes the function stored for `key` in the database's private table (nil when none).
void PushStoredFunction(lua_State* L, DbState* d, void* key) {
  lua_pushlightuserdata(L, PrivateKey(d));
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_pushnil(L);
    return;
  }
  lua_pushlightuserdata(L, key);
  lua_rawget(L, -2);
  lua_remove(L, -2);
}

// ---- user-function calls running on this thread ----

struct CallFrame {
  sqlite3_context* context;
  int argc;
  sqlite3_value** argv;
  bool aggregate;
  CallFrame* outer;
};

thread_local CallFrame* t_frames = nullptr;

class ActiveCall {
 public:
  ActiveCall(sqlite3_context* context, int argc, sqlite3_value** argv, bool aggregate)
      : m_frame{context, argc, argv, aggregate, t_frames} {
    t_frames = &m_frame;
  }
  ~ActiveCall() { t_frames = m_frame.outer; }
  ActiveCall(const ActiveCall&) = delete;
  ActiveCall& operator=(const ActiveCall&) = delete;

 private:
  CallFrame m_frame;
};

// A function context argument: the context of a user-function call running now.
CallFrame* CheckContext(lua_State* L, int arg) {
  if (!lua_isuserdata(L, arg)) luaL_typerror(L, arg, "userdata");
  void* p = lua_type(L, arg) == LUA_TLIGHTUSERDATA ? lua_touserdata(L, arg) : nullptr;
  for (CallFrame* f = t_frames; f != nullptr; f = f->outer)
    if (p != nullptr && f->context == p) return f;
  luaL_argerror(L, arg, "not the context of a running function call");
  return nullptr;
}

// An argument vector and an index into it: the vector of a call running now, the index inside
// its argument count.
sqlite3_value* CheckValue(lua_State* L, int arg) {
  if (!lua_isuserdata(L, arg)) luaL_typerror(L, arg, "userdata");
  const int index = CheckInt(L, arg + 1);
  void* p = lua_type(L, arg) == LUA_TLIGHTUSERDATA ? lua_touserdata(L, arg) : nullptr;
  for (CallFrame* f = t_frames; f != nullptr; f = f->outer) {
    if (p == nullptr || static_cast<void*>(f->argv) != p) continue;
    if (index < 0 || index >= f->argc) luaL_argerror(L, arg + 1, "argument index out of range");
    return f->argv[index];
  }
  luaL_argerror(L, arg, "not the arguments of a running function call");
  return nullptr;
}

// ---- callbacks ----

struct RowRun {
  DbState* d;
  int columns;
  char** values;
  char** names;
  int result;
};

int RowBody(lua_State* L) {
  RowRun* run = static_cast<RowRun*>(lua_touserdata(L, 1));
  lua_pushlightuserdata(L, run);
  lua_rawget(L, LUA_REGISTRYINDEX);
  lua_createtable(L, run->columns, 0);
  lua_createtable(L, run->columns, 0);
  for (int i = 0; i < run->columns; ++i) {
    if (run->values[i] != nullptr) {
      lua_pushstring(L, run->values[i]);
      lua_rawseti(L, -3, i + 1);
    }
    lua_pushstring(L, run->names[i] ? run->names[i] : "");
    lua_rawseti(L, -2, i + 1);
  }
  lua_call(L, 2, 1);
  run->result = BreakCondition(L, -1);
  return 0;
}

int RowCallback(void* data, int columns, char** values, char** names) {
  RowRun* run = static_cast<RowRun*>(data);
  lua_State* L = CallbackState(run->d);
  if (L == nullptr) return 1;
  run->columns = columns;
  run->values = values;
  run->names = names;
  run->result = 0;
  if (!RunProtected(L, RowBody, run, nullptr)) return 1;
  return run->result;
}

struct FunctionRun {
  CallbackBlock* block;
  int which;                // 1 scalar, 2 step, 3 final
  sqlite3_context* context;
  int argc;
  sqlite3_value** argv;
  bool missing;
};

int FunctionBody(lua_State* L) {
  FunctionRun* run = static_cast<FunctionRun*>(lua_touserdata(L, 1));
  PushStoredFunction(L, run->block->db, FunctionKey(run->block, run->which));
  if (!lua_isfunction(L, -1)) {
    run->missing = true;
    return 0;
  }
  lua_pushlightuserdata(L, run->context);
  if (run->which == 3) {
    lua_call(L, 1, 0);
  } else {
    lua_pushnumber(L, run->argc);
    lua_pushlightuserdata(L, run->argv);
    lua_call(L, 3, 0);
  }
  return 0;
}

void RunFunction(sqlite3_context* context, int which, int argc, sqlite3_value** argv) {
  CallbackBlock* block = static_cast<CallbackBlock*>(sqlite3_user_data(context));
  lua_State* L = CallbackState(block->db);
  if (L == nullptr) {
    sqlite3_result_error(context, "the script database is closed", -1);
    return;
  }
  FunctionRun run{block, which, context, argc, argv, false};
  std::string error;
  bool ok;
  {
    ActiveCall active(context, argc, argv, which != 1);
    ok = RunProtected(L, FunctionBody, &run, &error);
  }
  if (run.missing) {
    std::fputs("libscriptsqlite3: func_callback_wrapper: Warning: function is null\n", stderr);
    return;
  }
  if (!ok) {
    std::fprintf(stderr, "libscriptsqlite3: func_callback_wrapper: Warning: user function error: %s\n",
                 error.c_str());
    sqlite3_result_error(context, error.data(), static_cast<int>(error.size()));
  }
}

void ScalarCallback(sqlite3_context* c, int argc, sqlite3_value** argv) { RunFunction(c, 1, argc, argv); }
void StepCallback(sqlite3_context* c, int argc, sqlite3_value** argv) { RunFunction(c, 2, argc, argv); }
void FinalCallback(sqlite3_context* c) { RunFunction(c, 3, 0, nullptr); }

// The busy handler, commit hook, collation and collation-needed handler share one body: the
// stored function, called with the prepared arguments, its first result kept.
struct HookRun {
  CallbackBlock* block;
  int kind;  // 0 busy, 1 commit, 2 collation, 3 collation needed
  int count;
  const void* a;
  int aLength;
  const void* b;
  int bLength;
  const char* name;
  int result;
};

int HookBody(lua_State* L) {
  HookRun* run = static_cast<HookRun*>(lua_touserdata(L, 1));
  PushStoredFunction(L, run->block->db, FunctionKey(run->block, 1));
  int args = 0;
  switch (run->kind) {
    case 0:
      lua_pushnumber(L, run->count);
      args = 1;
      break;
    case 2:
      PushBytes(L, run->a, run->aLength);
      PushBytes(L, run->b, run->bLength);
      args = 2;
      break;
    case 3:
      lua_pushstring(L, run->name ? run->name : "");
      args = 1;
      break;
    default:
      break;
  }
  lua_call(L, args, 1);
  if (run->kind == 2)
    run->result = lua_isnumber(L, -1) ? TruncInt(lua_tonumber(L, -1)) : 0;
  else
    run->result = BreakCondition(L, -1);
  return 0;
}

int RunHook(HookRun& run, int whenNoState, int onError) {
  lua_State* L = CallbackState(run.block->db);
  if (L == nullptr) return whenNoState;
  run.result = 0;
  if (!RunProtected(L, HookBody, &run, nullptr)) return onError;
  return run.result;
}

int BusyCallback(void* data, int count) {
  HookRun run{static_cast<CallbackBlock*>(data), 0, count, nullptr, 0, nullptr, 0, nullptr, 0};
  return RunHook(run, 0, 0);
}

int CommitCallback(void* data) {
  HookRun run{static_cast<CallbackBlock*>(data), 1, 0, nullptr, 0, nullptr, 0, nullptr, 0};
  return RunHook(run, 0, 1) != 0 ? 1 : 0;
}

int CollationCallback(void* data, int aLength, const void* a, int bLength, const void* b) {
  HookRun run{static_cast<CallbackBlock*>(data), 2, 0, a, aLength, b, bLength, nullptr, 0};
  return RunHook(run, 0, 0);
}

void NeededCallback(void* data, sqlite3*, int, const char* name) {
  HookRun run{static_cast<CallbackBlock*>(data), 3, 0, nullptr, 0, nullptr, 0, name, 0};
  RunHook(run, 0, 0);
}

// ---- registering callbacks ----

// Pushes the database's private table, made when it is missing (or a script replaced it).
void PushPrivateTable(lua_State* L, DbState* d) {
  lua_pushlightuserdata(L, PrivateKey(d));
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_pushlightuserdata(L, PrivateKey(d));
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

// The block of a single-handler kind (busy, commit, collation needed), made on first use. Blocks
// live as long as the database's state, since SQLite may still hold one after the handle is gone
// (a pending aggregate's final function runs when its statement goes, also after the database
// was closed).
CallbackBlock* SingleBlock(DbState* d, std::unique_ptr<CallbackBlock>& block) {
  if (!block) block = std::make_unique<CallbackBlock>(CallbackBlock{d});
  return block.get();
}

// The block of a named kind (user functions, collations), made on the first registration of the
// name and reused later.
CallbackBlock* NamedBlock(DbState* d, std::map<std::string, std::unique_ptr<CallbackBlock>>& blocks,
                          const char* name) {
  return SingleBlock(d, blocks[name]);
}

// Stores the value at `arg` (an absolute index; a function or nil) under the block's key `which`.
void StoreFunction(lua_State* L, DbState* d, CallbackBlock* block, int which, int arg) {
  PushPrivateTable(L, d);
  lua_pushlightuserdata(L, FunctionKey(block, which));
  if (lua_isfunction(L, arg))
    lua_pushvalue(L, arg);
  else
    lua_pushnil(L);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

// ---- closing ----

int CloseDb(lua_State* L, DbState* d) {
  if (d->position != -1) {
    lua_pushlightuserdata(L, PrivateKey(d));
    lua_pushnil(L);
    lua_rawset(L, LUA_REGISTRYINDEX);
    d->position = -1;
    if (d->db != nullptr) {
      // Statements still open keep the connection until they are finalized; none of the
      // handlers may run for it any more.
      sqlite3_busy_handler(d->db, nullptr, nullptr);
      sqlite3_commit_hook(d->db, nullptr, nullptr);
      sqlite3_collation_needed(d->db, nullptr, nullptr);
    }
  }
  return ReleaseConnection(d);
}

// ---- database functions ----

// Upvalue 1: the binding's own metatable of database handles.
int l_open(lua_State* L) {
  const char* name = CheckCString(L, 1);
  Binding* b = BindingOf(L);
  ScriptDb* h = static_cast<ScriptDb*>(lua_newuserdata(L, sizeof(ScriptDb)));
  h->tag = kDbMeta;
  h->state = nullptr;
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_setmetatable(L, -2);
  // Attached once the handle has its finalizer, which lets go of it; listed with the script
  // state, which lets go of it when no finalizer did.
  DbState* d = new DbState;
  Link(b, d);
  h->state = d;
  const int rc = sqlite3_open(name, &d->db);
  lua_pushnumber(L, rc);
  if (d->db != nullptr)
    lua_pushvalue(L, -2);
  else
    lua_pushnil(L);
  return 2;
}

int l_close(lua_State* L) {
  DbState* d = CheckDb(L, 1);
  lua_pushnumber(L, d != nullptr ? CloseDb(L, d) : SQLITE_OK);
  return 1;
}

// The collector finalizes whatever userdata carries a metatable naming this; only a genuine
// handle is let go, anything else is left alone without an error. A script can call this itself, more
// than once, and keep using the handle afterwards (also a collected one, which another
// finalizer stored away): the handle then lets go once and acts as closed.
int db_gc(lua_State* L) {
  ScriptDb* h = ToHandle<ScriptDb>(L, 1, kDbMeta);
  if (h == nullptr || h->state == nullptr) return 0;
  DbState* d = h->state;
  h->state = nullptr;
  d->handle = false;
  // Statements left keep the connection; the last of them closes it.
  if (d->statements == 0) CloseDb(L, d);
  FreeIfUnheld(d);
  return 0;
}

int l_exec(lua_State* L) {
  DbState* d = CheckDb(L, 1);
  const char* sql = luaL_checkstring(L, 2);
  const bool withRows = CheckOptFunction(L, 3);
  if (IsClosed(d)) {
    lua_pushnumber(L, SQLITE_MISUSE);
    return 1;
  }
  Entry entry(L, d);
  RowRun run{d, 0, nullptr, nullptr, 0};
  if (withRows) {
    lua_pushlightuserdata(L, &run);
    lua_pushvalue(L, 3);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
  const int rc = sqlite3_exec(d->db, sql, withRows ? RowCallback : nullptr, &run, nullptr);
  if (withRows) {
    lua_pushlightuserdata(L, &run);
    lua_pushnil(L);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
  lua_pushnumber(L, rc);
  return 1;
}

// Upvalue 1: the binding's own metatable of statement handles.
int l_prepare(lua_State* L) {
  DbState* d = CheckDb(L, 1);
  size_t length = 0;
  const char* sql = luaL_checklstring(L, 2, &length);
  const int bytes = CheckedLength(L, 2, length);
  ScriptStmt* s = static_cast<ScriptStmt*>(lua_newuserdata(L, sizeof(ScriptStmt)));
  s->tag = kStmtMeta;
  s->db = nullptr;
  s->stmt = nullptr;
  s->running = 0;
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_setmetatable(L, -2);
  // The statement holds its database from here until its own finalizer: it reads the state on
  // every use, and SQLite's callbacks may run while it is finalized.
  if (d != nullptr) {
    s->db = d;
    ++d->statements;
  }
  const char* tail = nullptr;
  int rc = SQLITE_MISUSE;
  if (!IsClosed(d)) {
    Entry entry(L, d);
    rc = sqlite3_prepare(d->db, sql, bytes, &s->stmt, &tail);
  }
  lua_pushnumber(L, rc);
  lua_insert(L, -2);
  if (tail != nullptr && tail >= sql && tail < sql + length)
    lua_pushlstring(L, tail, static_cast<size_t>(sql + length - tail));
  else
    lua_pushnil(L);
  return 3;
}

int l_changes(lua_State* L) {
  DbState* d = CheckDb(L, 1);
  lua_pushnumber(L, IsClosed(d) ? 0 : sqlite3_changes(d->db));
  return 1;
}

int l_total_changes(lua_State* L) {
  DbState* d = CheckDb(L, 1);
  lua_pushnumber(L, IsClosed(d) ? 0 : sqlite3_total_changes(d->db));
  return 1;
}

int l_errcode(lua_State* L) {
  DbState* d = CheckDb(L, 1);
  lua_pushnumber(L, IsClosed(d) ? SQLITE_MISUSE : sqlite3_errcode(d->db));
  return 1;
}

int l_errmsg(lua_State* L) {
  DbState* d = CheckDb(L, 1);
  lua_pushstring(L, IsClosed(d) ? sqlite3_errstr(SQLITE_MISUSE) : sqlite3_errmsg(d->db));
  return 1;
}

int l_last_insert_rowid(lua_State* L) {
  DbState* d = CheckDb(L, 1);
  lua_pushnumber(L, IsClosed(d) ? 0 : static_cast<lua_Number>(sqlite3_last_insert_rowid(d->db)));
  return 1;
}

int l_interrupt(lua_State* L) {
  DbState* d = CheckDb(L, 1);
  if (!IsClosed(d)) sqlite3_interrupt(d->db);
  return 0;
}

int l_busy_timeout(lua_State* L) {
  DbState* d = CheckDb(L, 1);
  const int ms = CheckInt(L, 2);
  if (IsClosed(d)) {
    lua_pushnumber(L, SQLITE_MISUSE);
    return 1;
  }
  // The busy handler SQLite held is replaced: its function is no longer kept.
  if (d->busy) {
    lua_pushnil(L);
    StoreFunction(L, d, d->busy.get(), 1, lua_gettop(L));
    lua_pop(L, 1);
  }
  lua_pushnumber(L, sqlite3_busy_timeout(d->db, ms));
  return 1;
}

int l_busy_handler(lua_State* L) {
  DbState* d = CheckDb(L, 1);
  const bool set = CheckOptFunction(L, 2);
  if (IsClosed(d)) {
    lua_pushnumber(L, SQLITE_MISUSE);
    return 1;
  }
  CallbackBlock* block = SingleBlock(d, d->busy);
  StoreFunction(L, d, block, 1, 2);
  lua_pushnumber(L, sqlite3_busy_handler(d->db, set ? BusyCallback : nullptr, block));
  return 1;
}

int l_commit_hook(lua_State* L) {
  DbState* d = CheckDb(L, 1);
  const bool set = CheckOptFunction(L, 2);
  if (IsClosed(d)) {
    lua_pushnumber(L, SQLITE_MISUSE);
    return 1;
  }
  CallbackBlock* block = SingleBlock(d, d->commit);
  StoreFunction(L, d, block, 1, 2);
  sqlite3_commit_hook(d->db, set ? CommitCallback : nullptr, block);
  lua_pushnumber(L, sqlite3_errcode(d->db));
  return 1;
}

int l_collation_needed(lua_State* L) {
  DbState* d = CheckDb(L, 1);
  const bool set = CheckOptFunction(L, 2);
  if (IsClosed(d)) {
    lua_pushnumber(L, SQLITE_MISUSE);
    return 1;
  }
  CallbackBlock* block = SingleBlock(d, d->needed);
  StoreFunction(L, d, block, 1, 2);
  lua_pushnumber(L, sqlite3_collation_needed(d->db, block, set ? NeededCallback : nullptr));
  return 1;
}

int l_create_collation(lua_State* L) {
  DbState* d = CheckDb(L, 1);
  const char* name = CheckCString(L, 2);
  const bool set = CheckOptFunction(L, 3);
  if (IsClosed(d)) {
    lua_pushnumber(L, SQLITE_MISUSE);
    return 1;
  }
  CallbackBlock* block = NamedBlock(d, d->collations, name);
  StoreFunction(L, d, block, 1, 3);
  lua_pushnumber(L, sqlite3_create_collation(d->db, name, SQLITE_UTF8, block,
                                             set ? CollationCallback : nullptr));
  return 1;
}

int l_create_function(lua_State* L) {
  DbState* d = CheckDb(L, 1);
  const char* name = CheckCString(L, 2);
  const int argc = CheckInt(L, 3);
  const bool scalar = CheckOptFunction(L, 4);
  const bool step = CheckOptFunction(L, 5);
  const bool final = CheckOptFunction(L, 6);
  if (IsClosed(d)) {
    lua_pushnumber(L, SQLITE_MISUSE);
    return 1;
  }
  CallbackBlock* block = NamedBlock(d, d->functions, name);
  StoreFunction(L, d, block, 1, 4);
  StoreFunction(L, d, block, 2, 5);
  StoreFunction(L, d, block, 3, 6);
  lua_pushnumber(L, sqlite3_create_function(d->db, name, argc, SQLITE_UTF8, block,
                                            scalar ? ScalarCallback : nullptr,
                                            step ? StepCallback : nullptr,
                                            final ? FinalCallback : nullptr));
  return 1;
}

// ---- statement functions ----

// Marks a statement as running for the length of a call into SQLite that may run callbacks. A
// callback's script must not step, reset or finalize that same statement (SQLite would free or
// restart the machine it is running): those calls give the misuse code instead.
class Running {
 public:
  explicit Running(ScriptStmt* s) : m_s(s) { ++s->running; }
  ~Running() { --m_s->running; }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

 private:
  ScriptStmt* m_s;
};

int l_step(lua_State* L) {
  ScriptStmt* s = CheckStmt(L, 1);
  sqlite3_stmt* st = LiveStmt(s);
  if (s->running || st == nullptr) {
    lua_pushnumber(L, SQLITE_MISUSE);
    return 1;
  }
  Entry entry(L, s->db);
  Running running(s);
  lua_pushnumber(L, sqlite3_step(st));
  return 1;
}

int l_reset(lua_State* L) {
  ScriptStmt* s = CheckStmt(L, 1);
  if (s->running) {
    lua_pushnumber(L, SQLITE_MISUSE);
    return 1;
  }
  sqlite3_stmt* st = LiveStmt(s);
  if (st == nullptr) {
    lua_pushnumber(L, SQLITE_OK);
    return 1;
  }
  Entry entry(L, s->db);
  Running running(s);
  lua_pushnumber(L, sqlite3_reset(st));
  return 1;
}

int FinalizeStmt(lua_State* L, ScriptStmt* s) {
  if (s->running) return SQLITE_MISUSE;
  if (s->stmt == nullptr) return SQLITE_OK;
  // A pending aggregate may run its final function while the statement goes. A statement is
  // only ever made with its database, which it holds until its finalizer ran.
  Entry entry(L, s->db);
  Running running(s);
  const int rc = sqlite3_finalize(s->stmt);
  s->stmt = nullptr;
  ReleaseConnection(s->db);  // the last statement of a closed database
  return rc;
}

int l_finalize(lua_State* L) {
  lua_pushnumber(L, FinalizeStmt(L, CheckStmt(L, 1)));
  return 1;
}

// Finalizes a genuine statement and lets go of its database, once. A script can call this
// itself, also from a callback of the statement's own step; then nothing happens and the
// collector's call, which comes only once the statement is off every stack, does the work.
int stmt_gc(lua_State* L) {
  ScriptStmt* s = ToHandle<ScriptStmt>(L, 1, kStmtMeta);
  if (s == nullptr || s->running) return 0;
  FinalizeStmt(L, s);
  DbState* d = s->db;
  if (d == nullptr) return 0;
  s->db = nullptr;
  --d->statements;
  // The handle went before: the last of its statements closes the connection.
  if (!d->handle && d->statements == 0) CloseDb(L, d);
  FreeIfUnheld(d);
  return 0;
}

// Binds the value at `arg` by its type; other types raise the argument error.
int BindValue(lua_State* L, sqlite3_stmt* st, int index, int arg) {
  switch (lua_type(L, arg)) {
    case LUA_TNONE:
    case LUA_TNIL:
      return st ? sqlite3_bind_null(st, index) : SQLITE_MISUSE;
    case LUA_TBOOLEAN:
      return st ? sqlite3_bind_int(st, index, lua_toboolean(L, arg) ? 1 : 0) : SQLITE_MISUSE;
    case LUA_TNUMBER: {
      const lua_Number n = lua_tonumber(L, arg);
      if (!st) return SQLITE_MISUSE;
      return FitsInt(n) ? sqlite3_bind_int(st, index, TruncInt(n)) : sqlite3_bind_double(st, index, n);
    }
    case LUA_TSTRING: {
      size_t length = 0;
      const char* text = lua_tolstring(L, arg, &length);
      const int bytes = CheckedLength(L, arg, length);
      return st ? sqlite3_bind_text(st, index, text, bytes, SQLITE_TRANSIENT) : SQLITE_MISUSE;
    }
    default:
      luaL_argerror(L, arg, "nil, boolean, number or string expected");
      return SQLITE_MISUSE;
  }
}

int l_bind(lua_State* L) {
  ScriptStmt* s = CheckStmt(L, 1);
  const int index = CheckInt(L, 2);
  lua_pushnumber(L, BindValue(L, LiveStmt(s), index, 3));
  return 1;
}

int l_bind_null(lua_State* L) {
  ScriptStmt* s = CheckStmt(L, 1);
  const int index = CheckInt(L, 2);
  sqlite3_stmt* st = LiveStmt(s);
  lua_pushnumber(L, st ? sqlite3_bind_null(st, index) : SQLITE_MISUSE);
  return 1;
}

int l_bind_int(lua_State* L) {
  ScriptStmt* s = CheckStmt(L, 1);
  const int index = CheckInt(L, 2);
  const int value = CheckInt(L, 3);
  sqlite3_stmt* st = LiveStmt(s);
  lua_pushnumber(L, st ? sqlite3_bind_int(st, index, value) : SQLITE_MISUSE);
  return 1;
}

int l_bind_double(lua_State* L) {
  ScriptStmt* s = CheckStmt(L, 1);
  const int index = CheckInt(L, 2);
  const lua_Number value = luaL_checknumber(L, 3);
  sqlite3_stmt* st = LiveStmt(s);
  lua_pushnumber(L, st ? sqlite3_bind_double(st, index, value) : SQLITE_MISUSE);
  return 1;
}

int l_bind_number(lua_State* L) {
  ScriptStmt* s = CheckStmt(L, 1);
  const int index = CheckInt(L, 2);
  const lua_Number value = luaL_checknumber(L, 3);
  sqlite3_stmt* st = LiveStmt(s);
  int rc = SQLITE_MISUSE;
  if (st) rc = FitsInt(value) ? sqlite3_bind_int(st, index, TruncInt(value)) : sqlite3_bind_double(st, index, value);
  lua_pushnumber(L, rc);
  return 1;
}

int BindBytes(lua_State* L, bool blob) {
  ScriptStmt* s = CheckStmt(L, 1);
  const int index = CheckInt(L, 2);
  size_t length = 0;
  const char* bytes = luaL_checklstring(L, 3, &length);
  const int n = CheckedLength(L, 3, length);
  sqlite3_stmt* st = LiveStmt(s);
  int rc = SQLITE_MISUSE;
  if (st) rc = blob ? sqlite3_bind_blob(st, index, bytes, n, SQLITE_TRANSIENT)
                    : sqlite3_bind_text(st, index, bytes, n, SQLITE_TRANSIENT);
  lua_pushnumber(L, rc);
  return 1;
}

int l_bind_text(lua_State* L) { return BindBytes(L, false); }
int l_bind_blob(lua_State* L) { return BindBytes(L, true); }

int l_bind_parameter_count(lua_State* L) {
  sqlite3_stmt* st = LiveStmt(CheckStmt(L, 1));
  lua_pushnumber(L, st ? sqlite3_bind_parameter_count(st) : 0);
  return 1;
}

int l_bind_parameter_name(lua_State* L) {
  ScriptStmt* s = CheckStmt(L, 1);
  const int index = CheckInt(L, 2);
  sqlite3_stmt* st = LiveStmt(s);
  const char* name = st ? sqlite3_bind_parameter_name(st, index) : nullptr;
  if (name)
    lua_pushstring(L, name);
  else
    lua_pushnil(L);
  return 1;
}

int l_bind_parameter_name_x(lua_State* L) {
  ScriptStmt* s = CheckStmt(L, 1);
  const int index = CheckInt(L, 2);
  sqlite3_stmt* st = LiveStmt(s);
  const char* name = st ? sqlite3_bind_parameter_name(st, index) : nullptr;
  if (name && *name)
    lua_pushstring(L, name + 1);
  else
    lua_pushnil(L);
  return 1;
}

// A column's value by its type: INTEGER through the 32-bit reader, FLOAT, TEXT and BLOB with
// their byte length, NULL as nil.
void PushColumn(lua_State* L, sqlite3_stmt* st, int i) {
  switch (st ? sqlite3_column_type(st, i) : SQLITE_NULL) {
    case SQLITE_INTEGER:
      lua_pushnumber(L, sqlite3_column_int(st, i));
      break;
    case SQLITE_FLOAT:
      lua_pushnumber(L, sqlite3_column_double(st, i));
      break;
    case SQLITE_TEXT: {
      const unsigned char* text = sqlite3_column_text(st, i);
      PushBytes(L, text, sqlite3_column_bytes(st, i));
      break;
    }
    case SQLITE_BLOB: {
      const void* blob = sqlite3_column_blob(st, i);
      PushBytes(L, blob, sqlite3_column_bytes(st, i));
      break;
    }
    default:
      lua_pushnil(L);
      break;
  }
}

int l_column(lua_State* L) {
  ScriptStmt* s = CheckStmt(L, 1);
  PushColumn(L, LiveStmt(s), CheckInt(L, 2));
  return 1;
}

int l_column_int(lua_State* L) {
  ScriptStmt* s = CheckStmt(L, 1);
  const int i = CheckInt(L, 2);
  sqlite3_stmt* st = LiveStmt(s);
  lua_pushnumber(L, st ? sqlite3_column_int(st, i) : 0);
  return 1;
}

int l_column_double(lua_State* L) {
  ScriptStmt* s = CheckStmt(L, 1);
  const int i = CheckInt(L, 2);
  sqlite3_stmt* st = LiveStmt(s);
  lua_pushnumber(L, st ? sqlite3_column_double(st, i) : 0);
  return 1;
}

int l_column_number(lua_State* L) {
  ScriptStmt* s = CheckStmt(L, 1);
  const int i = CheckInt(L, 2);
  sqlite3_stmt* st = LiveStmt(s);
  if (!st)
    lua_pushnumber(L, 0);
  else if (sqlite3_column_type(st, i) == SQLITE_INTEGER)
    lua_pushnumber(L, sqlite3_column_int(st, i));
  else
    lua_pushnumber(L, sqlite3_column_double(st, i));
  return 1;
}

int l_column_text(lua_State* L) {
  ScriptStmt* s = CheckStmt(L, 1);
  const int i = CheckInt(L, 2);
  sqlite3_stmt* st = LiveStmt(s);
  if (!st) {
    lua_pushliteral(L, "");
    return 1;
  }
  const unsigned char* text = sqlite3_column_text(st, i);
  PushBytes(L, text, sqlite3_column_bytes(st, i));
  return 1;
}

int l_column_blob(lua_State* L) {
  ScriptStmt* s = CheckStmt(L, 1);
  const int i = CheckInt(L, 2);
  sqlite3_stmt* st = LiveStmt(s);
  if (!st) {
    lua_pushliteral(L, "");
    return 1;
  }
  const void* blob = sqlite3_column_blob(st, i);
  PushBytes(L, blob, sqlite3_column_bytes(st, i));
  return 1;
}

int l_column_type(lua_State* L) {
  ScriptStmt* s = CheckStmt(L, 1);
  const int i = CheckInt(L, 2);
  sqlite3_stmt* st = LiveStmt(s);
  lua_pushnumber(L, st ? sqlite3_column_type(st, i) : SQLITE_NULL);
  return 1;
}

int l_column_count(lua_State* L) {
  sqlite3_stmt* st = LiveStmt(CheckStmt(L, 1));
  lua_pushnumber(L, st ? sqlite3_column_count(st) : 0);
  return 1;
}

int l_data_count(lua_State* L) {
  sqlite3_stmt* st = LiveStmt(CheckStmt(L, 1));
  lua_pushnumber(L, st ? sqlite3_data_count(st) : 0);
  return 1;
}

int l_column_name(lua_State* L) {
  ScriptStmt* s = CheckStmt(L, 1);
  const int i = CheckInt(L, 2);
  sqlite3_stmt* st = LiveStmt(s);
  const char* name = st ? sqlite3_column_name(st, i) : nullptr;
  lua_pushstring(L, name ? name : "");
  return 1;
}

int l_column_decltype(lua_State* L) {
  ScriptStmt* s = CheckStmt(L, 1);
  const int i = CheckInt(L, 2);
  sqlite3_stmt* st = LiveStmt(s);
  const char* type = st ? sqlite3_column_decltype(st, i) : nullptr;
  lua_pushstring(L, type ? type : "");
  return 1;
}

int l_drow(lua_State* L) {
  sqlite3_stmt* st = LiveStmt(CheckStmt(L, 1));
  const int n = st ? sqlite3_data_count(st) : 0;
  luaL_checkstack(L, n, "too many columns");
  for (int i = 0; i < n; ++i) PushColumn(L, st, i);
  return n;
}

// The table a row function fills: its last argument when that is a table, else a new one.
void PushRowTable(lua_State* L, int columns) {
  const int last = lua_gettop(L);
  if (last >= 2 && lua_istable(L, last))
    lua_pushvalue(L, last);
  else
    lua_createtable(L, columns, 0);
}

int l_irow(lua_State* L) {
  sqlite3_stmt* st = LiveStmt(CheckStmt(L, 1));
  const int n = st ? sqlite3_data_count(st) : 0;
  PushRowTable(L, n);
  for (int i = 0; i < n; ++i) {
    PushColumn(L, st, i);
    lua_rawseti(L, -2, i + 1);
  }
  return 1;
}

int l_arow(lua_State* L) {
  sqlite3_stmt* st = LiveStmt(CheckStmt(L, 1));
  const int n = st ? sqlite3_data_count(st) : 0;
  PushRowTable(L, 0);
  for (int i = 0; i < n; ++i) {
    const char* name = sqlite3_column_name(st, i);
    lua_pushstring(L, name ? name : "");
    PushColumn(L, st, i);
    lua_rawset(L, -3);
  }
  return 1;
}

// ---- user-function results and arguments ----

int l_result(lua_State* L) {
  sqlite3_context* c = CheckContext(L, 1)->context;
  switch (lua_type(L, 2)) {
    case LUA_TNONE:
    case LUA_TNIL:
      sqlite3_result_null(c);
      break;
    case LUA_TBOOLEAN:
      sqlite3_result_int(c, lua_toboolean(L, 2) ? 1 : 0);
      break;
    case LUA_TNUMBER: {
      const lua_Number n = lua_tonumber(L, 2);
      if (FitsInt(n))
        sqlite3_result_int(c, TruncInt(n));
      else
        sqlite3_result_double(c, n);
      break;
    }
    case LUA_TSTRING: {
      size_t length = 0;
      const char* text = lua_tolstring(L, 2, &length);
      sqlite3_result_text(c, text, CheckedLength(L, 2, length), SQLITE_TRANSIENT);
      break;
    }
    default:
      lua_settop(L, 0);
      lua_pushliteral(L, "libscriptsqlite3: Api usage error: Invalid argument to l_sqlite3_result:");
      lua_error(L);
  }
  return 0;
}

int l_result_null(lua_State* L) {
  sqlite3_result_null(CheckContext(L, 1)->context);
  return 0;
}

int l_result_int(lua_State* L) {
  sqlite3_context* c = CheckContext(L, 1)->context;
  sqlite3_result_int(c, CheckInt(L, 2));
  return 0;
}

int l_result_double(lua_State* L) {
  sqlite3_context* c = CheckContext(L, 1)->context;
  sqlite3_result_double(c, luaL_checknumber(L, 2));
  return 0;
}

int l_result_number(lua_State* L) {
  sqlite3_context* c = CheckContext(L, 1)->context;
  const lua_Number n = luaL_checknumber(L, 2);
  if (FitsInt(n))
    sqlite3_result_int(c, TruncInt(n));
  else
    sqlite3_result_double(c, n);
  return 0;
}

int ResultBytes(lua_State* L, int kind) {
  sqlite3_context* c = CheckContext(L, 1)->context;
  size_t length = 0;
  const char* bytes = luaL_checklstring(L, 2, &length);
  const int n = CheckedLength(L, 2, length);
  if (kind == 0)
    sqlite3_result_text(c, bytes, n, SQLITE_TRANSIENT);
  else if (kind == 1)
    sqlite3_result_blob(c, bytes, n, SQLITE_TRANSIENT);
  else
    sqlite3_result_error(c, bytes, n);
  return 0;
}

int l_result_text(lua_State* L) { return ResultBytes(L, 0); }
int l_result_blob(lua_State* L) { return ResultBytes(L, 1); }
int l_result_error(lua_State* L) { return ResultBytes(L, 2); }

int l_result_value(lua_State* L) {
  sqlite3_context* c = CheckContext(L, 1)->context;
  sqlite3_result_value(c, CheckValue(L, 2));
  return 0;
}

int l_aggregate_context(lua_State* L) {
  CallFrame* f = CheckContext(L, 1);
  // SQLite keeps aggregate memory only for aggregate steps and finals.
  if (!f->aggregate) luaL_argerror(L, 1, "not the context of an aggregate");
  lua_pushlightuserdata(L, sqlite3_aggregate_context(f->context, 1));
  return 1;
}

void PushValue(lua_State* L, sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
      lua_pushnumber(L, sqlite3_value_int(v));
      break;
    case SQLITE_FLOAT:
      lua_pushnumber(L, sqlite3_value_double(v));
      break;
    case SQLITE_TEXT: {
      const unsigned char* text = sqlite3_value_text(v);
      PushBytes(L, text, sqlite3_value_bytes(v));
      break;
    }
    case SQLITE_BLOB: {
      const void* blob = sqlite3_value_blob(v);
      PushBytes(L, blob, sqlite3_value_bytes(v));
      break;
    }
    default:
      lua_pushnil(L);
      break;
  }
}

int l_value(lua_State* L) {
  PushValue(L, CheckValue(L, 1));
  return 1;
}

int l_value_int(lua_State* L) {
  lua_pushnumber(L, sqlite3_value_int(CheckValue(L, 1)));
  return 1;
}

int l_value_double(lua_State* L) {
  lua_pushnumber(L, sqlite3_value_double(CheckValue(L, 1)));
  return 1;
}

int l_value_number(lua_State* L) {
  sqlite3_value* v = CheckValue(L, 1);
  if (sqlite3_value_type(v) == SQLITE_INTEGER)
    lua_pushnumber(L, sqlite3_value_int(v));
  else
    lua_pushnumber(L, sqlite3_value_double(v));
  return 1;
}

int l_value_text(lua_State* L) {
  sqlite3_value* v = CheckValue(L, 1);
  const unsigned char* text = sqlite3_value_text(v);
  PushBytes(L, text, sqlite3_value_bytes(v));
  return 1;
}

int l_value_blob(lua_State* L) {
  sqlite3_value* v = CheckValue(L, 1);
  const void* blob = sqlite3_value_blob(v);
  PushBytes(L, blob, sqlite3_value_bytes(v));
  return 1;
}

int l_value_type(lua_State* L) {
  lua_pushnumber(L, sqlite3_value_type(CheckValue(L, 1)));
  return 1;
}

// ---- others ----

int l_complete(lua_State* L) {
  lua_pushboolean(L, sqlite3_complete(luaL_checkstring(L, 1)) != 0);
  return 1;
}

int l_libversion(lua_State* L) {
  lua_pushstring(L, sqlite3_libversion());
  return 1;
}

// The functions that make handles (open, prepare) are registered apart, with their metatable.
const luaL_Reg kFunctions[] = {
    {"close", l_close},
    {"exec", l_exec},
    {"step", l_step},
    {"reset", l_reset},
    {"finalize", l_finalize},
    {"bind", l_bind},
    {"bind_null", l_bind_null},
    {"bind_int", l_bind_int},
    {"bind_double", l_bind_double},
    {"bind_number", l_bind_number},
    {"bind_text", l_bind_text},
    {"bind_blob", l_bind_blob},
    {"bind_parameter_count", l_bind_parameter_count},
    {"bind_parameter_name", l_bind_parameter_name},
    {"bind_parameter_name_x", l_bind_parameter_name_x},
    {"column", l_column},
    {"column_int", l_column_int},
    {"column_double", l_column_double},
    {"column_number", l_column_number},
    {"column_text", l_column_text},
    {"column_blob", l_column_blob},
    {"column_type", l_column_type},
    {"column_count", l_column_count},
    {"data_count", l_data_count},
    {"column_name", l_column_name},
    {"column_decltype", l_column_decltype},
    {"drow", l_drow},
    {"irow", l_irow},
    {"arow", l_arow},
    {"changes", l_changes},
    {"total_changes", l_total_changes},
    {"errcode", l_errcode},
    {"errmsg", l_errmsg},
    {"last_insert_rowid", l_last_insert_rowid},
    {"interrupt", l_interrupt},
    {"busy_timeout", l_busy_timeout},
    {"busy_handler", l_busy_handler},
    {"commit_hook", l_commit_hook},
    {"collation_needed", l_collation_needed},
    {"create_collation", l_create_collation},
    {"create_function", l_create_function},
    {"result", l_result},
    {"result_null", l_result_null},
    {"result_int", l_result_int},
    {"result_double", l_result_double},
    {"result_number", l_result_number},
    {"result_text", l_result_text},
    {"result_blob", l_result_blob},
    {"result_error", l_result_error},
    {"result_value", l_result_value},
    {"aggregate_context", l_aggregate_context},
    {"value", l_value},
    {"value_int", l_value_int},
    {"value_double", l_value_double},
    {"value_number", l_value_number},
    {"value_text", l_value_text},
    {"value_blob", l_value_blob},
    {"value_type", l_value_type},
    {"complete", l_complete},
    {"libversion", l_libversion},
    {nullptr, nullptr}};

struct Constant {
  const char* name;
  int value;
};

const Constant kConstants[] = {
    {"INTEGER", SQLITE_INTEGER},
    {"INT", SQLITE_INTEGER},
    {"FLOAT", SQLITE_FLOAT},
    {"DOUBLE", SQLITE_FLOAT},
    {"TEXT", SQLITE_TEXT},
    {"BLOB", SQLITE_BLOB},
    {"NULL", SQLITE_NULL},
    {"OK", SQLITE_OK},
    {"ERROR", SQLITE_ERROR},
    {"INTERNAL", SQLITE_INTERNAL},
    {"PERM", SQLITE_PERM},
    {"ABORT", SQLITE_ABORT},
    {"BUSY", SQLITE_BUSY},
    {"LOCKED", SQLITE_LOCKED},
    {"NOMEM", SQLITE_NOMEM},
    {"READONLY", SQLITE_READONLY},
    {"INTERRUPT", SQLITE_INTERRUPT},
    {"IOERR", SQLITE_IOERR},
    {"CORRUPT", SQLITE_CORRUPT},
    {"NOTFOUND", SQLITE_NOTFOUND},
    {"FULL", SQLITE_FULL},
    {"CANTOPEN", SQLITE_CANTOPEN},
    {"PROTOCOL", SQLITE_PROTOCOL},
    {"EMPTY", SQLITE_EMPTY},
    {"SCHEMA", SQLITE_SCHEMA},
    {"TOOBIG", SQLITE_TOOBIG},
    {"CONSTRAINT", SQLITE_CONSTRAINT},
    {"MISMATCH", SQLITE_MISMATCH},
    {"MISUSE", SQLITE_MISUSE},
    {"NOLFS", SQLITE_NOLFS},
    {"AUTH", SQLITE_AUTH},
    {"ROW", SQLITE_ROW},
    {"DONE", SQLITE_DONE},
    {"DENY", SQLITE_DENY},
    {"IGNORE", SQLITE_IGNORE},
    {"CREATE_INDEX", SQLITE_CREATE_INDEX},
    {"CREATE_TABLE", SQLITE_CREATE_TABLE},
    {"CREATE_TRIGGER", SQLITE_CREATE_TRIGGER},
    {"CREATE_VIEW", SQLITE_CREATE_VIEW},
    {"CREATE_TEMP_INDEX", SQLITE_CREATE_TEMP_INDEX},
    {"CREATE_TEMP_TABLE", SQLITE_CREATE_TEMP_TABLE},
    {"CREATE_TEMP_TRIGGER", SQLITE_CREATE_TEMP_TRIGGER},
    {"CREATE_TEMP_VIEW", SQLITE_CREATE_TEMP_VIEW},
    {"DROP_INDEX", SQLITE_DROP_INDEX},
    {"DROP_TABLE", SQLITE_DROP_TABLE},
    {"DROP_TRIGGER", SQLITE_DROP_TRIGGER},
    {"DROP_VIEW", SQLITE_DROP_VIEW},
    {"DROP_TEMP_INDEX", SQLITE_DROP_TEMP_INDEX},
    {"DROP_TEMP_TABLE", SQLITE_DROP_TEMP_TABLE},
    {"DROP_TEMP_TRIGGER", SQLITE_DROP_TEMP_TRIGGER},
    {"DROP_TEMP_VIEW", SQLITE_DROP_TEMP_VIEW},
    {"INSERT", SQLITE_INSERT},
    {"PRAGMA", SQLITE_PRAGMA},
    {"READ", SQLITE_READ},
    {"SELECT", SQLITE_SELECT},
    {"TRANSACTION", SQLITE_TRANSACTION},
    {"UPDATE", SQLITE_UPDATE},
    {"ATTACH", SQLITE_ATTACH},
    {"DETACH", SQLITE_DETACH},
};

// Sets the library table's field `name` to `make` with the metatable of its handles as its
// upvalue: the registry's table under `meta`, made when there is none (or a script put something
// else there), with `gc` as its finalizer. The function keeps that table, so later changes to
// the registry do not reach the handles it makes.
void RegisterMaker(lua_State* L, const char* name, lua_CFunction make, const char* meta,
                   lua_CFunction gc) {
  if (!luaL_newmetatable(L, meta) && !lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushstring(L, meta);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
  lua_pushliteral(L, "__gc");
  lua_pushcfunction(L, gc);
  lua_rawset(L, -3);
  lua_pushcclosure(L, make, 1);
  lua_setfield(L, -2, name);
}

}  // namespace

int luaopen_sqlite3(lua_State* L) {
  // The library's table made at its full size (the functions and the constants), where
  // registering would make it and let it grow: growing rehashes every name at each doubling.
  bool loaded = false;
  lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "sqlite3");
    loaded = lua_istable(L, -1);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  lua_getglobal(L, "sqlite3");
  if (!loaded && lua_isnil(L, -1)) {
    // kFunctions' end mark stands for one of the two makers
    lua_createtable(L, 0, static_cast<int>(std::size(kFunctions) + 1 + std::size(kConstants)));
    lua_setglobal(L, "sqlite3");
  }
  lua_pop(L, 1);
  luaL_register(L, "sqlite3", kFunctions);
  RegisterMaker(L, "open", l_open, kDbMeta, db_gc);
  RegisterMaker(L, "prepare", l_prepare, kStmtMeta, stmt_gc);
  for (const Constant& c : kConstants) {
    lua_pushnumber(L, c.value);
    lua_setfield(L, -2, c.name);
  }
  return 1;
}
