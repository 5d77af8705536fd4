// The database client: REST reads and writes, ETag transactions, SSE watches.

#include "platform/services/http_database.h"
#include "platform/engine/log.h"
#include "platform/services/db_path.h"
#include "platform/services/memory_database.h"
#include "platform/services/url.h"

#include <atomic>
#include <condition_variable>
#include <random>
#include <thread>

namespace zv::services {
namespace {

using namespace std::chrono_literals;

// Talks to a REST database: plain reads and writes run as single pool jobs, transactions loop
// between pool and main thread, and a watch keeps a thread of its own on an event stream. A
// transaction reads a value with its ETag on a worker, runs the caller's step on the main thread,
// writes conditionally on a worker, and after a conflict backs off and reads again. A watch feeds
// stream bytes through the event parser, folds the events into one stored value and emits it when
// its readable form changes. Callbacks reach the main thread through the context's queue, and jobs
// hold shared pointers to the client or transaction so that both outlive the call that started
// them.
std::string lastKey(const std::string& path) {
  auto keys = splitPath(path);
  return keys.empty() ? std::string() : keys.back();
}

// Parsing with exceptions turned off yields a discarded value for bad input, which becomes a
// failed result here instead of a throw on a worker thread.
Result<Json> parseBody(const HttpResponse& response) {
  auto value = Json::parse(response.body, nullptr, false);
  if (value.is_discarded()) {
    return Result<Json>::fail("the database answered with malformed JSON");
  }
  return Result<Json>::ok(std::move(value));
}

// Picks a random wait from 0 to the cap, both included. One conflict gives a cap of 10 << 1 = 20
// ms, five give 320, and from six on 640 is cut to 500. The inner limit of 10 keeps the shift from
// overflowing at high counts. The generator is per thread, so workers need no lock.
int backoffMillis(int conflicts) {
  // Exponential back-off with jitter spreads competing writers apart; without it, fifty clients
  // on one hot path keep knocking each other out and a transaction can lose every round.
  thread_local std::minstd_rand random{std::random_device{}()};
  int cap = std::min(10 << std::min(conflicts, 10), 500);
  return static_cast<int>(random() % static_cast<unsigned>(cap + 1));
}

class HttpDatabase final : public DatabaseBackend,
                           public std::enable_shared_from_this<HttpDatabase> {
public:
  HttpDatabase(std::string baseUrl, HttpContext context)
      : base_(std::move(baseUrl)), context_(std::move(context)) {
    // address() adds its own slash after the base, so "db/main//" is cut to "db/main" to keep
    // double slashes out of the URLs.
    while (!base_.empty() && base_.back() == '/') {
      base_.pop_back();
    }
  }

  void get(const std::string& path, const QueryParams& query, ValueCallback done) override {
    if (auto problem = pathProblem(path)) {
      return deliver<Snapshot>(*context_.queue, done, Result<Snapshot>::fail(*problem));
    }
    // The job may run after the caller has dropped the client, so it holds a shared pointer rather
    // than a bare `this`.
    auto self = shared_from_this();
    runInBackground<Snapshot>(
        context_, requestName("GET", address(path, query)),
        [self, path, query]() -> Result<Snapshot> {
          HttpRequest request{"GET", self->address(path, query)};
          authorize(self->context_, request);
          auto response = sendRead(self->context_, request);
          if (response.status != 200) {
            return Result<Snapshot>::fail(describeFailure(response));
          }
          auto body = parseBody(response);
          if (!body.done()) {
            return Result<Snapshot>::fail(body.error);
          }
          return Result<Snapshot>::ok(Snapshot{lastKey(path), std::move(body.value)});
        },
        std::move(done));
  }

  void set(const std::string& path, Json value, DoneCallback done) override {
    write("PUT", path, std::move(value), std::move(done));
  }

  void update(const std::string& path, Json children, DoneCallback done) override {
    // PATCH merges child by child, so a scalar or array has no meaning here; it is turned down
    // before a request is made, and the caller still gets the answer through the queue.
    if (!children.is_object()) {
      return deliver<Empty>(*context_.queue, done,
                            Result<Empty>::fail("an update needs an object of children"));
    }
    write("PATCH", path, std::move(children), std::move(done));
  }

  void remove(const std::string& path, DoneCallback done) override {
    // The null only fills the parameter: write() leaves the body out for DELETE.
    write("DELETE", path, nullptr, std::move(done));
  }

  void transaction(const std::string& path, TransactionStep step,
                   TransactionCallback done) override;

  WatchHandle watch(const std::string& path, const QueryParams& query,
                    ValueCallback onValue) override;

  // Keys are encoded one at a time, so a slash between keys stays a separator while special
  // characters inside a key are escaped. "a b/c" ends in "/a%20b/c.json", and the root path,
  // having no keys, ends in "/.json".
  std::string address(const std::string& path, const QueryParams& query = {}) const {
    std::string url = base_ + "/";
    bool first = true;
    for (const auto& key : splitPath(path)) {
      if (!first) {
        url.push_back('/');
      }
      url += percentEncode(key);
      first = false;
    }
    url += ".json";
    Fields fields;
    if (!query.orderByChild.empty()) {
      // Query values travel as JSON, so a child name is sent with its quotes: score becomes
      // "score". Dumping equalTo likewise keeps the number 5 apart from the string "5".
      fields.emplace_back("orderBy", Json(query.orderByChild).dump());
    }
    if (query.equalTo) {
      fields.emplace_back("equalTo", query.equalTo->dump());
    }
    if (query.limitToFirst) {
      fields.emplace_back("limitToFirst", std::to_string(*query.limitToFirst));
    }
    return withQuery(url, fields);
  }

  const HttpContext& context() const { return context_; }

private:
  // Shared by set, update and remove. It sends through the transport directly instead of sendRead,
  // because a second try could apply the same write twice.
  void write(const std::string& method, const std::string& path, Json value, DoneCallback done) {
    if (auto problem = pathProblem(path)) {
      return deliver<Empty>(*context_.queue, done, Result<Empty>::fail(*problem));
    }
    auto self = shared_from_this();
    runInBackground<Empty>(
        context_, requestName(method, address(path)),
        [self, method, path, value = std::move(value)]() -> Result<Empty> {
          HttpRequest request{method, self->address(path)};
          if (method != "DELETE") {
            request.body = value.dump();
          }
          authorize(self->context_, request);
          auto response = self->context_.transport->send(request);
          // Integer division accepts the whole 2xx range, so a 204 without a body counts as
          // success just as a 200 does.
          if (response.status / 100 != 2) {
            return Result<Empty>::fail(describeFailure(response));
          }
          return Result<Empty>::ok({});
        },
        std::move(done));
  }

  std::string base_;
  HttpContext context_;
};

// One transaction in flight. It moves between the pool (reads and writes) and the main thread
// (the step); each hand-over goes through a locked queue, so only one thread touches it at a time.
struct Transaction : std::enable_shared_from_this<Transaction> {
  std::shared_ptr<HttpDatabase> database;
  std::weak_ptr<WorkerPool> pool;
  std::string path;
  TransactionStep step;
  TransactionCallback done;
  // The value the step sees and the ETag it was read with belong together: adopt() replaces both
  // from one answer, and write() relies on the tag describing this value.
  Json current;
  std::string etag;
  // Counts runs of the step, the first included. It sets the back-off and the give-up point, and
  // is copied into every result, failed ones too.
  int runs = 0;

