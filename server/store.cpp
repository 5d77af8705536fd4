/*
 * Chooses the database engine, brings its schema up to date and runs submitted jobs on one writer
 * thread. submit() queues a job and returns its number; the thread takes the whole queue, runs it
 * in one transaction, then raises settled_ and wakes the callers in waitCommitted() and
 * waitSettled(). mutex_ guards the queue, the counters and the failures, while readMutex_ guards
 * the second connection, which read() uses. An error the thread cannot recover from sets broken_,
 * and from then on submit() throws.
 */
#include "server/store.h"

#include "server/engines.h"

#include <stdexcept>
#include <vector>

namespace zv::server {

namespace {

// Each step brings the schema from its index to the next version, one text per engine (DDL
// differs: PostgreSQL compares paths byte by byte only with the "C" collation, which the range
// reads on nodes rely on, and keeps times in BIGINT). Step 0 makes the first schema; its IF NOT
// EXISTS also takes in files made before the schema had a version.
struct Step {
  std::vector<const char*> sqlite;
  std::vector<const char*> postgres;
};

// migrate() indexes this list by schema version, so kSchemaVersion must not exceed its length, and
// a new step goes at the end. The texts of a step run in the order written, tables before their
// indexes.
const std::vector<Step>& steps() {
  static const std::vector<Step> all = {
      {{"CREATE TABLE IF NOT EXISTS nodes(inst INTEGER NOT NULL, path TEXT NOT NULL, value TEXT "
        "NOT NULL, PRIMARY KEY(inst, path)) WITHOUT ROWID",
        "CREATE TABLE IF NOT EXISTS accounts(uid TEXT PRIMARY KEY, provider TEXT NOT NULL, email "
        "TEXT NOT NULL, password_hash TEXT, display_name TEXT NOT NULL, photo_url TEXT NOT NULL, "
        "email_verified INTEGER NOT NULL, created INTEGER NOT NULL)",
        "CREATE UNIQUE INDEX IF NOT EXISTS accounts_login ON accounts(provider, email)",
        "CREATE TABLE IF NOT EXISTS refresh_tokens(hash TEXT PRIMARY KEY, uid TEXT NOT NULL, "
        "created INTEGER NOT NULL) WITHOUT ROWID",
        "CREATE TABLE IF NOT EXISTS oob_codes(hash TEXT PRIMARY KEY, uid TEXT NOT NULL, email "
        "TEXT NOT NULL, expires INTEGER NOT NULL) WITHOUT ROWID"},
       {"CREATE TABLE IF NOT EXISTS nodes(inst INTEGER NOT NULL, path TEXT COLLATE \"C\" NOT "
        "NULL, value TEXT NOT NULL, PRIMARY KEY(inst, path))",
        "CREATE TABLE IF NOT EXISTS accounts(uid TEXT PRIMARY KEY, provider TEXT NOT NULL, email "
        "TEXT NOT NULL, password_hash TEXT, display_name TEXT NOT NULL, photo_url TEXT NOT NULL, "
        "email_verified INTEGER NOT NULL, created BIGINT NOT NULL)",
        "CREATE UNIQUE INDEX IF NOT EXISTS accounts_login ON accounts(provider, email)",
        "CREATE TABLE IF NOT EXISTS refresh_tokens(hash TEXT PRIMARY KEY, uid TEXT NOT NULL, "
        "created BIGINT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS oob_codes(hash TEXT PRIMARY KEY, uid TEXT NOT NULL, email "
        "TEXT NOT NULL, expires BIGINT NOT NULL)"}},
      // Every write to the trees, in commit order, for the other server instances on the store
      // to follow; one SQLite file has only one server, which needs none.
      {{},
       {"CREATE TABLE IF NOT EXISTS changes(seq BIGSERIAL PRIMARY KEY, inst INTEGER NOT NULL, "
        "origin TEXT NOT NULL, sets TEXT NOT NULL, paths TEXT NOT NULL, at BIGINT NOT NULL)"}},
  };
  return all;
}

// Creates or migrates the schema in one transaction. On PostgreSQL a lock held to its end keeps
// two servers starting at once from migrating together.
void migrate(Connection& c, LogFn& log) {
  const bool postgres = std::string(c.engine()) == "postgresql";
  c.begin();
  try {
    if (postgres) {
      c.query("SELECT pg_advisory_xact_lock(?1)").bind(1, std::int64_t{0x7a76736368656d61}).run();
    }
    c.exec("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)");
    // Without a row the store counts as version 0 and runs the steps from the start. hasRow keeps
    // that case apart, since it needs an INSERT where a known version needs an UPDATE.
    int version = 0;
    bool hasRow = false;
    {
      auto q = c.query("SELECT version FROM schema_version");
      if (q.step()) {
        version = static_cast<int>(q.integer(0));
        hasRow = true;
      }
    }
    // This has to come before the steps: for a newer store the loop would do nothing, and the
    // UPDATE below would then lower the recorded version.
    if (version > kSchemaVersion) {
      throw std::runtime_error("the store is at schema version " + std::to_string(version) +
                               ", newer than this zolvane-server knows (" +
                               std::to_string(kSchemaVersion) +
                               "): run the zolvane-server that wrote it, or a newer one");
    }
    // A store at version 1 skips step 0 and goes on with steps()[1], which has no statements for
    // SQLite.
    for (int v = version; v < kSchemaVersion; ++v) {
      const Step& step = steps()[static_cast<std::size_t>(v)];
      for (const char* sql : postgres ? step.postgres : step.sqlite) {
        c.exec(sql);
      }
    }
    if (!hasRow) {
      c.query("INSERT INTO schema_version(version) VALUES(?1)")
          .bind(1, std::int64_t{kSchemaVersion})
          .run();
    } else if (version != kSchemaVersion) {
      c.query("UPDATE schema_version SET version = ?1").bind(1, std::int64_t{kSchemaVersion}).run();
    }
    c.commit();
    // Logged only once the commit has succeeded, and not for a store that had no version yet.
    if (hasRow && version != kSchemaVersion) {
      log("store schema migrated from version " + std::to_string(version) + " to " +
          std::to_string(kSchemaVersion));
    }
  } catch (...) {
    c.rollback();
    throw;
  }
}

} // namespace

// Prepares a text on first use and reuses the statement later. Two calls with the same text share
// one prepared statement, so finish with the first before asking again. If prepare() throws,
// nothing is cached.
Sql::Stmt Sql::query(const char* sql) {
  auto it = cache_.find(sql);
  if (it == cache_.end()) {
    it = cache_.emplace(sql, prepare(sql)).first;
  }
  return Stmt(*it->second);
}

StoreLocation StoreLocation::of(const std::filesystem::path& dataDir, const std::string& url) {
  if (url.empty()) {
    return {dataDir / "zolvane.db", {}};
  }
  // Only these two prefixes are accepted. The refused text goes through maskedUrl() because it may
  // be a mistyped URL with a password in it.
  if (url.rfind("postgresql://", 0) != 0 && url.rfind("postgres://", 0) != 0) {
    throw std::runtime_error("the store must be a postgresql:// URL (or none, for SQLite in the "
                             "data folder), not \"" +
                             maskedUrl(url) + "\"");
  }
  return {{}, url};
}

std::string StoreLocation::shown() const {
  return postgres() ? maskedUrl(url) : sqliteFile.string();
}

std::string maskedUrl(const std::string& url) {
  std::string out = url;
  const auto scheme = out.find("://");
  if (scheme != std::string::npos) {
    const std::size_t start = scheme + 3;
    const std::size_t end = std::min(out.find_first_of("/?#", start), out.size());
    const std::size_t at = out.rfind('@', end - 1);
    // The @ must lie within the host part, and the colon before it. A colon after the @ introduces
    // a port and is left alone.
    if (at != std::string::npos && at >= start) {
      const std::size_t colon = out.find(':', start);
      if (colon != std::string::npos && colon < at) {
        out.replace(colon + 1, at - colon - 1, "****");
      }
    }
  }
  // A password given as a parameter: ?password=… or &password=…
  for (std::size_t from = 0;;) {
    const std::size_t key = out.find("password=", from);
    if (key == std::string::npos) {
      break;
    }
    const std::size_t value = key + 9;
    if (key > 0 && (out[key - 1] == '?' || out[key - 1] == '&')) {
      const std::size_t end = std::min(out.find('&', value), out.size());
      out.replace(value, end - value, "****");
    }
    // Going on from the value, not from the key, moves past this match, so the loop ends.
    from = value;
  }
  return out;
}

std::unique_ptr<Connection> connect(const StoreLocation& where) {
  return where.postgres() ? connectPostgres(where.url) : connectSqlite(where.sqliteFile, false);
}

// Returns false without calling fn when the SQLite file does not exist, and opens an existing one
// read-only, so looking at a store does not create it. No migration runs here: fn may meet an
// older schema. What fn throws reaches the caller.
bool readStored(const StoreLocation& where, const std::function<void(Sql&)>& fn) {
  if (!where.postgres() && !std::filesystem::exists(where.sqliteFile)) {
    return false;
  }
  auto c = where.postgres() ? connectPostgres(where.url) : connectSqlite(where.sqliteFile, true);
  fn(*c);
  return true;
}

// The order matters: the schema is in place before the reader opens, and the thread starts last
// because it uses writer_ from then on.
Store::Store(const StoreLocation& where, LogFn log) : log_(std::move(log)) {
  writer_ = connect(where);
  migrate(*writer_, log_);
  reader_ = connect(where);
  writerThread_ = std::thread([this] { writerLoop(); });
}

Store::~Store() {
  {
    // The flag is set under the lock so that the writer cannot miss it between checking its
    // condition and going to sleep. Jobs already queued are still run before the join returns.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  writerThread_.join();
}
// Returns before the job has run. Queueing and numbering share one lock, so numbers follow queue
// order, which writerLoop() needs to work out the number of each job. A job may run twice, in its
// batch and then alone, so its effects outside the database must bear repeating.
std::uint64_t Store::submit(Job job, OnFailure onFailure) {
  std::lock_guard lock(mutex_);
  if (!broken_.empty()) {
    throw std::runtime_error("database unavailable: " + broken_);
  }
  queue_.push_back({std::move(job), std::move(onFailure)});
  wake_.notify_one();
  return ++submitted_;
}

// Blocks until the job's batch is settled, then throws if that job failed. Do not call it from a
// job or an onFailure: they run on the thread that would have to raise settled_.
void Store::waitCommitted(std::uint64_t seq) {
  std::unique_lock lock(mutex_);
  committedCv_.wait(lock, [&] { return settled_ >= seq || !broken_.empty(); });
  // A number settled before the store broke still counts as settled; only later ones throw here.
  if (settled_ < seq) {
    throw std::runtime_error("database unavailable: " + broken_);
  }
  if (auto it = failed_.find(seq); it != failed_.end()) {
    const Failure failure = it->second;
    // The failure is handed out once, so a second wait on the same number returns normally.
    failed_.erase(it);
    if (failure.conflict) {
      throw StoreConflict(failure.why);
    }
    throw std::runtime_error("the write was not saved: " + failure.why);
  }
}

// Unlike waitCommitted(), returns normally for a job that failed and leaves its failure in place
// for waitCommitted() to report.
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

// Counts transactions, not jobs: three jobs saved in one batch add one.
std::uint64_t Store::commits() const {
  std::lock_guard lock(mutex_);
  return commits_;
}

// One caller at a time has the reader connection. It sees committed data only, so wait for a
// submitted write before reading it back here.
void Store::read(const std::function<void(Sql&)>& fn) {
  std::lock_guard lock(readMutex_);
  fn(*reader_);
}

// Runs count jobs from first on in one transaction, and returns nothing on success or the reason
// once all of them are rolled back. A failed rollback throws instead, because the connection's
// state is then unknown; writerLoop() treats that as broken.
std::optional<Store::Failure> Store::runTransaction(std::deque<Queued>& jobs, std::size_t first,
                                                    std::size_t count) {
  Failure failure;
  try {
    writer_->begin();
    for (std::size_t i = first; i < first + count; ++i) {
      jobs[i].job(*writer_);
    }
    writer_->commit();
    return std::nullopt;
  } catch (const StoreConflict& e) {
    failure = {e.what(), true};
  } catch (const std::exception& e) {
    failure = {e.what(), false};
  }
  if (!writer_->rollback()) {
    throw std::runtime_error(failure.why + ", and the rollback failed");
  }
  return failure;
}

void Store::writerLoop() {
  Connection& sql = *writer_;
  while (true) {
    std::deque<Queued> batch;
    std::uint64_t last = 0;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      // The queue can be empty here only when stopping, so the thread ends after the pending work
      // is done.
      if (queue_.empty()) {
        return;
      }
      batch.swap(queue_);
      last = submitted_;
      // Jobs queued while the failing batch ran are dropped without running and without onFailure;
      // their waiters throw because broken_ is set.
      if (!broken_.empty()) {
        continue;
      }
    }
    // The batch is the whole queue, so its numbers are consecutive and end at last: with last = 7
    // and three jobs, they are 5, 6 and 7.
    const std::uint64_t firstSeq = last - batch.size() + 1;
    std::map<std::uint64_t, Failure> failed;
    std::uint64_t commits = 0;
    std::string broken;
    try {
      auto error = runTransaction(batch, 0, batch.size());
      if (!error) {
        ++commits;
      } else if (batch.size() == 1) {
        failed[firstSeq] = *error;
      } else {
        // One job may have spoilt the batch for all: each runs again alone.
        for (std::size_t i = 0; i < batch.size(); ++i) {
          if (auto alone = runTransaction(batch, i, 1)) {
            failed[firstSeq + i] = *alone;
          } else {
            ++commits;
          }
        }
      }
      for (const auto& [seq, failure] : failed) {
        // A conflict is judged again by its caller, not lost.
        if (!failure.conflict) {
          log_("a write was not saved and is undone: " + failure.why);
        }
        // Runs on this thread with no transaction open and without mutex_, after the retries and
        // before settled_ is raised, so a waiter wakes only when the undoing is finished.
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
        // The size is taken before merge(), which moves the entries out of failed. Conflicts are
        // counted too.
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
