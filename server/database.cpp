#include "server/database.h"

#include "server/rules.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <unordered_set>

namespace zv::server {

namespace {

// True when one path is a prefix of the other: a watch on users/u1 is reached by a set at users or
// at users/u1/cash, but not at users/u2.
bool overlaps(const tree::Path& a, const tree::Path& b) {
  std::size_t n = std::min(a.size(), b.size());
  return std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n), b.begin());
}

// Bytes of changes one watch may hold unsent (beyond what the transport buffers for it), and
// all the watches of an instance together; a watch that is behind past either is dropped.
constexpr std::size_t kWatchBacklog = 256 * 1024;
constexpr std::size_t kChangeBudget = 64 * 1024 * 1024;

// About what a value costs in memory: enough to bound what slow watches hold.
std::size_t approxBytes(const tree::Json& value) {
  std::size_t bytes = sizeof(tree::Json);
  if (value.is_object()) {
    for (const auto& [key, child] : value.items()) {
      bytes += 48 + key.size() + approxBytes(child);
    }
  } else if (value.is_string()) {
    bytes += value.get_ref<const std::string&>().size();
  }
  return bytes;
}

struct Leaf {
  std::string path;
  std::string value;
};

struct PersistedSet {
  std::vector<std::string> ancestors; // rows that may hold a scalar the new value replaces
  std::string path;
  std::vector<Leaf> leaves;
};

using Set = std::pair<tree::Path, tree::Json>;

