#include "server/store.h"

#include <stdexcept>

namespace zv::server {

namespace {

void check(sqlite3* db, int rc, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) {
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
  }
}

} // namespace

Sql::~Sql() {
  for (auto& [text, stmt] : cache_) {
    (void)text;
    sqlite3_finalize(stmt);
  }
}

Sql::Stmt::~Stmt() {
  sqlite3_reset(s_);
  sqlite3_clear_bindings(s_);
}

Sql::Stmt& Sql::Stmt::bind(int i, const std::string& text) {
  check(sqlite3_db_handle(s_),
        sqlite3_bind_text(s_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT),
        "bind");
  return *this;
}

Sql::Stmt& Sql::Stmt::bind(int i, std::int64_t value) {
  check(sqlite3_db_handle(s_), sqlite3_bind_int64(s_, i, value), "bind");
  return *this;
}

Sql::Stmt& Sql::Stmt::bindNull(int i) {
  check(sqlite3_db_handle(s_), sqlite3_bind_null(s_, i), "bind");
  return *this;
}

bool Sql::Stmt::step() {
  int rc = sqlite3_step(s_);
  check(sqlite3_db_handle(s_), rc, "step");
  return rc == SQLITE_ROW;
}

std::string Sql::Stmt::text(int col) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
  return p != nullptr ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s_, col)))
                      : std::string();
}

std::int64_t Sql::Stmt::integer(int col) const {
  return sqlite3_column_int64(s_, col);
}

bool Sql::Stmt::isNull(int col) const {
  return sqlite3_column_type(s_, col) == SQLITE_NULL;
}

Sql::Stmt Sql::query(const char* sql) {
  auto it = cache_.find(sql);
  if (it == cache_.end()) {
    sqlite3_stmt* stmt = nullptr;
    check(db_, sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr),
          "prepare");
    it = cache_.emplace(sql, stmt).first;
  }
  return Stmt(it->second);
}

void Sql::exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string message = err != nullptr ? err : "unknown error";
    sqlite3_free(err);
    throw std::runtime_error("sqlite: " + message);
  }
}

sqlite3* Store::open(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(
      file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw std::runtime_error("cannot open database " + file.string() + ": " + message);
  }
  sqlite3_busy_timeout(db, 10000);
  return db;
}

Store::Store(const std::filesystem::path& file, LogFn log) : log_(std::move(log)) {
  writerDb_ = open(file);
  try {
    Sql setup(writerDb_);
    // WAL with synchronous=FULL syncs the log on every commit, so a commit that returned is on
    // disk even if the machine loses power, not only if the process dies.
    setup.exec("PRAGMA journal_mode=WAL");
    setup.exec("PRAGMA synchronous=FULL");
    setup.exec("CREATE TABLE IF NOT EXISTS nodes(inst INTEGER NOT NULL, path TEXT NOT NULL, "
               "value TEXT NOT NULL, PRIMARY KEY(inst, path)) WITHOUT ROWID");
    setup.exec("CREATE TABLE IF NOT EXISTS accounts(uid TEXT PRIMARY KEY, provider TEXT NOT NULL, "
               "email TEXT NOT NULL, password_hash TEXT, display_name TEXT NOT NULL, "
               "photo_url TEXT NOT NULL, email_verified INTEGER NOT NULL, created INTEGER NOT "
               "NULL)");
    setup.exec("CREATE UNIQUE INDEX IF NOT EXISTS accounts_login ON accounts(provider, email)");
    setup.exec("CREATE TABLE IF NOT EXISTS refresh_tokens(hash TEXT PRIMARY KEY, uid TEXT NOT "
               "NULL, created INTEGER NOT NULL) WITHOUT ROWID");
    setup.exec("CREATE TABLE IF NOT EXISTS oob_codes(hash TEXT PRIMARY KEY, uid TEXT NOT NULL, "
               "email TEXT NOT NULL, expires INTEGER NOT NULL) WITHOUT ROWID");
    readerDb_ = open(file);
    reader_ = std::make_unique<Sql>(readerDb_);
  } catch (...) {
    sqlite3_close(writerDb_);
    sqlite3_close(readerDb_);
    throw;
  }
  writer_ = std::thread([this] { writerLoop(); });
}

Store::~Store() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  writer_.join();
  reader_.reset();
  sqlite3_close(readerDb_);
  sqlite3_close(writerDb_);
}

