#pragma once

#include "server/shared_tree.h"
#include "server/store.h"
#include "server/tree.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zv::server {

// An error with the HTTP status it should be answered with.
struct HttpError : std::runtime_error {
  HttpError(int status, const std::string& message) : std::runtime_error(message), status(status) {}
  int status;
};

// What server instances sharing one PostgreSQL store do together.
class Peers {
public:
  virtual ~Peers() = default;
  // Names this server instance in the change table.
  virtual const std::string& origin() const = 0;
  // Applies every change the other instances committed so far.
  virtual void catchUp() = 0;
  // Runs fn, caught up, while no other server instance runs the job of that name; one killed
  // half-way lets go of it with its connection.
  virtual void alone(const std::string& job, const std::function<void()>& fn) = 0;
};

// One realtime database instance: its tree lives in memory under one lock and every change is
// also handed to the store in the same order, so memory and file agree once the store commits.
// The tree is of shared immutable nodes: under the lock a read only takes hold of its node, and
// copies it out, hashes and runs its query after letting go.
// Readers and watchers wait for the commit of the last change they could see, so nobody is shown
// a value that a crash could still take back.
class Instance {
public:
  Instance(int id, std::string name, Store& store)
      : id_(id), name_(std::move(name)), store_(store) {}
  // Drops the watches, then waits for the store to settle this instance's writes, whose undo
  // would need it.
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  const std::string& name() const { return name_; }
  int id() const { return id_; }
  // Fills the tree from the file at start.
  void load(tree::Json root);

  struct Snapshot {
    tree::Json value; // stored form
    std::string etag;
    std::uint64_t seq = 0;
    std::uint64_t failures = 0; // the store's failed writes when it was taken
  };
  Snapshot read(const tree::Path& path, const tree::Query& query) const;
  // A read the caller's writes are not judged on (JudgeScope): for what changes rarely and may be
  // a moment old, such as the tournament catalogue a competition write is checked against.
  tree::Json readUnjudged(const tree::Path& path) const;
  // Waits until what the snapshot shows is durable. False when a write it may show failed and
  // was undone meanwhile: read again.
  bool settled(const Snapshot& snap) const;

  struct Write {
    tree::Path base;
    std::vector<std::pair<tree::Path, tree::Json>> sets; // canonical values; null removes
    std::optional<std::string> ifMatch;
    // Access rules, run under the lock against the current tree; throws HttpError to refuse.
    std::function<void(const tree::NodePtr& root)> check;
    // Refuses (413) a write that would leave an owner of the main database's owned subtrees
    // (rules::kOwnedAreas) with more stored bytes than this.
    std::optional<std::size_t> ownerBytesLimit;
    // False when the caller may not see the value at base: the result then carries none.
    bool wantValue = true;
  };
  struct Result {
    bool applied = false;
    tree::Json value; // at base: the new value, or the current one when not applied
    std::string etag;
    std::uint64_t seq = 0;
  };
  // Applies (or refuses) at once; the caller waits for store().waitCommitted(seq) before telling
  // anyone it happened.
  Result write(const Write& write);
  Store& store() { return store_; }

  // From here on each write is recorded in the change table for the other server instances on
  // the store, and refused (StoreConflict) when one of theirs was committed to this database
  // after the change the write was judged on (see JudgeScope).
  void share(Peers& peers, std::uint64_t mark);
  Peers* peers() const { return peers_; }
  // Applies change number `mark` of the change table, committed by another server instance, to
  // the tree and to the watches like a write made here; with no sets only the mark moves on.
  void applyChange(const std::vector<std::pair<tree::Path, tree::Json>>& sets, std::uint64_t mark);

  // One write as watches see it: its sets in order and its place in the store. Shared by every
  // watch it reaches, and freed once the last of them has sent it.
  struct Change {
    std::uint64_t seq = 0;
    std::vector<std::pair<tree::Path, tree::Json>> sets; // canonical values; null removes
    std::size_t bytes = 0;                               // about what it holds in memory
    // The text a watch at `at` is sent for it, made once for all the watches on that path.
    const std::string& textFor(const tree::Path& at,
                               const std::function<std::string()>& make) const;
    ~Change();

  private:
    friend class Instance;
    std::shared_ptr<std::atomic<std::size_t>> held; // the instance's total, less this on free
    mutable std::mutex textMutex;
    mutable std::list<std::pair<tree::Path, std::string>> texts;
  };

  class Watch {
  public:
    tree::Path path;
    // False: the watch only hears that something changed and reads its value again (queries,
    // whose results a change cannot be applied to).
    bool changes = true;

  private:
    friend class Instance;
    std::function<void()> onChange;
    // Under the instance's wake lock.
    bool active = true;
    bool queued = false;
    std::uint64_t wakeSeq = 0;
    // Under its own lock.
    std::mutex mutex;
    std::deque<std::shared_ptr<const Change>> pending;
    std::size_t pendingBytes = 0;
    bool overflowed = false;
  };
  // Calls onChange once what a write changed under, at or above `path` is committed. It runs on
  // the instance's waker thread, so it must only pass the news on (never block, never call
  // back in). A watch's changes wait for take(); `changes` false keeps none.
  std::shared_ptr<Watch> watch(tree::Path path, bool changes, std::function<void()> onChange);
  // Once it returns, the watch's onChange never runs again.
  void unwatch(const std::shared_ptr<Watch>& watch);
  struct Taken {
    std::vector<std::shared_ptr<const Change>> changes; // committed ones, oldest first
    // The watch fell too far behind: its changes were dropped and it should be read again.
    bool overflowed = false;
  };
  Taken take(Watch& watch);
  std::size_t watchCount() const;
  // Drops every watch; no onChange runs once it returns.
  void shutdown();

private:
  using Sets = std::vector<std::pair<tree::Path, tree::Json>>;
  // How many stored bytes the write adds (or takes) for each owner it reaches.
  std::map<std::string, long long> ownerGrowth(const Write& write) const;
  void countStoredBytes();
  // Takes a write the store could not save back out of the tree: the paths it set get what the
  // file holds there, with the writes after it that are not in the file yet applied on top.
  // conflictNo: the write's number when it failed as a conflict, else 0. The paths then get only
  // what the file holds: the later writes that saw it fail too.
  void undo(const std::shared_ptr<const std::uint64_t>& seqOf, std::uint64_t conflictNo, Sql& sql);