  MainQueue& queue() { return *database->context().queue; }

  // For callers that may be on a worker thread: the result goes through the queue so that `done`
  // runs on the main thread.
  void finish(Result<TransactionOutcome> result) {
    result.value.runs = runs;
    deliver<TransactionOutcome>(queue(), done, std::move(result));
  }

  // On the main thread: no need to go through the queue again.
  void finishHere(Result<TransactionOutcome> result) {
    result.value.runs = runs;
    if (done) {
      done(result);
    }
  }

  // Returns false when the pool is gone or does not take the job; the job's second callback
  // reports cancellation for one that was taken but is dropped at shutdown. Both hold the
  // transaction through a shared pointer, since nothing else keeps it alive between steps.
  bool toPool(const std::string& method, std::function<void()> work,
              std::chrono::milliseconds delay = 0ms) {
    auto workers = pool.lock();
    if (!workers) {
      return false;
    }
    auto self = shared_from_this();
    return workers->postAfter(
        delay, WorkerPool::Job{
                   std::move(work),
                   [self] { self->finish(Result<TransactionOutcome>::cancel("shutting down")); },
                   requestName(method, database->address(path))});
  }

  void start() {
    auto self = shared_from_this();
    if (!toPool("GET", [self] { self->read(); })) {
      finish(Result<TransactionOutcome>::cancel("shutting down"));
    }
  }