bool startsWith(const tree::Path& path, const tree::Path& prefix) {
  return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// The children of an object node, for the tree's nodes and plain JSON values alike.
template <typename F> void eachChild(const tree::Node& node, F&& fn) {
  for (const auto& [key, child] : node.children()) {
    fn(key, *child);
  }
}
template <typename F> void eachChild(const tree::Json& node, F&& fn) {
  if (node.is_object()) {
    for (const auto& [key, child] : node.items()) {
      fn(key, child);
    }
  }
}
bool isObject(const tree::Node& node) {
  return node.isObject();
}
bool isObject(const tree::Json& node) {
  return node.is_object();
}
std::size_t leafBytes(const tree::Node& node, std::size_t pathBytes) {
  return pathBytes + node.scalar().dump().size();
}
std::size_t leafBytes(const tree::Json& node, std::size_t pathBytes) {
  return node.is_null() ? 0 : pathBytes + node.dump().size();
}

// What a subtree costs in the store: the path and the value of each leaf row.
template <typename N> std::size_t storedBytes(const N& node, std::size_t pathBytes) {
  if (!isObject(node)) {
    return leafBytes(node, pathBytes);
  }
  std::size_t sum = 0;
  eachChild(node, [&](const std::string& key, const N& child) {
    sum += storedBytes(child, pathBytes + 1 + key.size());
  });
  return sum;
}

template <typename N>
void ownedRootsUnder(const N* node, tree::Path& at, std::size_t depth, std::set<tree::Path>& out) {
  if (node == nullptr) {
    return;
  }
  if (at.size() == depth) {
    out.insert(at);
    return;
  }
  eachChild(*node, [&](const std::string& key, const N& child) {
    at.push_back(key);
    ownedRootsUnder(&child, at, depth, out);
    at.pop_back();
  });
}

// The owned roots a set reaches: the one at or above it, or, for a set above them, every one
// below it now or in its new value.
std::set<tree::Path> ownedRootsOf(const tree::NodePtr& root, const Set& set) {
  std::set<tree::Path> out;
  const auto& [path, value] = set;
  for (const auto& area : rules::kOwnedAreas) {
    const std::string top(area.top);
    if (!path.empty() && path[0] != top) {
      continue;
    }
    const std::size_t depth = area.uidAt + 1;
    if (path.size() >= depth) {
      out.emplace(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(depth));
      continue;
    }
    tree::Path at = path.empty() ? tree::Path{top} : path;
    ownedRootsUnder(tree::find(root, at).get(), at, depth, out);
    ownedRootsUnder(path.empty() ? tree::find(value, {top}) : &value, at, depth, out);
  }
  return out;
}

// The value at `at`, now `value`, once the sets that reach it are applied in order.
tree::Json applyAt(tree::Json value, const tree::Path& at, const std::vector<const Set*>& sets) {
  for (const Set* set : sets) {
    if (startsWith(at, set->first)) {
      const tree::Json* below = tree::find(
          set->second,
          tree::Path(at.begin() + static_cast<std::ptrdiff_t>(set->first.size()), at.end()));
      value = below != nullptr ? *below : tree::Json();
    } else {
      tree::set(
          value,
          tree::Path(set->first.begin() + static_cast<std::ptrdiff_t>(at.size()), set->first.end()),
          set->second);
    }
  }
  return value;
}

// The store's rows at `path` and below as a value; null when an ancestor row holds a scalar,
// which is then returned in `scalarAt`.
tree::Json fileValue(Sql& sql, std::int64_t inst, const tree::Path& path,
                     std::optional<tree::Path>& scalarAt) {
  tree::Json value;
  for (std::size_t k = 0; k < path.size(); ++k) {
    const tree::Path ancestor(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(k));
    auto q = sql.query("SELECT value FROM nodes WHERE inst = ?1 AND path = ?2");
    q.bind(1, inst).bind(2, tree::joinPath(ancestor));
    if (q.step()) {
      scalarAt = ancestor;
      return tree::Json::parse(q.text(0));
    }
  }
  auto add = [&](Sql::Stmt& q) {
    while (q.step()) {
      const tree::Path at = tree::parsePath(q.text(0));
      tree::set(value, tree::Path(at.begin() + static_cast<std::ptrdiff_t>(path.size()), at.end()),
                tree::Json::parse(q.text(1)));
    }
  };
  const std::string text = tree::joinPath(path);
  if (path.empty()) {
    auto q = sql.query("SELECT path, value FROM nodes WHERE inst = ?1");
    q.bind(1, inst);
    add(q);
    return value;
  }
  auto exact = sql.query("SELECT path, value FROM nodes WHERE inst = ?1 AND path = ?2");
  exact.bind(1, inst).bind(2, text);
  add(exact);
  auto below =
      sql.query("SELECT path, value FROM nodes WHERE inst = ?1 AND path > ?2 AND path < ?3");
  below.bind(1, inst).bind(2, text + "/").bind(3, text + "0");
  add(below);
  return value;
}

// Taken by every commit that records changes, so the change table's numbers follow commit order
// and a write's conflict check sees all that committed before it. One lock for both databases:
// one group commit holds writes of both.
constexpr std::int64_t kCommitLock = 0x7a76636f6d6d6974;

// What a write of a shared instance records in the change table.
struct Recorded {
  std::string origin;
  std::vector<JudgeScope::Judged> judgedOn;
  std::string sets;  // [[path, value], ...]
  std::string paths; // [path, ...], the joined paths of the sets
};

// One path at, above or below the other (joined paths, "" the root).
bool overlap(const std::string& a, const std::string& b) {
  const std::string& shorter = a.size() <= b.size() ? a : b;
  const std::string& longer = a.size() <= b.size() ? b : a;
  return shorter.empty() || (longer.compare(0, shorter.size(), shorter) == 0 &&
                             (longer.size() == shorter.size() || longer[shorter.size()] == '/'));
}

// Whether another instance's change committed past the mark touched what the write was judged
// on there: its paths at, above or below one of them.
bool overtaken(Sql& sql, const JudgeScope::Judged& judged, const std::string& origin) {
  auto newer = sql.query("SELECT paths FROM changes WHERE seq > ?1 AND inst = ?2 AND origin <> ?3");
  newer.bind(1, static_cast<std::int64_t>(judged.mark)).bind(2, judged.db).bind(3, origin);
  while (newer.step()) {
    const tree::Json changed = tree::Json::parse(newer.text(0), nullptr, false);
    if (!changed.is_array()) {
      return true;
    }
    for (const auto& path : changed) {
      for (const auto& mine : judged.paths) {
        if (!path.is_string() || overlap(path.get_ref<const std::string&>(), mine)) {
          return true;
        }
      }
    }
  }
  return false;
}

void record(Sql& sql, std::int64_t inst, const std::string& name, const Recorded& r) {
  sql.query("SELECT pg_advisory_xact_lock(?1)").bind(1, kCommitLock).run();
  for (const auto& judged : r.judgedOn) {
    if (overtaken(sql, judged, r.origin)) {
      throw StoreConflict("another server instance changed what a write to the " + name +
                          " database was judged on");
    }
  }
  sql.query("INSERT INTO changes(inst, origin, sets, paths, at) VALUES(?1, ?2, ?3, ?4, ?5)")
      .bind(1, inst)
      .bind(2, r.origin)
      .bind(3, r.sets)
      .bind(4, r.paths)
      .bind(5, static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count()))
      .run();
  sql.exec("NOTIFY zv_changes");
}