  int id_;
  std::string name_;
  Store& store_;
  Peers* peers_ = nullptr;
  // The watches on these paths, above them and below them, each once.
  std::vector<std::shared_ptr<Watch>> watchesOn(const Sets& sets) const;
  // Hands the write to the watches it reaches.
  void notifyWatches(const Sets& sets);
  // The watches a failed write reached start again from a read.
  void resyncWatches(const Sets& sets);
  void queueWake(const std::vector<std::shared_ptr<Watch>>& reached, std::uint64_t seq);
  void wakeWhenCommitted();

  mutable std::mutex mutex_;
  std::shared_ptr<tree::Node> root_;
  std::unordered_map<std::string, std::size_t> storedBytes_; // by owner
  std::uint64_t lastSeq_ = 0;
  // The last change of the change table the tree holds.
  std::uint64_t changeMark_ = 0;
  // Writes by number, and the last one another instance's commit refused, with the last number
  // judged before its undo (all, until it is undone): those in between were judged on what it
  // changed, so they are refused as well (without widening the span, which under steady load
  // would never close). Both set on the store's writer thread.
  std::uint64_t writes_ = 0;
  std::atomic<std::uint64_t> conflicted_{0};
  std::atomic<std::uint64_t> conflictSeenThrough_{0};
  // The sets of the writes handed to the store and maybe not settled yet, by sequence number.
  std::map<std::uint64_t, std::shared_ptr<const Sets>> pending_;

  // Watches by path: a write walks its own path and the subtree below it, nothing else.
  struct WatchNode {
    std::unordered_map<std::string, std::unique_ptr<WatchNode>> children;
    std::vector<std::shared_ptr<Watch>> here;
  };
  WatchNode watchRoot_;
  std::size_t watchCount_ = 0;
  std::shared_ptr<std::atomic<std::size_t>> changeBytes_ =
      std::make_shared<std::atomic<std::size_t>>(0);

  // The waker: one thread for all the instance's watches, waking each once the store has
  // committed the write that reached it.
  std::mutex wakeMutex_;
  std::condition_variable wakeCv_;
  std::vector<std::shared_ptr<Watch>> toWake_;
  std::uint64_t wakeTop_ = 0;
  bool wakerStopping_ = false;
  std::atomic<std::uint64_t> committed_{0};
  std::thread waker_;
};

// Loads both instances' trees from the store; with `mark`, in one snapshot with the last change
// of the change table it holds.
void loadInstances(Store& store, std::vector<Instance*> instances, std::uint64_t* mark = nullptr);

// While one lives on a thread, a read or write of an instance is judged on the change of the
// change table the instance held when the scope first touched it: a write fails as a
// StoreConflict once another server instance committed after it to a database it touched.
class JudgeScope {
public:
  JudgeScope();
  ~JudgeScope();
  JudgeScope(const JudgeScope&) = delete;
  JudgeScope& operator=(const JudgeScope&) = delete;
  // What a call was judged on in one database: the change it had seen when it first touched
  // it, and the paths it read or wrote there since.
  struct Judged {
    std::int64_t db = 0;
    std::uint64_t mark = 0;
    std::vector<std::string> paths; // joined
  };
  // The mark the innermost scope holds for the instance, `now` when it has none yet (kept);
  // `path` joins what the scope is judged on there.
  static std::uint64_t markOf(const Instance& instance, std::uint64_t now, const tree::Path& path);
  // Each database the innermost scope touched, the instance's among them with `paths` added: a
  // write is judged on them all (a competition list's write on the main catalogue, say).
  static std::vector<Judged> marksWith(const Instance& instance, std::uint64_t now,
                                       const std::vector<tree::Path>& paths);
  // Catches up the instances this scope touched.
  void catchUp() const;

private:
  JudgeScope* outer_;
  struct Mark {
    const Instance* instance;
    std::uint64_t mark;
    std::set<std::string> paths;
  };
  std::vector<Mark> marks_;
};

// Tries of a call before a conflict with other server instances is answered 503.
inline constexpr int kJudgeTries = 10;

// Runs fn in a scope of its own; when another server instance's commit overtook it, catches up
// and runs it again from the start, judged on the fresh data.
template <typename F> decltype(auto) judged(F&& fn) {
  for (int attempt = 1;; ++attempt) {
    JudgeScope scope;
    try {
      return fn();
    } catch (const StoreConflict&) {
      if (attempt == kJudgeTries) {
        throw HttpError(503, "other server instances kept changing the same data; try again");
      }
      scope.catchUp();
    }
  }
}

// Runs fn while no other server instance on the store runs `job` (alone in any case with SQLite,
// whose folder only one server holds).
void runAlone(Instance& main, const std::string& job, const std::function<void()>& fn);

// A change the server makes itself (admin commands, functions, jobs): `sets` under `base`, values
// made canonical here (null removes), committed before it returns.
void commitSets(Instance& instance, tree::Path base,
                std::vector<std::pair<tree::Path, tree::Json>> sets);

} // namespace zv::server