  // Worker: first read of the value with its ETag.
  void read() {
    HttpRequest request{"GET", database->address(path)};
    authorize(database->context(), request);
    auto response = sendRead(database->context(), request);
    if (response.status != 200) {
      return finish(Result<TransactionOutcome>::fail(describeFailure(response)));
    }
    if (!adopt(response)) {
      return;
    }
    toMain();
  }

  // Takes value and ETag from a 200 or a 412 answer alike. On failure it has already finished the
  // transaction, so a caller that gets false must just return; finishing again would call `done`
  // twice.
  bool adopt(const HttpResponse& response) {
    auto body = parseBody(response);
    etag = response.header("etag");
    if (!body.done() || etag.empty()) {
      finish(Result<TransactionOutcome>::fail(
          body.done() ? "the database sent no ETag for a transaction" : body.error));
      return false;
    }
    current = std::move(body.value);
    return true;
  }

  void toMain() {
    auto self = shared_from_this();
    queue().post([self] { self->runStep(); });
  }

  // Main thread.
  void runStep() {
    // No step (which may touch game state) for a write that could not go out anyway.
    auto workers = pool.lock();
    if (!workers || workers->stopping()) {
      return finishHere(Result<TransactionOutcome>::cancel("shutting down"));
    }
    ++runs;
    std::optional<Json> next;
    // The step is the caller's code running inside a main-thread queue job, so an exception from
    // it ends this transaction as a failure rather than escaping into the queue.
    try {
      next = step(current);
    } catch (const std::exception& e) {
      return finishHere(
          Result<TransactionOutcome>::fail(std::string("transaction step threw: ") + e.what()));
    }
    // A step that returns nothing declines to write. That is a successful result, not an error,
    // and it carries the value the step was shown.
    if (!next) {
      auto result = Result<TransactionOutcome>::ok({});
      result.value.snapshot = Snapshot{lastKey(path), current};
      return finishHere(result);
    }
    auto self = shared_from_this();
    if (!toPool("PUT", [self, value = std::move(*next)] { self->write(value); })) {
      finishHere(Result<TransactionOutcome>::cancel("shutting down"));
    }
  }

