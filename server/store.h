#pragma once

#include <sqlite3.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace zv::server {

using LogFn = std::function<void(const std::string&)>;

// A prepared-statement helper over one connection. Statements are cached by their text, so jobs
// can name their SQL inline; parameters are always bound, never spliced into the text.
class Sql {
public:
  explicit Sql(sqlite3* db) : db_(db) {}
  ~Sql();
  Sql(const Sql&) = delete;
  Sql& operator=(const Sql&) = delete;

  class Stmt {
  public:
    explicit Stmt(sqlite3_stmt* s) : s_(s) {}
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    Stmt& bind(int i, const std::string& text);
    Stmt& bind(int i, std::int64_t value);
    Stmt& bindNull(int i);
    // True while there is a row.
    bool step();
    void run() {
      while (step()) {
      }
    }
    std::string text(int col) const;
    std::int64_t integer(int col) const;
    bool isNull(int col) const;

  private:
    sqlite3_stmt* s_;
  };

  Stmt query(const char* sql);
  void exec(const char* sql);
  int changes() const { return sqlite3_changes(db_); }
  sqlite3* handle() const { return db_; }

private:
  sqlite3* db_;
  std::map<const char*, sqlite3_stmt*> cache_;
};

// The SQLite file with one writer thread. Writes are jobs run in submission order; the writer
// takes every job that is waiting, runs them in one transaction and commits once, so writes that
// arrive together share the cost of the sync. A job counts as done only after its commit. When
// that transaction fails, each of its jobs is run again alone, so only the jobs that fail by
// themselves are lost; the store goes on taking writes.
class Store {
public:
  using Job = std::function<void(Sql&)>;
  // Runs on the writer thread once the job failed alone and was rolled back, before anyone
  // waiting for it hears; the connection then sees what the file holds.
  using OnFailure = std::function<void(Sql&)>;

  Store(const std::filesystem::path& file, LogFn log);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Returns the job's sequence number; order of submission is the order of execution.
  std::uint64_t submit(Job job, OnFailure onFailure = {});
  // Blocks until the job with this number is settled; throws std::runtime_error when it failed
  // or the store stopped before that. Only the job's submitter calls it: it takes the failure.
  void waitCommitted(std::uint64_t seq);
  // Blocks until every job up to seq is settled, whether committed or failed.
  void waitSettled(std::uint64_t seq);
  std::uint64_t lastSubmitted() const;
  // Every job up to this number is settled.
  std::uint64_t lastSettled() const;
  // How many jobs have failed so far; it rises only after their OnFailure ran.
  std::uint64_t failures() const;
  // Runs on the reading connection, which sees only committed data.
  void read(const std::function<void(Sql&)>& fn);
  // False once the connection is in a state no write can be trusted to (a failed rollback).
  bool healthy() const;
  std::uint64_t commits() const;

private:
  struct Queued {
    Job job;
    OnFailure onFailure;
  };
  void writerLoop();
  // Runs jobs in one transaction; the error, empty when committed.
  std::string runTransaction(Sql& sql, std::deque<Queued>& jobs, std::size_t first,
                             std::size_t count);
  static sqlite3* open(const std::filesystem::path& file);

  LogFn log_;
  sqlite3* writerDb_ = nullptr;
  sqlite3* readerDb_ = nullptr;
  std::mutex readMutex_;
  std::unique_ptr<Sql> reader_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable committedCv_;
  std::deque<Queued> queue_;
  std::uint64_t submitted_ = 0;
  std::uint64_t settled_ = 0;
  std::uint64_t commits_ = 0;
  // Failed jobs nobody has waited for yet, with why; each waiter takes its own out.
  std::map<std::uint64_t, std::string> failed_;
  std::uint64_t failures_ = 0;
  bool stopping_ = false;
  std::string broken_; // why the store stopped taking writes, empty while it takes them
  std::thread writer_;
};

} // namespace zv::server
