// Another product's SQLite store read into a private database in memory, and the bounds on what
// one statement on it may do.
//
// The store's owner can write it: a store whose table is an endless recursive view, or a file
// whose header states a billion pages, must cost a bounded time and memory, and its name may be
// swapped for a pipe between any two steps. So the file is read once, through one descriptor
// that never waits and never follows a link, and SQLite only ever sees the bytes in memory: no
// second open by name, no temporary database on disk. Every statement run through Step gets a
// budget of virtual-machine steps, and callers collect at most kMaxRows rows of one statement.
#pragma once

#include <cstddef>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace Pelux {

class CSQLiteStore {
 public:
  // Largest store file taken; its content is held in memory twice while it is loaded. Product
  // state, quarantine and threat-log stores hold a few MiB at most.
  static constexpr unsigned long long kMaxStoreSize = 64ull << 20;
  // Virtual-machine steps one statement may take: several times what a full scan of a store
  // of kMaxStoreSize takes, well under a second of work.
  static constexpr long long kMaxStatementSteps = 50ll * 1000 * 1000;
  // Rows a caller collects from one statement.
  static constexpr size_t kMaxRows = 100000;

  // Opens a new private database in memory into `*db`, bounded (Bound) and run defensively
  // (Harden). SQLite's code; `*db` may hold a connection also on failure: the caller closes it.
  static int OpenPrivate(sqlite3** db);
  // Reads the store file at `path` (UTF-8) through one descriptor (read-only, non-blocking, no
  // link in the last component, a regular file of at most kMaxStoreSize bytes) and makes its
  // content the "main" database of the private database `db`, read-only or as a writable copy
  // that may grow to kMaxStoreSize. 0 when the content reads as a database; otherwise SQLite's
  // code, with `fileError` the errno value of a file that could not be read (ENOENT, ENOTDIR,
  // EACCES, ELOOP for a link, EINVAL for anything but a regular file, EFBIG above the cap), or
  // 0 when the file was read and SQLite refused its content.
  static int Load(sqlite3* db, const std::string& path, bool readOnly, int& fileError);

  // Gives the connection the statement budget (a statement past it stops with SQLITE_INTERRUPT)
  // and keeps any one value it makes within kMaxStoreSize bytes.
  static void Bound(sqlite3* db);
  // The schema is not trusted to run functions with side effects, and no statement may corrupt
  // the database's structure on purpose. True when both settings took.
  static bool Harden(sqlite3* db);
  // sqlite3_step; a statement that is not running yet starts with a whole budget. The budget
  // belongs to the calling thread, which is the one running the statement.
  static int Step(sqlite3_stmt* statement);
  // A whole budget for whatever the calling thread runs next (sqlite3_exec and the like).
  static void NewBudget();
};

}  // namespace Pelux

using Pelux::CSQLiteStore;