  // Worker: the conditional write.
  void write(const Json& value) {
    HttpRequest request{"PUT", database->address(path)};
    request.body = value.dump();
    // Makes the server apply the write only if the value still has the ETag that was read;
    // otherwise it answers 412 and nothing of another writer is overwritten.
    request.headers.emplace_back("if-match", etag);
    authorize(database->context(), request);
    auto response = database->context().transport->send(request);
    if (response.status / 100 == 2) {
      // The snapshot is built from the value sent, not from the answer's body. It is pruned first
      // so that the caller sees it as it is kept in the tree.
      Json stored = value;
      prune(stored);
      auto result = Result<TransactionOutcome>::ok({});
      result.value.committed = true;
      result.value.snapshot = Snapshot{lastKey(path), std::move(stored)};
      return finish(result);
    }
    // Running the step again here could apply its change twice, for example adding to a counter
    // two times, so a lost answer ends the transaction with the doubt spelled out.
    if (!response.answered()) {
      return finish(Result<TransactionOutcome>::fail(
          "no answer to the write, which may or may not have been applied: " +
          describeFailure(response)));
    }
    // Only 412 means that another writer got in first; other refusals would meet the same answer
    // again and end the transaction at once.
    if (response.status != 412) {
      return finish(Result<TransactionOutcome>::fail(describeFailure(response)));
    }
    if (!adopt(response)) {
      return;
    }
    // `runs` includes the first run, so with 40 re-runs allowed, a conflict on run 40 still goes
    // round again and one on run 41 gives up. The result then carries the value from the last 412.
    if (runs > kTransactionReruns) {
      auto result = Result<TransactionOutcome>::fail(
          "gave up after " + std::to_string(kTransactionReruns) + " conflicting writes");
      result.value.snapshot = Snapshot{lastKey(path), current};
      return finish(result);
    }
    // The value that beat us is stale by the time the back-off ends; read it afresh then.
    auto self = shared_from_this();
    toPool(
        "GET", [self] { self->read(); }, std::chrono::milliseconds(backoffMillis(runs)));
  }
};

void HttpDatabase::transaction(const std::string& path, TransactionStep step,
                               TransactionCallback done) {
  if (auto problem = pathProblem(path)) {
    return deliver<TransactionOutcome>(*context_.queue, done,
                                       Result<TransactionOutcome>::fail(*problem));
  }
  // The local pointer goes away when this returns; from then on the transaction lives only through
  // the jobs that capture it, and is freed after the last one.
  auto tx = std::make_shared<Transaction>();
  tx->database = shared_from_this();
  tx->pool = context_.pool;
  tx->path = path;
  tx->step = std::move(step);
  tx->done = std::move(done);
  tx->start();
}

// A value watch: its own thread holds one event stream open, reconnecting after a dropped
// connection, and hands every changed value to the main thread.
class Watch {
public:
  // Initialisers run in the order the fields are declared: firstValue_ uses database_ and path_,
  // so it must stay below them. The thread starts in the body, once every field it touches exists.
  Watch(std::shared_ptr<HttpDatabase> database, std::string path, QueryParams query,
        ValueCallback onValue)
      : database_(std::move(database)), path_(std::move(path)), query_(std::move(query)),
        onValue_(std::move(onValue)), alive_(std::make_shared<std::atomic<bool>>(true)),
        firstValue_(database_->context().pool->beginOutside("WATCH /" + path_)) {
    thread_ = std::thread([this] { run(); });
  }

  ~Watch() { stop(); }

  // The order matters. Clearing alive_ silences results already queued, stopping_ and the
  // notification end a back-off sleep, and the canceller breaks an open stream; only then can the
  // join return. Calling it again, as the destructor does after a handle has, is harmless.
  void stop() {
    alive_->store(false);
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    canceller_.cancel();
    if (thread_.joinable()) {
      thread_.join();
    }
    // A watch stopped before its first value would otherwise leave its entry open in the pool.
    firstValueArrived();
  }

private:
  // The queued job captures copies of the flag and the callback, never `this`, because it may run
  // after the watch has been destroyed.
  void emit(Result<Snapshot> result) {
    auto alive = alive_;
    auto callback = onValue_;
    database_->context().queue->post([alive, callback, result = std::move(result)] {
      // Removed watches stay silent, even for events already on their way.
      if (alive->load() && callback) {
        callback(result);
      }
    });
    firstValueArrived();
  }

  // Until its first value (or failure) is on the main-thread queue, a watch is like a read.
  void firstValueArrived() {
    // Both the watch thread and stop() come through here; the atomic exchange lets only the first
    // of them close the pool entry.
    if (!firstValueDone_.exchange(true)) {
      database_->context().pool->endOutside(firstValue_);
    }
  }

  // True after the full delay, false once stopped. The predicate covers spurious wake-ups and a
  // stop that came before the wait began.
  bool sleepUnlessStopped(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, delay, [this] { return stopping_; });
  }

