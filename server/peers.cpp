/*
 * Keeps the instances of this process in step with other processes on the same PostgreSQL store. A
 * follower thread waits for a notice or a timeout, then catchUp() reads the rows of the changes
 * table past last_ and hands each to the instance with its id. Other threads may call catchUp()
 * too, so catchUpMutex_ guards reader_ and last_. Jobs run through alone(), which takes an
 * advisory lock on a second connection and catches up before the job starts.
 */
#include "server/peers.h"

#include "server/accounts.h"

#include <chrono>

namespace zv::server {

namespace {

// Changes older than this leave the change table: a follower is never that far behind, and a
// server starting loads the trees themselves.
constexpr std::chrono::hours kChangesKept{1};
constexpr std::chrono::milliseconds kPollEvery{200};
constexpr std::size_t kRowsPerRead = 500;

// A job's lock key: the same text gives the same key in every process.
std::int64_t keyOf(const std::string& job) {
  // FNV-1a over the bytes, with no per-process seed as std::hash might have. The result is cast to
  // signed because PostgreSQL's advisory locks take a bigint key.
  std::uint64_t h = 0xcbf29ce484222325;
  for (const unsigned char c : job) {
    h = (h ^ c) * 0x100000001b3;
  }
  return static_cast<std::int64_t>(h);
}

std::int64_t unixSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

} // namespace

SharedStore::SharedStore(std::string url, std::vector<Instance*> instances, std::uint64_t mark,
                         LogFn log)
    : url_(std::move(url)), origin_(randomToken(12)), instances_(std::move(instances)),
      log_(std::move(log)), last_(mark) {
  // The instances are shared before the thread starts, so the follower applies no change to one
  // that has not been told its mark.
  for (Instance* inst : instances_) {
    inst->share(*this, mark);
  }
  follower_ = std::thread([this] { follow(); });
}

SharedStore::~SharedStore() {
  {
    std::lock_guard lock(stopMutex_);
    stopping_ = true;
  }
  // The thread uses nearly every member, so it must end before they go. It sees stopping_ at the
  // top of its next round, after its current wait and read.
  follower_.join();
}

void SharedStore::catchUp() {
  struct Row {
    std::uint64_t seq;
    std::int64_t inst;
    bool mine;
    std::string sets;
  };
  std::lock_guard lock(catchUpMutex_);
  try {
    if (!reader_) {
      reader_ = connectPostgres(url_);
    }
    std::vector<Row> rows;
    do {
      rows.clear();
      {
        auto q = reader_->query(
            "SELECT seq, inst, origin, sets FROM changes WHERE seq > ?1 ORDER BY seq LIMIT ?2");
        q.bind(1, static_cast<std::int64_t>(last_)).bind(2, std::int64_t{kRowsPerRead});
        while (q.step()) {
          // Rows of this process are recognised by origin_ and their sets left unread; the
          // instance still gets applyChange() with an empty list, and so the row's number.
          const bool mine = q.text(2) == origin_;
          rows.push_back({static_cast<std::uint64_t>(q.integer(0)), q.integer(1), mine,
                          mine ? std::string() : q.text(3)});
        }
      }
      for (const Row& row : rows) {
        std::vector<std::pair<tree::Path, tree::Json>> sets;
        if (!row.mine) {
          for (const auto& set : tree::Json::parse(row.sets)) {
            sets.emplace_back(tree::parsePath(set[0].get<std::string>()), set[1]);
          }
        }
        for (Instance* inst : instances_) {
          if (inst->id() == row.inst) {
            inst->applyChange(sets, row.seq);
          }
        }
        // Moved on after each row, so when a later one throws, the next call resumes at the row
        // that failed.
        last_ = row.seq;
      }
    } while (rows.size() == kRowsPerRead);
  } catch (...) {
    reader_.reset();
    throw;
  }
}

void SharedStore::prune() {
  std::lock_guard lock(catchUpMutex_);
  // Without a connection the pruning is left to a later round; catchUp() is what opens it.
  if (reader_) {
    reader_->query("DELETE FROM changes WHERE at < ?1")
        .bind(1, unixSeconds() - std::chrono::seconds(kChangesKept).count())
        .run();
  }
}

void SharedStore::alone(const std::string& job, const std::function<void()>& fn) {
  std::lock_guard lock(jobsMutex_);
  const std::int64_t key = keyOf("zolvane job " + job);
  try {
    if (!jobs_) {
      jobs_ = connectPostgres(url_);
    }
    jobs_->query("SELECT pg_advisory_lock(?1)").bind(1, key).run();
  } catch (...) {
    jobs_.reset();
    throw;
  }
  // Releases the lock on every way out, also when catchUp() or the job throws.
  struct Unlock {
    std::unique_ptr<Connection>& c;
    std::int64_t key;
    ~Unlock() {
      try {
        c->query("SELECT pg_advisory_unlock(?1)").bind(1, key).run();
      } catch (const std::exception&) {
        // A closed connection lets go of its locks.
        c.reset();
      }
    }
  } unlock{jobs_, key};
  // What the last instance to run the job committed is seen before it is judged.
  catchUp();
  fn();
}

void SharedStore::follow() {
  std::unique_ptr<Listener> listener;
  bool failing = false;
  auto pruned = std::chrono::steady_clock::now();
  while (true) {
    {
      std::lock_guard lock(stopMutex_);
      if (stopping_) {
        return;
      }
    }
    try {
      if (!listener) {
        listener = listenPostgres(url_, "zv_changes");
      }
      // On failure the loop sleeps for the same interval and still catches up, so changes arrive
      // by polling until a new listener can be opened.
      listener->wait(kPollEvery);
    } catch (const std::exception& e) {
      listener.reset();
      if (!failing) {
        log_(std::string("cannot hear the other server instances' changes, reading them every "
                         "200 ms: ") +
             e.what());
      }
      failing = true;
      std::this_thread::sleep_for(kPollEvery);
    }
    try {
      catchUp();
      if (std::chrono::steady_clock::now() - pruned > std::chrono::minutes(1)) {
        pruned = std::chrono::steady_clock::now();
        prune();
      }
    } catch (const std::exception& e) {
      if (!failing) {
        log_(std::string("cannot read the other server instances' changes: ") + e.what());
      }
      failing = true;
      continue;
    }
    // Cleared only when listening and reading both worked in one round, so a lasting outage is
    // logged once and not five times a second.
    if (listener) {
      failing = false;
    }
  }
}

std::unique_ptr<SharedStore> loadShared(Store& store, const StoreLocation& where,
                                        const std::vector<Instance*>& instances, LogFn log) {
  if (!where.postgres()) {
    loadInstances(store, instances);
    return nullptr;
  }
  std::uint64_t mark = 0;
  loadInstances(store, instances, &mark);
  return std::make_unique<SharedStore>(where.url, instances, mark, std::move(log));
}

} // namespace zv::server
