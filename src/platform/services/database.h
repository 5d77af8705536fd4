#pragma once

// The realtime database as the game sees it: references, queries, watches, transactions.

#include "platform/services/result.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zv::services {

using Json = nlohmann::json;

// The value at a path when it was read. An absent value is null.
struct Snapshot {
  std::string key; // last key of the path; "" for the root
  Json value;

  bool exists() const { return !value.is_null(); }
};

// Children ordered by one child's value, kept when equal to a value, the first n of them.
struct QueryParams {
  std::string orderByChild;
  std::optional<Json> equalTo;
  std::optional<int> limitToFirst;

  bool empty() const { return orderByChild.empty() && !equalTo && !limitToFirst; }
};

// The transaction step: gets the value at the path, returns the value to write, or nullopt to
// give up without writing. It runs on the main thread, and again with the newer value when
// another writer got there first.
using TransactionStep = std::function<std::optional<Json>(const Json& current)>;

struct TransactionOutcome {
  bool committed = false;
  Snapshot snapshot; // what is stored after the last run
  int runs = 0;      // how often the step ran
};

using ValueCallback = std::function<void(const Result<Snapshot>&)>;
using DoneCallback = std::function<void(const Result<Empty>&)>;
using TransactionCallback = std::function<void(const Result<TransactionOutcome>&)>;

// Owns a value watch: the watch stops when the handle is reset or destroyed, and no event is
// delivered after that.
class WatchHandle {
public:
  WatchHandle() = default;
  explicit WatchHandle(std::function<void()> stop) : stop_(std::move(stop)) {}
  ~WatchHandle() { reset(); }
  WatchHandle(WatchHandle&& other) noexcept : stop_(std::move(other.stop_)) { other.stop_ = {}; }
  WatchHandle& operator=(WatchHandle&& other) noexcept {
    if (this != &other) {
      reset();
      stop_ = std::move(other.stop_);
      other.stop_ = {};
    }
    return *this;
  }
  WatchHandle(const WatchHandle&) = delete;
  WatchHandle& operator=(const WatchHandle&) = delete;

  bool active() const { return static_cast<bool>(stop_); }
  void reset() {
    if (stop_) {
      auto stop = std::move(stop_);
      stop_ = {};
      stop();
    }
  }

private:
  std::function<void()> stop_;
};

// What a database instance does; the HTTP client implements it, tests can fake it. Calls are
// made on the main thread; every callback arrives through the main-thread queue.
class DatabaseBackend {
public:
  virtual ~DatabaseBackend() = default;
  virtual void get(const std::string& path, const QueryParams& query, ValueCallback done) = 0;
  virtual WatchHandle watch(const std::string& path, const QueryParams& query,
                            ValueCallback onValue) = 0;
  virtual void set(const std::string& path, Json value, DoneCallback done) = 0;
  virtual void update(const std::string& path, Json children, DoneCallback done) = 0;
  virtual void remove(const std::string& path, DoneCallback done) = 0;
  virtual void transaction(const std::string& path, TransactionStep step,
                           TransactionCallback done) = 0;
};

class Query {
public:
  Query(std::shared_ptr<DatabaseBackend> backend, std::string path, QueryParams params)
      : backend_(std::move(backend)), path_(std::move(path)), params_(std::move(params)) {}

  Query orderByChild(const std::string& child) const;
  Query equalTo(Json value) const;
  Query limitToFirst(int count) const;

  void getValue(ValueCallback done) const;
  [[nodiscard]] WatchHandle watchValue(ValueCallback onValue) const;

  const std::string& path() const { return path_; }
  const QueryParams& params() const { return params_; }

private:
  std::shared_ptr<DatabaseBackend> backend_;
  std::string path_;
  QueryParams params_;
};

// A place in one database instance. Cheap to copy.
class DatabaseReference {
public:
  DatabaseReference() = default;
  DatabaseReference(std::shared_ptr<DatabaseBackend> backend, std::string path);

  // "a/b" descends two levels.
  DatabaseReference child(const std::string& relative) const;
  // A child under a new time-ordered key.
  DatabaseReference push() const;
  DatabaseReference root() const { return DatabaseReference(backend_, ""); }

  const std::string& path() const { return path_; }
  std::string key() const;
  bool valid() const { return static_cast<bool>(backend_); }

  void getValue(ValueCallback done) const;
  [[nodiscard]] WatchHandle watchValue(ValueCallback onValue) const;
  void set(Json value, DoneCallback done = {}) const;
  void update(Json children, DoneCallback done = {}) const;
  void remove(DoneCallback done = {}) const;
  void runTransaction(TransactionStep step, TransactionCallback done = {}) const;
  Query orderByChild(const std::string& child) const;

private:
  std::shared_ptr<DatabaseBackend> backend_;
  std::string path_;
};

} // namespace zv::services