// What a write is judged on besides what its call read: its own paths, and the whole of each
// owner's subtree it reaches, which the access rules and the owner's byte limit look at.
std::vector<tree::Path> judgedPaths(const Instance::Write& write) {
  std::vector<tree::Path> out = {write.base};
  for (const auto& set : write.sets) {
    const tree::Path& path = set.first;
    out.push_back(path);
    const auto* area = path.empty()
                           ? rules::kOwnedAreas.end()
                           : std::find_if(rules::kOwnedAreas.begin(), rules::kOwnedAreas.end(),
                                          [&](const auto& a) { return a.top == path[0]; });
    if (area != rules::kOwnedAreas.end() && path.size() > area->uidAt) {
      out.emplace_back(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(area->uidAt) + 1);
    }
  }
  return out;
}

thread_local JudgeScope* innermost = nullptr;

} // namespace

JudgeScope::JudgeScope() : outer_(innermost) {
  innermost = this;
}

JudgeScope::~JudgeScope() {
  innermost = outer_;
}

std::uint64_t JudgeScope::markOf(const Instance& instance, std::uint64_t now,
                                 const tree::Path& path) {
  if (innermost == nullptr) {
    return now;
  }
  for (auto& m : innermost->marks_) {
    if (m.instance == &instance) {
      m.paths.insert(tree::joinPath(path));
      return m.mark;
    }
  }
  innermost->marks_.push_back({&instance, now, {tree::joinPath(path)}});
  return now;
}

std::vector<JudgeScope::Judged> JudgeScope::marksWith(const Instance& instance, std::uint64_t now,
                                                      const std::vector<tree::Path>& paths) {
  if (innermost == nullptr) {
    Judged alone{instance.id(), now, {}};
    for (const auto& path : paths) {
      alone.paths.push_back(tree::joinPath(path));
    }
    return {alone};
  }
  for (const auto& path : paths) {
    markOf(instance, now, path);
  }
  std::vector<Judged> out;
  for (const auto& m : innermost->marks_) {
    if (m.instance->peers() == instance.peers()) {
      out.push_back({m.instance->id(), m.mark, {m.paths.begin(), m.paths.end()}});
    }
  }
  return out;
}

void JudgeScope::catchUp() const {
  std::set<Peers*> done;
  for (const auto& m : marks_) {
    if (Peers* peers = m.instance->peers(); peers != nullptr && done.insert(peers).second) {
      peers->catchUp();
    }
  }
}

void runAlone(Instance& main, const std::string& job, const std::function<void()>& fn) {
  if (Peers* peers = main.peers()) {
    peers->alone(job, fn);
  } else {
    fn();
  }
}

Instance::~Instance() {
  shutdown();
  try {
    store_.waitSettled(lastSeq_);
  } catch (const std::exception&) {
    // A stopped store runs no more undos.
  }
}

void Instance::load(tree::Json root) {
  std::lock_guard lock(mutex_);
  root_ = tree::Node::from(root);
  countStoredBytes();
}