  void run() {
    auto delay = 250ms;
    // Held in stored form and kept across reconnects, so that a patch has the earlier value to
    // land on.
    Json value;
    bool delivered = false;
    Json last;
    while (alive_->load()) {
      HttpRequest request{"GET", database_->address(path_, query_)};
      request.headers.emplace_back("Accept", "text/event-stream");
      request.connectTimeout = 5s;
      request.timeout = 60s;
      // Done anew for each connection, so a reconnect after a revoked or expired token picks up
      // the current one.
      authorize(database_->context(), request);
      // A new parser for each connection keeps half an event from a dropped stream from being
      // joined to the start of the next.
      EventStreamParser parser;
      bool fatal = false;
      bool gotEvent = false;
      bool resync = false;
      auto response = database_->context().transport->stream(
          request,
          [&](std::string_view piece) {
            for (auto& event : parser.feed(piece)) {
              if (event.name == "cancel") {
                emit(Result<Snapshot>::fail("the database ended the watch: " + event.data));
                fatal = true;
                return false;
              }
              if (event.name == "auth_revoked") {
                return false; // reconnect with a fresh token
              }
              if (event.name == "resync") {
                resync = true; // the server dropped us; a new stream starts with the value
                return false;
              }
              if (event.name != "put" && event.name != "patch") {
                continue;
              }
              // Unparsable data gives a discarded value, which is not an object, so
              // applyWatchEvent turns it down and the stream goes on.
              auto payload = Json::parse(event.data, nullptr, false);
              if (!applyWatchEvent(value, event.name, payload)) {
                logWarning("watch of /" + path_ + ": ignored a malformed event");
                continue;
              }
              gotEvent = true;
              // Kept as stored, so that changes inside lists land; shown as a read shows it.
              Json shown = toRead(value);
              // A reconnect sends the whole value again; comparing with the last one shown hides
              // the repeat. The separate flag is needed because `last` starts as null, and a first
              // value of null must still be delivered.
              if (!delivered || shown != last) {
                delivered = true;
                last = shown;
                emit(Result<Snapshot>::ok(Snapshot{lastKey(path_), std::move(shown)}));
              }
            }
            return true;
          },
          canceller_);
      if (fatal || !alive_->load()) {
        return;
      }
      if (response.answered() && response.status != 200) {
        // A 4xx refusal is final and reported once. Other statuses, such as 503, fall through to
        // the back-off and are tried again without telling the callback.
        if (response.status / 100 == 4) {
          emit(Result<Snapshot>::fail(describeFailure(response)));
          return;
        }
      }
      // A stream that made progress is reopened at once. A resync before any event takes the
      // back-off below instead, so a server that keeps dropping the watch is not hammered.
      if (resync && gotEvent) {
        logInfo("watch of /" + path_ + " fell behind; reading it again");
        continue;
      }
      if (gotEvent) {
        delay = 250ms;
      }
      logInfo("watch of /" + path_ + " reconnecting (" + describeFailure(response) + ")");
      if (!sleepUnlessStopped(delay)) {
        return;
      }
      // Waits run 250 ms, 500 ms, 1 s, 2 s, 4 s and then stay at 8 s, until a connection that
      // brings an event starts them over.
      delay = std::min<std::chrono::milliseconds>(delay * 2, 8s);
    }
  }