std::uint64_t Store::submit(Job job, OnFailure onFailure) {
  std::lock_guard lock(mutex_);
  if (!broken_.empty()) {
    throw std::runtime_error("database unavailable: " + broken_);
  }
  queue_.push_back({std::move(job), std::move(onFailure)});
  wake_.notify_one();
  return ++submitted_;
}

void Store::waitCommitted(std::uint64_t seq) {
  std::unique_lock lock(mutex_);
  committedCv_.wait(lock, [&] { return settled_ >= seq || !broken_.empty(); });
  if (settled_ < seq) {
    throw std::runtime_error("database unavailable: " + broken_);
  }
  if (auto it = failed_.find(seq); it != failed_.end()) {
    const std::string why = it->second;
    failed_.erase(it);
    throw std::runtime_error("the write was not saved: " + why);
  }
}

void Store::waitSettled(std::uint64_t seq) {
  std::unique_lock lock(mutex_);
  committedCv_.wait(lock, [&] { return settled_ >= seq || !broken_.empty(); });
  if (settled_ < seq) {
    throw std::runtime_error("database unavailable: " + broken_);
  }
}

std::uint64_t Store::lastSubmitted() const {
  std::lock_guard lock(mutex_);
  return submitted_;
}

std::uint64_t Store::lastSettled() const {
  std::lock_guard lock(mutex_);
  return settled_;
}

std::uint64_t Store::failures() const {
  std::lock_guard lock(mutex_);
  return failures_;
}

bool Store::healthy() const {
  std::lock_guard lock(mutex_);
  return broken_.empty();
}

std::uint64_t Store::commits() const {
  std::lock_guard lock(mutex_);
  return commits_;
}

void Store::read(const std::function<void(Sql&)>& fn) {
  std::lock_guard lock(readMutex_);
  fn(*reader_);
}

std::string Store::runTransaction(Sql& sql, std::deque<Queued>& jobs, std::size_t first,
                                  std::size_t count) {
  try {
    sql.exec("BEGIN IMMEDIATE");
    for (std::size_t i = first; i < first + count; ++i) {
      jobs[i].job(sql);
    }
    sql.exec("COMMIT");
    return {};
  } catch (const std::exception& e) {
    char* ignored = nullptr;
    sqlite3_exec(writerDb_, "ROLLBACK", nullptr, nullptr, &ignored);
    sqlite3_free(ignored);
    if (sqlite3_get_autocommit(writerDb_) == 0) {
      throw std::runtime_error(std::string(e.what()) + ", and the rollback failed");
    }
    return e.what();
  }
}

void Store::writerLoop() {
  Sql sql(writerDb_);
  while (true) {
    std::deque<Queued> batch;
    std::uint64_t last = 0;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) {
        return;
      }
      batch.swap(queue_);
      last = submitted_;
      if (!broken_.empty()) {
        continue;
      }
    }
    const std::uint64_t firstSeq = last - batch.size() + 1;
    std::map<std::uint64_t, std::string> failed;
    std::uint64_t commits = 0;
    std::string broken;
    try {
      std::string error = runTransaction(sql, batch, 0, batch.size());
      if (error.empty()) {
        ++commits;
      } else if (batch.size() == 1) {
        failed[firstSeq] = error;
      } else {
        // One job may have spoilt the batch for all: each runs again alone.
        for (std::size_t i = 0; i < batch.size(); ++i) {
          if (std::string alone = runTransaction(sql, batch, i, 1); !alone.empty()) {
            failed[firstSeq + i] = alone;
          } else {
            ++commits;
          }
        }
      }
      for (const auto& [seq, why] : failed) {
        log_("a write was not saved and is undone: " + why);
        if (auto& onFailure = batch[seq - firstSeq].onFailure) {
          onFailure(sql);
        }
      }
    } catch (const std::exception& e) {
      broken = e.what();
    }
    {
      std::lock_guard lock(mutex_);
      if (broken.empty()) {
        settled_ = last;
        commits_ += commits;
        failures_ += failed.size();
        failed_.merge(failed);
      } else {
        // The in-memory trees may now be ahead of the file: refuse everything from here on
        // rather than acknowledge writes that a restart would lose.
        broken_ = broken;
      }
    }
    if (!broken.empty()) {
      log_("database commit failed, no further writes accepted: " + broken);
    }
    committedCv_.notify_all();
  }
}

} // namespace zv::server