void Instance::countStoredBytes() {
  storedBytes_.clear();
  if (id_ != rules::kMain) {
    return;
  }
  for (const auto& area : rules::kOwnedAreas) {
    std::set<tree::Path> roots;
    tree::Path at{std::string(area.top)};
    ownedRootsUnder(tree::find(root_, at).get(), at, area.uidAt + 1, roots);
    for (const auto& owned : roots) {
      storedBytes_[owned[area.uidAt]] +=
          storedBytes(*tree::find(root_, owned), tree::joinPath(owned).size());
    }
  }
}

Instance::Snapshot Instance::read(const tree::Path& path, const tree::Query& query) const {
  Snapshot snap;
  tree::NodePtr node;
  {
    std::lock_guard lock(mutex_);
    node = tree::find(root_, path);
    JudgeScope::markOf(*this, changeMark_, path);
    snap.seq = lastSeq_;
    snap.failures = store_.failures();
  }
  if (query.any()) {
    snap.value = node != nullptr ? tree::runQuery(node->json(), query) : tree::Json();
    snap.etag = tree::etag(snap.value);
  } else {
    snap.value = node != nullptr ? node->json() : tree::Json();
    snap.etag = tree::etag(node);
  }
  return snap;
}

tree::Json Instance::readUnjudged(const tree::Path& path) const {
  tree::NodePtr node;
  {
    std::lock_guard lock(mutex_);
    node = tree::find(root_, path);
  }
  return node != nullptr ? node->json() : tree::Json();
}

bool Instance::settled(const Snapshot& snap) const {
  store_.waitSettled(snap.seq);
  return store_.failures() == snap.failures;
}

std::map<std::string, long long> Instance::ownerGrowth(const Write& write) const {
  std::map<std::string, long long> growth;
  if (id_ != rules::kMain) {
    return growth;
  }
  std::map<tree::Path, std::vector<const Set*>> reached;
  for (const auto& set : write.sets) {
    for (const auto& at : ownedRootsOf(root_, set)) {
      reached[at].push_back(&set);
    }
  }
  for (const auto& [at, sets] : reached) {
    const std::size_t pathBytes = tree::joinPath(at).size();
    const tree::NodePtr before = tree::find(root_, at);
    auto delta =
        static_cast<long long>(storedBytes(applyAt(tree::get(root_, at), at, sets), pathBytes)) -
        static_cast<long long>(before != nullptr ? storedBytes(*before, pathBytes) : 0);
    const std::string& top = at[0];
    const auto* area = std::find_if(rules::kOwnedAreas.begin(), rules::kOwnedAreas.end(),
                                    [&top](const auto& a) { return a.top == top; });
    growth[at[area->uidAt]] += delta;
  }
  return growth;
}