  std::shared_ptr<HttpDatabase> database_;
  std::string path_;
  QueryParams query_;
  ValueCallback onValue_;
  std::shared_ptr<std::atomic<bool>> alive_;
  std::size_t firstValue_;
  std::atomic<bool> firstValueDone_{false};
  StreamCanceller canceller_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

WatchHandle HttpDatabase::watch(const std::string& path, const QueryParams& query,
                                ValueCallback onValue) {
  if (auto problem = pathProblem(path)) {
    deliver<Snapshot>(*context_.queue, onValue, Result<Snapshot>::fail(*problem));
    return {};
  }
  // The handle's closure owns the watch, so its thread keeps running until the handle stops it or
  // lets go of it.
  auto watch = std::make_shared<Watch>(shared_from_this(), path, query, std::move(onValue));
  return WatchHandle([watch] { watch->stop(); });
}

} // namespace

// Pieces may break anywhere, so an unfinished line stays in buffer_ and a half-gathered event in
// the other fields. "event: pu" returns nothing; "t\ndata: 1\n\n" after it returns one event named
// put with data "1".
std::vector<EventStreamParser::Event> EventStreamParser::feed(std::string_view piece) {
  std::vector<Event> events;
  buffer_.append(piece);
  std::size_t start = 0;
  while (true) {
    auto end = buffer_.find('\n', start);
    if (end == std::string::npos) {
      break;
    }
    std::string_view line(buffer_.data() + start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    if (line.empty()) {
      // A blank line ends an event, but one with nothing gathered before it, as after a
      // keep-alive, yields none.
      if (hasData_ || !name_.empty()) {
        events.push_back(Event{name_.empty() ? "message" : name_, data_});
      }
      name_.clear();
      data_.clear();
      hasData_ = false;
      continue;
    }
    if (line.front() == ':') {
      continue; // comment, used as a keep-alive
    }
    auto colon = line.find(':');
    std::string_view field = line.substr(0, colon);
    std::string_view text = colon == std::string_view::npos ? "" : line.substr(colon + 1);
    if (!text.empty() && text.front() == ' ') {
      text.remove_prefix(1);
    }
    if (field == "event") {
      name_ = text;
    } else if (field == "data") {
      // Several data lines make up one event's data, joined by newlines. The flag rather than an
      // empty check is used so that an empty first line still counts.
      if (hasData_) {
        data_.push_back('\n');
      }
      data_ += text;
      hasData_ = true;
    }
  }
  // Only now can consumed lines go: `line` is a view into this buffer, and erasing inside the loop
  // would also shift `start`.
  buffer_.erase(0, start);
  return events;
}

namespace {

// The node at `keys` under `value`, made on the way: arrays become objects with number keys,
// and scalars in the way become objects, as in the stored tree.
Json& nodeAt(Json& value, const std::vector<std::string>& keys) {
  Json* target = &value;
  for (const auto& key : keys) {
    if (target->is_array()) {
      *target = toStored(*target);
    }
    if (!target->is_object()) {
      *target = Json::object();
    }
    // Indexing creates a missing key as null, which the next round turns into an object. With no
    // keys the loop is skipped and the whole value is returned, so a put at "/" replaces
    // everything.
    target = &(*target)[key];
  }
  return *target;
}

} // namespace

bool applyWatchEvent(Json& value, const std::string& event, const Json& payload) {
  if (!payload.is_object() || !payload.contains("path") || !payload["path"].is_string() ||
      !payload.contains("data")) {
    return false;
  }
  auto keys = splitPath(payload["path"].get<std::string>());
  const Json& data = payload["data"];
  if (event == "patch" && !data.is_object()) {
    return false;
  }
  if (event != "put" && event != "patch") {
    return false;
  }
  if (event == "put") {
    nodeAt(value, keys) = toStored(data);
  } else {
    // Each key is a path below the event's own; none lies inside another.
    for (const auto& [key, child] : data.items()) {
      auto below = keys;
      for (auto& k : splitPath(key)) {
        below.push_back(std::move(k));
      }
      nodeAt(value, below) = toStored(child);
    }
  }
  prune(value);
  // A tree with nothing left in it is the same as no value, so it is shown as null rather than {}.
  if (value.is_object() && value.empty()) {
    value = nullptr;
  }
  return true;
}

std::shared_ptr<DatabaseBackend> makeHttpDatabase(std::string baseUrl, HttpContext context) {
  // The client must be owned by a shared pointer from the start, since its methods call
  // shared_from_this().
  return std::make_shared<HttpDatabase>(std::move(baseUrl), std::move(context));
}

} // namespace zv::services
