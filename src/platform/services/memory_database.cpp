// A database instance in memory that answers like the server, for tests of game code.

#include "platform/services/memory_database.h"
#include "platform/services/db_path.h"
#include "platform/services/http_database.h"

#include <algorithm>

namespace zv::services {
namespace {

// Keeps one Json tree and answers reads, writes, watches and transactions on it, posting the
// results to the main queue instead of calling back inside the call. Each operation first passes
// refusal, which checks the path and spends planned failures. Writes go through place, which keeps
// the tree in stored form, and then changed, which compares what each watcher would read now with
// what it was last sent. Reads go the other way: find, then runQuery if there is a query, then
// toRead. Queued work shares the alive_ flag and looks at it before touching the database or a
// callback.
std::string lastKey(const std::string& path) {
  auto keys = splitPath(path);
  return keys.empty() ? std::string() : keys.back();
}

// Where a value sorts when ordering by a child: missing or null, false, true, numbers, texts,
// then objects.
int rank(const Json& v) {
  // The two booleans get ranks of their own, so before needs no value comparison for them.
  if (v.is_null()) {
    return 0;
  }
  if (v.is_boolean()) {
    return v.get<bool>() ? 2 : 1;
  }
  if (v.is_number()) {
    return 3;
  }
  if (v.is_string()) {
    return 4;
  }
  return 5;
}

// A strict ordering: two nulls, two equal booleans or two objects are neither before the other,
// and the caller has to break that tie.
bool before(const Json& a, const Json& b) {
  int ra = rank(a);
  int rb = rank(b);
  if (ra != rb) {
    return ra < rb;
  }
  if (ra == 3) {
    return a.get<double>() < b.get<double>();
  }
  if (ra == 4) {
    return a.get<std::string>() < b.get<std::string>();
  }
  return false;
}

// Returns a pointer into the tree, or nullptr when a key on the way is missing or its parent is
// not an object. The pointer holds only until the tree next changes. A path without keys gives the
// root.
const Json* find(const Json& root, const std::string& path) {
  const Json* node = &root;
  for (const auto& key : splitPath(path)) {
    if (!node->is_object() || !node->contains(key)) {
      return nullptr;
    }
    node = &(*node)[key];
  }
  return node;
}

// Creates missing parents as it descends. A plain value in the way is replaced by an object: with
// a = 5, writing 1 to a/b leaves a = {b: 1}. Pruning comes last, so that writing null works as
// removal.
void place(Json& root, const std::string& path, const Json& value) {
  Json* node = &root;
  for (const auto& key : splitPath(path)) {
    if (!node->is_object()) {
      *node = Json::object();
    }
    node = &(*node)[key];
  }
  *node = toStored(value);
  prune(root);
  // An emptied tree goes back to null, so reading the root gives the same answer as reading a
  // missing path.
  if (root.is_object() && root.empty()) {
    root = nullptr;
  }
}

} // namespace

// Recursive, so arrays nested in objects are converted too: ["x", "y"] becomes {"0": "x", "1":
// "y"}. Nulls pass through here and are dropped by the pruning in place.
Json toStored(const Json& value) {
  if (value.is_array()) {
    Json out = Json::object();
    for (std::size_t i = 0; i < value.size(); ++i) {
      out[std::to_string(i)] = toStored(value[i]);
    }
    return out;
  }
  if (value.is_object()) {
    Json out = Json::object();
    for (const auto& [key, child] : value.items()) {
      out[key] = toStored(child);
    }
    return out;
  }
  return value;
}

Json toRead(const Json& value) {
  if (!value.is_object()) {
    return value;
  }
  // Finding each of the keys 0 to n-1 among n entries proves there are no others. {"0": a, "1": b}
  // reads as [a, b], while {"0": a, "2": b} stays an object. An empty object is not dense and
  // stays an object.
  bool dense = !value.empty();
  for (std::size_t i = 0; dense && i < value.size(); ++i) {
    dense = value.contains(std::to_string(i));
  }
  if (dense) {
    Json out = Json::array();
    for (std::size_t i = 0; i < value.size(); ++i) {
      out.push_back(toRead(value[std::to_string(i)]));
    }
    return out;
  }
  Json out = Json::object();
  for (const auto& [key, child] : value.items()) {
    out[key] = toRead(child);
  }
  return out;
}

// Works on the stored form, before toRead, so children still have their keys. A node that is not
// an object, or a query that keeps nothing, gives null.
Json runQuery(const Json& node, const QueryParams& query) {
  if (!node.is_object()) {
    return nullptr;
  }
  std::vector<std::pair<std::string, const Json*>> children;
  for (const auto& [key, child] : node.items()) {
    children.emplace_back(key, &child);
  }
  auto orderValue = [&](const Json& child) -> Json {
    if (query.orderByChild.empty()) {
      return nullptr;
    }
    // The ordering child goes through find, so it may be a path of several keys; a child without
    // it sorts and compares as null.
    const Json* v = find(child, query.orderByChild);
    return v ? *v : Json();
  };
  std::stable_sort(children.begin(), children.end(), [&](const auto& a, const auto& b) {
    auto va = orderValue(*a.second);
    auto vb = orderValue(*b.second);
    if (before(va, vb)) {
      return true;
    }
    if (before(vb, va)) {
      return false;
    }
    // Equal order values fall back to the key, which makes the choice under a limit repeatable.
    return a.first < b.first;
  });
  Json out = Json::object();
  int kept = 0;
  for (const auto& [key, child] : children) {
    // The filter comes before the count, so children that fail equalTo do not use up the limit.
    if (query.equalTo && orderValue(*child) != *query.equalTo) {
      continue;
    }
    if (query.limitToFirst && kept >= *query.limitToFirst) {
      break;
    }
    out[key] = *child;
    ++kept;
  }
  return out.empty() ? Json() : out;
}

Json MemoryDatabase::read(const std::string& path, const QueryParams& query) const {
  const Json* node = find(root_, path);
  if (!node) {
    return nullptr;
  }
  return toRead(query.empty() ? *node : runQuery(*node, query));
}

// Returns the reason to refuse a call, or nothing. A bad path is reported first and leaves the
// planned failures untouched: after failNext(2), two calls with good paths fail and the third goes
// through.
std::optional<std::string> MemoryDatabase::refusal(const std::string& path) {
  if (auto problem = pathProblem(path)) {
    return problem;
  }
  if (failures_ > 0) {
    --failures_;
    return failure_;
  }
  return std::nullopt;
}

// Posts a completion to the queue. The flag is shared, not read through the database, so the check
// still works after the database is gone. An empty callback posts nothing.
template <class T, class Callback>
void later(MainQueue& queue, const std::shared_ptr<bool>& alive, Callback callback,
           Result<T> result) {
  if (!callback) {
    return;
  }
  queue.post([alive, callback = std::move(callback), result = std::move(result)] {
    if (*alive) {
      callback(result);
    }
  });
}

void MemoryDatabase::get(const std::string& path, const QueryParams& query, ValueCallback done) {
  auto problem = refusal(path);
  // The value is read now and only its delivery waits, so a write made after this call does not
  // show in the answer.
  later<Snapshot>(queue_, alive_, std::move(done),
                  problem ? Result<Snapshot>::fail(*problem)
                          : Result<Snapshot>::ok(Snapshot{lastKey(path), read(path, query)}));
}

WatchHandle MemoryDatabase::watch(const std::string& path, const QueryParams& query,
                                  ValueCallback onValue) {
  if (auto problem = refusal(path)) {
    later<Snapshot>(queue_, alive_, std::move(onValue), Result<Snapshot>::fail(*problem));
    return {};
  }
  auto watcher = std::make_shared<Watcher>(Watcher{path, query, std::move(onValue), {}, false});
  int id = ++lastWatcher_;
  watchers_[id] = watcher;
  // Sends the first value. Watchers that already have the current value are skipped, so in effect
  // this posts for the new one.
  changed();
  std::weak_ptr<bool> alive = alive_;
  // Erasing the entry drops the strong reference to the watcher, which is what silences events
  // still in the queue.
  return WatchHandle([this, id, alive] {
    if (alive.lock()) {
      watchers_.erase(id);
    }
  });
}

void MemoryDatabase::changed() {
  for (auto& [id, watcher] : watchers_) {
    auto value = read(watcher->path, watcher->query);
    // Without the delivered flag, a new watch on a missing path would get no first event, because
    // its empty last value equals the null just read.
    if (watcher->delivered && value == watcher->last) {
      continue;
    }
    watcher->delivered = true;
    watcher->last = value;
    std::weak_ptr<Watcher> weak = watcher;
    auto alive = alive_;
    queue_.post([weak, alive, snapshot = Snapshot{lastKey(watcher->path), value}] {
      // A removed watch stays silent, even for events already queued.
      auto w = weak.lock();
      if (*alive && w && w->onValue) {
        w->onValue(Result<Snapshot>::ok(snapshot));
      }
    });
  }
}

void MemoryDatabase::write(const std::string& path, Json value) {
  place(root_, path, value);
  changed();
}

void MemoryDatabase::set(const std::string& path, Json value, DoneCallback done) {
  if (auto problem = refusal(path)) {
    return later<Empty>(queue_, alive_, std::move(done), Result<Empty>::fail(*problem));
  }
  write(path, value);
  later<Empty>(queue_, alive_, std::move(done), Result<Empty>::ok({}));
}

void MemoryDatabase::update(const std::string& path, Json children, DoneCallback done) {
  // Checked before refusal, so a malformed update does not spend a planned failure.
  if (!children.is_object()) {
    return later<Empty>(queue_, alive_, std::move(done),
                        Result<Empty>::fail("an update needs an object of children"));
  }
  if (auto problem = refusal(path)) {
    return later<Empty>(queue_, alive_, std::move(done), Result<Empty>::fail(*problem));
  }
  // All keys are checked before the first is placed, so a bad key leaves the tree as it was.
  for (const auto& [key, child] : children.items()) {
    if (auto problem = pathProblem(key)) {
      return later<Empty>(queue_, alive_, std::move(done), Result<Empty>::fail(*problem));
    }
  }
  for (const auto& [key, child] : children.items()) {
    place(root_, path + "/" + key, child);
  }
  // Called once after all children are in place, so a watcher sees the whole update as one event
  // and no half-done state.
  changed();
  later<Empty>(queue_, alive_, std::move(done), Result<Empty>::ok({}));
}

void MemoryDatabase::remove(const std::string& path, DoneCallback done) {
  set(path, nullptr, std::move(done));
}

void MemoryDatabase::transaction(const std::string& path, TransactionStep step,
                                 TransactionCallback done) {
  if (auto problem = refusal(path)) {
    return later<TransactionOutcome>(queue_, alive_, std::move(done),
                                     Result<TransactionOutcome>::fail(*problem));
  }
  auto alive = alive_;
  queue_.post([this, alive, path, step = std::move(step), done = std::move(done)]() mutable {
    if (*alive) {
      runTransaction(std::move(path), std::move(step), std::move(done), 0);
    }
  });
}

// One attempt: read, run the step, look for a conflict, then write or queue another attempt.
// `runs` counts the steps already run and travels with each retry.
void MemoryDatabase::runTransaction(std::string path, TransactionStep step,
                                    TransactionCallback done, int runs) {
  Json current = read(path, {});
  ++runs;
  auto next = step(current);
  // Moves `done` away, so each path through the attempt may call it once at most.
  auto finish = [&](Result<TransactionOutcome> result) {
    result.value.runs = runs;
    later<TransactionOutcome>(queue_, alive_, std::move(done), std::move(result));
  };
  // A step that returns nothing abandons the transaction: the result is ok, not marked committed,
  // and carries the value the step saw.
  if (!next) {
    auto result = Result<TransactionOutcome>::ok({});
    result.value.snapshot = Snapshot{lastKey(path), current};
    return finish(result);
  }
  if (beforeWrite_) {
    beforeWrite_(*this);
  }
  // A conflict means a different value at this path; changes elsewhere in the tree, or a write of
  // the same value, do not count.
  if (read(path, {}) != current) {
    // The step runs at most kTransactionReruns + 1 times. If the constant were 2, conflicts in
    // runs 1 and 2 would queue another try and one in run 3 would fail.
    if (runs > kTransactionReruns) {
      auto result = Result<TransactionOutcome>::fail(
          "gave up after " + std::to_string(kTransactionReruns) + " conflicting writes");
      result.value.snapshot = Snapshot{lastKey(path), read(path, {})};
      return finish(result);
    }
    auto alive = alive_;
    queue_.post(
        [this, alive, path, step = std::move(step), done = std::move(done), runs]() mutable {
          if (*alive) {
            runTransaction(std::move(path), std::move(step), std::move(done), runs);
          }
        });
    return;
  }
  write(path, *next);
  auto result = Result<TransactionOutcome>::ok({});
  result.value.committed = true;
  result.value.snapshot = Snapshot{lastKey(path), read(path, {})};
  finish(result);
}

} // namespace zv::services