Instance::Result Instance::write(const Write& write) {
  std::unique_lock lock(mutex_);
  const auto judgedOn = JudgeScope::marksWith(*this, changeMark_, judgedPaths(write));
  Result result;
  // The value answered, copied out once the lock is let go.
  auto answer = [&](tree::NodePtr node) {
    lock.unlock();
    result.value = node != nullptr ? node->json() : tree::Json();
    result.etag = tree::etag(node);
    return result;
  };
  if (write.ifMatch) {
    tree::NodePtr current = tree::find(root_, write.base);
    if (!tree::etagMatches(*write.ifMatch, tree::etag(current))) {
      result.seq = lastSeq_;
      return answer(std::move(current));
    }
  }
  if (write.check) {
    write.check(root_);
  }
  const auto growth = ownerGrowth(write);
  if (write.ownerBytesLimit) {
    for (const auto& [owner, delta] : growth) {
      auto it = storedBytes_.find(owner);
      const long long now = it != storedBytes_.end() ? static_cast<long long>(it->second) : 0;
      if (delta > 0 && now + delta > static_cast<long long>(*write.ownerBytesLimit)) {
        throw HttpError(413, "this write would keep " + std::to_string(now + delta) +
                                 " bytes for one player; the limit is " +
                                 std::to_string(*write.ownerBytesLimit));
      }
    }
  }
  if (!store_.healthy()) {
    throw HttpError(503, "database unavailable after a failed commit");
  }
  auto sets = std::make_shared<std::vector<PersistedSet>>();
  sets->reserve(write.sets.size());
  for (const auto& [path, value] : write.sets) {
    PersistedSet ps;
    for (std::size_t k = 0; k < path.size(); ++k) {
      ps.ancestors.push_back(
          tree::joinPath(tree::Path(path.begin(), path.begin() + static_cast<long>(k))));
    }
    ps.path = tree::joinPath(path);
    tree::Path prefix = path;
    tree::forEachLeaf(value, prefix, [&](const tree::Path& leafPath, const tree::Json& leaf) {
      ps.leaves.push_back({tree::joinPath(leafPath), leaf.dump()});
    });
    sets->push_back(std::move(ps));
    tree::set(root_, path, value);
  }
  const std::int64_t inst = id_;
  std::shared_ptr<const Recorded> recorded;
  if (peers_ != nullptr) {
    tree::Json list = tree::Json::array();
    tree::Json paths = tree::Json::array();
    for (const auto& [path, value] : write.sets) {
      list.push_back({tree::joinPath(path), value});
      paths.push_back(tree::joinPath(path));
    }
    recorded = std::make_shared<const Recorded>(
        Recorded{peers_->origin(), judgedOn, list.dump(), paths.dump()});
  }
  auto seq = std::make_shared<std::uint64_t>(0);
  auto conflicted = std::make_shared<bool>(false);
  const std::uint64_t no = ++writes_;
  lastSeq_ = store_.submit(
      [this, sets, inst, recorded, no, conflicted](Sql& sql) {
        if (recorded) {
          const std::uint64_t before = conflicted_.load();
          if (before != 0 && before < no && no <= conflictSeenThrough_.load()) {
            *conflicted = true;
            throw StoreConflict("a write to the " + name_ +
                                " database this one was judged after was refused");
          }
          try {
            record(sql, inst, name_, *recorded);
          } catch (const StoreConflict&) {
            conflicted_ = no;
            conflictSeenThrough_ = std::numeric_limits<std::uint64_t>::max();
            *conflicted = true;
            throw;
          }
        }
        for (const auto& ps : *sets) {
          for (const auto& ancestor : ps.ancestors) {
            sql.query("DELETE FROM nodes WHERE inst = ?1 AND path = ?2")
                .bind(1, inst)
                .bind(2, ancestor)
                .run();
          }
          if (ps.path.empty()) {
            sql.query("DELETE FROM nodes WHERE inst = ?1").bind(1, inst).run();
          } else {
            // Two statements, not one with OR, so that each is a range on the primary key.
            sql.query("DELETE FROM nodes WHERE inst = ?1 AND path = ?2")
                .bind(1, inst)
                .bind(2, ps.path)
                .run();
            sql.query("DELETE FROM nodes WHERE inst = ?1 AND path > ?2 AND path < ?3")
                .bind(1, inst)
                .bind(2, ps.path + "/")
                .bind(3, ps.path + "0")
                .run();
          }
          for (const auto& leaf : ps.leaves) {
            sql.query("INSERT INTO nodes(inst, path, value) VALUES(?1, ?2, ?3)")
                .bind(1, inst)
                .bind(2, leaf.path)
                .bind(3, leaf.value)
                .run();
          }
        }
      },
      [this, seq, conflicted, no](Sql& sql) { undo(seq, *conflicted ? no : 0, sql); });
  *seq = lastSeq_;
  pending_.erase(pending_.begin(), pending_.upper_bound(store_.lastSettled()));
  pending_.emplace(lastSeq_, std::make_shared<const Sets>(write.sets));
  for (const auto& [owner, delta] : growth) {
    auto& bytes = storedBytes_[owner];
    bytes = static_cast<std::size_t>(static_cast<long long>(bytes) + delta);
    if (bytes == 0) {
      storedBytes_.erase(owner);
    }
  }
  notifyWatches(write.sets);
  result.applied = true;
  result.seq = lastSeq_;
  if (write.wantValue) {
    return answer(tree::find(root_, write.base));
  }
  return result;
}

