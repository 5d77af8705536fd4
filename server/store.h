#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace zv::server {

using LogFn = std::function<void(const std::string&)>;

// One connection to the store's engine. Statements are cached by their text, so jobs can name
// their SQL inline; parameters are always bound, never spliced into the text. Statement texts
// are written once for both engines with ?N placeholders.
class Sql {
public:
  // An engine's prepared statement; a Stmt drives it and resets it when done.
  class Prepared {
  public:
    virtual ~Prepared() = default;
    virtual void bindText(int i, const std::string& text) = 0;
    virtual void bindInteger(int i, std::int64_t value) = 0;
    virtual void bindNull(int i) = 0;
    virtual bool step() = 0;
    virtual std::string text(int col) const = 0;
    virtual std::int64_t integer(int col) const = 0;
    virtual bool isNull(int col) const = 0;
    virtual void reset() = 0;
  };

  class Stmt {
  public:
    explicit Stmt(Prepared& p) : p_(&p) {}
    ~Stmt() { p_->reset(); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    Stmt& bind(int i, const std::string& text) {
      p_->bindText(i, text);
      return *this;
    }
    Stmt& bind(int i, std::int64_t value) {
      p_->bindInteger(i, value);
      return *this;
    }
    Stmt& bindNull(int i) {
      p_->bindNull(i);
      return *this;
    }
    // True while there is a row.
    bool step() { return p_->step(); }
    void run() {
      while (step()) {
      }
    }
    std::string text(int col) const { return p_->text(col); }
    std::int64_t integer(int col) const { return p_->integer(col); }
    bool isNull(int col) const { return p_->isNull(col); }

  private:
    Prepared* p_;
  };

  virtual ~Sql() = default;
  Stmt query(const char* sql);
  virtual void exec(const char* sql) = 0;
  // Rows the last statement changed.
  virtual int changes() const = 0;

protected:
  virtual std::unique_ptr<Prepared> prepare(const char* sql) = 0;
  // Engines drop their statements before they close the connection.
  void clearCache() { cache_.clear(); }

private:
  std::map<const char*, std::unique_ptr<Prepared>> cache_;
};

// A connection the store's writer runs transactions on.
class Connection : public Sql {
public:
  // Starts a transaction that holds the write lock from its start.
  virtual void begin() = 0;
  virtual void commit() = 0;
  // False when the connection is still inside a transaction afterwards.
  virtual bool rollback() = 0;
  // "sqlite" or "postgresql": picks the engine's DDL.
  virtual const char* engine() const = 0;
};

// Where the data lives: a PostgreSQL URL, or else the SQLite file.
struct StoreLocation {
  std::filesystem::path sqliteFile;
  std::string url; // postgresql://… ; empty for SQLite
  // The URL given, or the SQLite file of the data folder when it is empty.
  static StoreLocation of(const std::filesystem::path& dataDir, const std::string& url);
  bool postgres() const { return !url.empty(); }
  // For logs and `config`: the URL with its password masked, or the file.
  std::string shown() const;
};

// A URL with the password it may hold replaced by "****", in the user-info part and as a
// password= parameter.
std::string maskedUrl(const std::string& url);

// Opens a connection to the location; throws std::runtime_error with a clear message.
std::unique_ptr<Connection> connect(const StoreLocation& where);

// The schema version this server writes; a store at a later one is refused. Version 2 added the
// change table that server instances sharing a PostgreSQL store follow one another by.
inline constexpr int kSchemaVersion = 2;

// A job refused because another server instance committed to what it was judged on: the caller
// catches up and judges it again.
struct StoreConflict : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Runs fn on a fresh connection to committed data when the store exists; false when it does
// not (a data folder whose SQLite file was never made).
bool readStored(const StoreLocation& where, const std::function<void(Sql&)>& fn);

// The store with one writer thread. Writes are jobs run in submission order; the writer takes
// every job that is waiting, runs them in one transaction and commits once, so writes that
// arrive together share the cost of the sync. A job counts as done only after its commit. When
// that transaction fails, each of its jobs is run again alone, so only the jobs that fail by
// themselves are lost; the store goes on taking writes.
class Store {
public:
  using Job = std::function<void(Sql&)>;
  // Runs on the writer thread once the job failed alone and was rolled back, before anyone
  // waiting for it hears; the connection then sees what the store holds.
  using OnFailure = std::function<void(Sql&)>;

  // Creates the schema on an empty store and brings an older one up to kSchemaVersion.
  Store(const StoreLocation& where, LogFn log);
  Store(const std::filesystem::path& sqliteFile, LogFn log)
      : Store(StoreLocation{sqliteFile, {}}, std::move(log)) {}
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Returns the job's sequence number; order of submission is the order of execution.
  std::uint64_t submit(Job job, OnFailure onFailure = {});
  // Blocks until the job with this number is settled; throws std::runtime_error when it failed
  // (StoreConflict when it failed by one) or the store stopped before that. Only the job's
  // submitter calls it: it takes the failure.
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
  struct Failure {
    std::string why;
    bool conflict = false;
  };
  // Runs jobs in one transaction; the failure, none when committed.
  std::optional<Failure> runTransaction(std::deque<Queued>& jobs, std::size_t first,
                                        std::size_t count);

  LogFn log_;
  std::unique_ptr<Connection> writer_;
  std::mutex readMutex_;
  std::unique_ptr<Connection> reader_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable committedCv_;
  std::deque<Queued> queue_;
  std::uint64_t submitted_ = 0;
  std::uint64_t settled_ = 0;
  std::uint64_t commits_ = 0;
  // Failed jobs nobody has waited for yet, with why; each waiter takes its own out.
  std::map<std::uint64_t, Failure> failed_;
  std::uint64_t failures_ = 0;
  bool stopping_ = false;
  std::string broken_; // why the store stopped taking writes, empty while it takes them
  std::thread writerThread_;
};

} // namespace zv::server
