#pragma once

#include <sqlite3.h>

#include <condition_variable>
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
// arrive together share the cost of the sync. A job counts as done only after its commit.
class Store {
public:
  using Job = std::function<void(Sql&)>;

  Store(const std::filesystem::path& file, LogFn log);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Returns the job's sequence number; order of submission is the order of execution.
  std::uint64_t submit(Job job);
  // Blocks until the job with this number is committed; throws std::runtime_error when the
  // store failed before that.
  void waitCommitted(std::uint64_t seq);
  std::uint64_t lastSubmitted() const;
  // Runs on the reading connection, which sees only committed data.
  void read(const std::function<void(Sql&)>& fn);
  bool healthy() const;
  std::uint64_t commits() const;

private:
  void writerLoop();
  static sqlite3* open(const std::filesystem::path& file);

  LogFn log_;
  sqlite3* writerDb_ = nullptr;
  sqlite3* readerDb_ = nullptr;
  std::mutex readMutex_;
  std::unique_ptr<Sql> reader_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable committedCv_;
  std::deque<Job> queue_;
  std::uint64_t submitted_ = 0;
  std::uint64_t committed_ = 0;
  std::uint64_t commits_ = 0;
  bool stopping_ = false;
  std::string failure_;
  std::thread writer_;
};

} // namespace zv::server