void Instance::share(Peers& peers, std::uint64_t mark) {
  std::lock_guard lock(mutex_);
  peers_ = &peers;
  changeMark_ = mark;
}

void Instance::applyChange(const Sets& sets, std::uint64_t mark) {
  std::lock_guard lock(mutex_);
  changeMark_ = std::max(changeMark_, mark);
  if (sets.empty()) {
    return;
  }
  Write w;
  w.sets = sets;
  for (const auto& [owner, delta] : ownerGrowth(w)) {
    auto& bytes = storedBytes_[owner];
    bytes = static_cast<std::size_t>(static_cast<long long>(bytes) + delta);
    if (bytes == 0) {
      storedBytes_.erase(owner);
    }
  }
  for (const auto& [path, value] : sets) {
    tree::set(root_, path, value);
  }
  // Committed already: the empty job only gives the change its place among this instance's
  // writes, which the watches are sent in.
  lastSeq_ = store_.submit([](Sql&) {});
  notifyWatches(sets);
}

void Instance::undo(const std::shared_ptr<const std::uint64_t>& seqOf, std::uint64_t conflictNo,
                    Sql& sql) {
  // The job may fail before write() has learnt its number: that is known under the lock.
  std::lock_guard lock(mutex_);
  const bool conflict = conflictNo != 0;
  if (conflict && conflictNo == conflicted_.load()) {
    // Writes judged from here on no longer see what it changed.
    conflictSeenThrough_ = writes_;
  }
  const std::uint64_t seq = *seqOf;
  auto failed = pending_.find(seq);
  if (failed == pending_.end()) {
    return;
  }
  const std::shared_ptr<const Sets> sets = failed->second;
  pending_.erase(failed);
  for (const auto& [path, value] : *sets) {
    (void)value;
    std::optional<tree::Path> scalarAt;
    tree::Json fromFile = fileValue(sql, id_, path, scalarAt);
    const tree::Path at = scalarAt.value_or(path);
    // After a conflict the later writes are refused too: none of them goes back on.
    std::vector<const Set*> later;
    for (auto it = pending_.upper_bound(seq); !conflict && it != pending_.end(); ++it) {
      for (const auto& set : *it->second) {
        if (overlaps(set.first, at)) {
          later.push_back(&set);
        }
      }
    }
    tree::set(root_, at, applyAt(std::move(fromFile), at, later));
  }
  countStoredBytes();
  resyncWatches(*sets);
}

std::vector<std::shared_ptr<Instance::Watch>> Instance::watchesOn(const Sets& sets) const {
  std::vector<std::shared_ptr<Watch>> reached;
  std::unordered_set<const Watch*> seen;
  auto reach = [&](const WatchNode& node) {
    for (const auto& w : node.here) {
      if (seen.insert(w.get()).second) {
        reached.push_back(w);
      }
    }
  };
  std::function<void(const WatchNode&)> reachBelow = [&](const WatchNode& node) {
    reach(node);
    for (const auto& [key, child] : node.children) {
      reachBelow(*child);
    }
  };
  for (const auto& [path, value] : sets) {
    const WatchNode* node = &watchRoot_;
    for (std::size_t i = 0; node != nullptr; ++i) {
      if (i == path.size()) {
        reachBelow(*node);
        break;
      }
      reach(*node);
      auto it = node->children.find(path[i]);
      node = it != node->children.end() ? it->second.get() : nullptr;
    }
  }
  return reached;
}

void Instance::queueWake(const std::vector<std::shared_ptr<Watch>>& reached, std::uint64_t seq) {
  {
    std::lock_guard lock(wakeMutex_);
    for (const auto& w : reached) {
      w->wakeSeq = std::max(w->wakeSeq, seq);
      if (!w->queued) {
        w->queued = true;
        toWake_.push_back(w);
      }
    }
    wakeTop_ = std::max(wakeTop_, seq);
  }
  wakeCv_.notify_one();
}

