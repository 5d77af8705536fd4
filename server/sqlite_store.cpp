// The SQLite engine: the embedded default, one file in the data folder.
#include "server/engines.h"

#include <sqlite3.h>

#include <stdexcept>

namespace zv::server {

namespace {

// SQLITE_ROW and SQLITE_DONE are the normal results of a step, so they pass as well as SQLITE_OK.
// The message is the connection's latest error, so call this right after the call that gave rc.
void check(sqlite3* db, int rc, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) {
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
  }
}

class SqlitePrepared : public Sql::Prepared {
public:
  explicit SqlitePrepared(sqlite3_stmt* s) : s_(s) {}
  ~SqlitePrepared() override { sqlite3_finalize(s_); }
  SqlitePrepared(const SqlitePrepared&) = delete;
  SqlitePrepared& operator=(const SqlitePrepared&) = delete;

  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string may go away before
  // step(). Parameters count from 1.
  void bindText(int i, const std::string& text) override {
    check(db(),
          sqlite3_bind_text(s_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT),
          "bind");
  }
  void bindInteger(int i, std::int64_t value) override {
    check(db(), sqlite3_bind_int64(s_, i, value), "bind");
  }
  void bindNull(int i) override { check(db(), sqlite3_bind_null(s_, i), "bind"); }
  bool step() override {
    int rc = sqlite3_step(s_);
    check(db(), rc, "step");
    return rc == SQLITE_ROW;
  }
  // The text is fetched before its length because fetching may convert the value and change its
  // size. NULL also comes back as "", so use isNull() to tell the two apart.
  std::string text(int col) const override {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
    return p != nullptr ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s_, col)))
                        : std::string();
  }
  std::int64_t integer(int col) const override { return sqlite3_column_int64(s_, col); }
  bool isNull(int col) const override { return sqlite3_column_type(s_, col) == SQLITE_NULL; }
  // A reset alone keeps the old bindings, and a reused statement would then see the last caller's
  // values. The result of sqlite3_reset is ignored because it only repeats the error of the last
  // step.
  void reset() override {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }

private:
  sqlite3* db() const { return sqlite3_db_handle(s_); }
  sqlite3_stmt* s_;
};

class SqliteConnection : public Connection {
public:
  explicit SqliteConnection(sqlite3* db) : db_(db) {}
  ~SqliteConnection() override {
    // Statements must be finalized first: sqlite3_close refuses to close a connection that still
    // has some.
    clearCache();
    sqlite3_close(db_);
  }
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  void exec(const char* sql) override {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      std::string message = err != nullptr ? err : "unknown error";
      sqlite3_free(err);
      throw std::runtime_error("sqlite: " + message);
    }
  }
  int changes() const override { return sqlite3_changes(db_); }
  // Takes the write lock at once, so waiting for another writer happens here and not halfway
  // through, when a read would have to turn into a write.
  void begin() override { exec("BEGIN IMMEDIATE"); }
  void commit() override { exec("COMMIT"); }
  bool rollback() override {
    char* ignored = nullptr;
    // The result is ignored because SQLite may already have rolled back by itself after an error.
    // Autocommit being on is the proof that no transaction is left open.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, &ignored);
    sqlite3_free(ignored);
    return sqlite3_get_autocommit(db_) != 0;
  }
  const char* engine() const override { return "sqlite"; }

protected:
  std::unique_ptr<Prepared> prepare(const char* sql) override {
    sqlite3_stmt* stmt = nullptr;
    // The persistent flag tells SQLite that the statement will be kept for long, as Sql::query()
    // does in its cache.
    check(db_, sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr),
          "prepare");
    return std::make_unique<SqlitePrepared>(stmt);
  }

private:
  sqlite3* db_;
};

} // namespace

std::unique_ptr<Connection> connectSqlite(const std::filesystem::path& file, bool readOnly) {
  sqlite3* db = nullptr;
  const int flags = readOnly ? SQLITE_OPEN_READONLY
                             : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open can still hand back a handle, which holds the message and must be closed;
    // closing null does nothing.
    std::string message = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw std::runtime_error("cannot open database " + file.string() + ": " + message);
  }
  sqlite3_busy_timeout(db, 10000);
  auto connection = std::make_unique<SqliteConnection>(db);
  if (!readOnly) {
    // WAL with synchronous=FULL syncs the log on every commit, so a commit that returned is on
    // disk even if the machine loses power, not only if the process dies.
    connection->exec("PRAGMA journal_mode=WAL");
    connection->exec("PRAGMA synchronous=FULL");
  }
  return connection;
}

} // namespace zv::server
