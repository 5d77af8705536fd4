#pragma once

// MemoryDatabase, the in-memory DatabaseBackend.

#include "platform/engine/main_queue.h"
#include "platform/services/database.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace zv::services {

// A database instance held in memory, for game-code tests: same answers and the same timing as
// the real one from the game's side (every completion and watch event waits for the next drain
// of the queue; transaction steps run there too), no server needed. Main thread only.
class MemoryDatabase : public DatabaseBackend {
public:
  explicit MemoryDatabase(MainQueue& queue) : queue_(queue) {}

  void get(const std::string& path, const QueryParams& query, ValueCallback done) override;
  WatchHandle watch(const std::string& path, const QueryParams& query,
                    ValueCallback onValue) override;
  void set(const std::string& path, Json value, DoneCallback done) override;
  void update(const std::string& path, Json children, DoneCallback done) override;
  void remove(const std::string& path, DoneCallback done) override;
  void transaction(const std::string& path, TransactionStep step,
                   TransactionCallback done) override;

  // The whole tree, as stored (arrays kept as objects with number keys).
  const Json& tree() const { return root_; }
  // Runs before a transaction's write lands; changing the tree there makes it a conflict, and
  // the step runs again, as when another player got there first.
  void beforeTransactionWrite(std::function<void(MemoryDatabase&)> hook) {
    beforeWrite_ = std::move(hook);
  }
  // Makes the next `count` calls fail with `message` (a lost connection, a refused write).
  void failNext(int count, std::string message = "unavailable") {
    failures_ = count;
    failure_ = std::move(message);
  }
  // Writes at once, without a completion, as another player's client would.
  void write(const std::string& path, Json value);

private:
  struct Watcher {
    std::string path;
    QueryParams query;
    ValueCallback onValue;
    Json last;
    bool delivered = false;
  };

  Json read(const std::string& path, const QueryParams& query) const;
  std::optional<std::string> refusal(const std::string& path);
  void changed();
  void runTransaction(std::string path, TransactionStep step, TransactionCallback done, int runs);

  MainQueue& queue_;
  Json root_;
  std::function<void(MemoryDatabase&)> beforeWrite_;
  int failures_ = 0;
  std::string failure_;
  std::map<int, std::shared_ptr<Watcher>> watchers_;
  int lastWatcher_ = 0;
  // Cleared when the database goes, so queued completions and old handles do nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

public:
  ~MemoryDatabase() override { *alive_ = false; }
};

// Server-side shape rules shared with the memory database: arrays become objects with number
// keys, nulls and empty objects vanish; and back: objects with keys 0..n-1 read as arrays.
Json toStored(const Json& value);
Json toRead(const Json& value);
// Children of `node` that a query keeps, in the server's order.
Json runQuery(const Json& node, const QueryParams& query);

} // namespace zv::services