void Instance::resyncWatches(const Sets& sets) {
  const auto reached = watchesOn(sets);
  for (const auto& w : reached) {
    std::lock_guard lock(w->mutex);
    w->overflowed = true;
    w->pending.clear();
    w->pendingBytes = 0;
  }
  queueWake(reached, lastSeq_);
}

void Instance::notifyWatches(const Sets& sets) {
  if (watchCount_ == 0) {
    return;
  }
  const std::uint64_t seq = lastSeq_;
  const auto reached = watchesOn(sets);
  if (reached.empty()) {
    return;
  }
  std::shared_ptr<Change> change;
  for (const auto& w : reached) {
    if (!w->changes) {
      continue;
    }
    if (!change) {
      change = std::make_shared<Change>();
      change->seq = seq;
      change->sets = sets;
      for (const auto& [path, value] : sets) {
        change->bytes += approxBytes(value) + 32 * path.size();
      }
      change->held = changeBytes_;
      *changeBytes_ += change->bytes;
    }
    std::lock_guard lock(w->mutex);
    if (w->overflowed) {
      continue;
    }
    // A watch that has sent all it had always takes the next change; one that is behind is
    // dropped before it holds more than its share.
    if (!w->pending.empty() &&
        (w->pendingBytes + change->bytes > kWatchBacklog || changeBytes_->load() > kChangeBudget)) {
      w->overflowed = true;
      w->pending.clear();
      w->pendingBytes = 0;
      continue;
    }
    w->pending.push_back(change);
    w->pendingBytes += change->bytes;
  }
  queueWake(reached, seq);
}

void Instance::wakeWhenCommitted() {
  std::unique_lock lock(wakeMutex_);
  while (true) {
    wakeCv_.wait(lock, [this] { return wakerStopping_ || !toWake_.empty(); });
    if (wakerStopping_) {
      return;
    }
    const std::uint64_t top = wakeTop_;
    lock.unlock();
    // A write that failed has resynced its watches already (undo runs before it settles).
    bool failed = false;
    try {
      store_.waitSettled(top);
    } catch (const std::exception&) {
      failed = true;
    }
    lock.lock();
    if (wakerStopping_) {
      return;
    }
    if (!failed && top > committed_) {
      committed_ = top;
    }
    std::vector<std::shared_ptr<Watch>> later;
    for (auto& w : toWake_) {
      if (!failed && w->wakeSeq > top) {
        later.push_back(std::move(w));
        continue;
      }
      if (failed) {
        // What these watches hold may never have been stored: they start again from a read.
        std::lock_guard hold(w->mutex);
        w->overflowed = true;
        w->pending.clear();
        w->pendingBytes = 0;
      }
      w->queued = false;
      if (w->active) {
        w->onChange();
      }
    }
    toWake_ = std::move(later);
  }
}

std::shared_ptr<Instance::Watch> Instance::watch(tree::Path path, bool changes,
                                                 std::function<void()> onChange) {
  auto w = std::make_shared<Watch>();
  w->path = std::move(path);
  w->changes = changes;
  w->onChange = std::move(onChange);
  std::lock_guard lock(mutex_);
  {
    std::lock_guard wakeLock(wakeMutex_);
    if (!waker_.joinable() && !wakerStopping_) {
      waker_ = std::thread([this] { wakeWhenCommitted(); });
    }
  }
  WatchNode* node = &watchRoot_;
  for (const auto& key : w->path) {
    auto& child = node->children[key];
    if (!child) {
      child = std::make_unique<WatchNode>();
    }
    node = child.get();
  }
  node->here.push_back(w);
  ++watchCount_;
  return w;
}

void Instance::unwatch(const std::shared_ptr<Watch>& watch) {
  if (!watch) {
    return;
  }
  {
    std::lock_guard lock(mutex_);
    std::vector<WatchNode*> trail{&watchRoot_};
    for (const auto& key : watch->path) {
      auto it = trail.back()->children.find(key);
      if (it == trail.back()->children.end()) {
        break;
      }
      trail.push_back(it->second.get());
    }
    if (trail.size() == watch->path.size() + 1) {
      auto& here = trail.back()->here;
      if (auto it = std::find(here.begin(), here.end(), watch); it != here.end()) {
        *it = std::move(here.back());
        here.pop_back();
        --watchCount_;
      }
      // Nodes left with no watch and nothing below go, so the index stays the size of the
      // watches it holds.
      for (std::size_t i = trail.size() - 1; i > 0; --i) {
        if (!trail[i]->here.empty() || !trail[i]->children.empty()) {
          break;
        }
        trail[i - 1]->children.erase(watch->path[i - 1]);
      }
    }
  }
  std::lock_guard lock(wakeMutex_);
  watch->active = false;
}

Instance::Taken Instance::take(Watch& watch) {
  const std::uint64_t upTo = committed_.load();
  Taken taken;
  std::lock_guard lock(watch.mutex);
  if (watch.overflowed) {
    taken.overflowed = true;
    return taken;
  }
  while (!watch.pending.empty() && watch.pending.front()->seq <= upTo) {
    watch.pendingBytes -= watch.pending.front()->bytes;
    taken.changes.push_back(std::move(watch.pending.front()));
    watch.pending.pop_front();
  }
  return taken;
}

std::size_t Instance::watchCount() const {
  std::lock_guard lock(mutex_);
  return watchCount_;
}

void Instance::shutdown() {
  {
    std::lock_guard lock(mutex_);
    watchRoot_.children.clear();
    watchRoot_.here.clear();
    watchCount_ = 0;
  }
  {
    std::lock_guard lock(wakeMutex_);
    wakerStopping_ = true;
    toWake_.clear();
  }
  wakeCv_.notify_all();
  if (waker_.joinable()) {
    waker_.join();
  }
}

const std::string& Instance::Change::textFor(const tree::Path& at,
                                             const std::function<std::string()>& make) const {
  std::lock_guard lock(textMutex);
  for (const auto& [path, text] : texts) {
    if (path == at) {
      return text;
    }
  }
  texts.emplace_back(at, make());
  return texts.back().second;
}

Instance::Change::~Change() {
  if (held) {
    *held -= bytes;
  }
}

void loadInstances(Store& store, std::vector<Instance*> instances, std::uint64_t* mark) {
  std::vector<tree::Json> roots(instances.size());
  store.read([&](Sql& sql) {
    if (mark != nullptr) {
      sql.exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
      auto q = sql.query("SELECT COALESCE(MAX(seq), 0) FROM changes");
      *mark = q.step() ? static_cast<std::uint64_t>(q.integer(0)) : 0;
    }
    auto q = sql.query("SELECT inst, path, value FROM nodes");
    while (q.step()) {
      auto inst = static_cast<std::size_t>(q.integer(0));
      for (std::size_t i = 0; i < instances.size(); ++i) {
        if (static_cast<std::size_t>(instances[i]->id()) == inst) {
          tree::set(roots[i], tree::parsePath(q.text(1)), tree::Json::parse(q.text(2)));
        }
      }
    }
    if (mark != nullptr) {
      sql.exec("COMMIT");
    }
  });
  for (std::size_t i = 0; i < instances.size(); ++i) {
    instances[i]->load(std::move(roots[i]));
  }
}

void commitSets(Instance& instance, tree::Path base,
                std::vector<std::pair<tree::Path, tree::Json>> sets) {
  // No ifMatch, check or byte limit is set, so those refusals cannot occur. The instance's lock is
  // free again while this waits for the commit.
  Instance::Write w;
  w.base = std::move(base);
  w.wantValue = false;
  for (auto& [path, value] : sets) {
    w.sets.emplace_back(std::move(path), tree::canonical(value));
  }
  instance.store().waitCommitted(instance.write(w).seq);
}

} // namespace zv::server
