#pragma once

// A small pool of worker threads; completions still go through the main-thread queue.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zv::services {

// A small fixed pool for blocking network calls. Every job carries a cancel path that runs
// instead of it when the pool shuts down first, so no caller waits for an answer forever.
class WorkerPool {
public:
  struct Job {
    Job() = default;
    Job(std::function<void()> run_, std::function<void()> cancel_, std::string what_ = {})
        : run(std::move(run_)), cancel(std::move(cancel_)), what(std::move(what_)) {}

    std::function<void()> run;
    std::function<void()> cancel;
    // The request it makes ("GET /db/main/info.json"), for whoever waits for the pool to go idle.
    std::string what;
  };

  explicit WorkerPool(std::size_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // False (and the job's cancel has run) when the pool is shutting down.
  bool post(Job job) { return postAfter(std::chrono::milliseconds(0), std::move(job)); }
  bool postAfter(std::chrono::milliseconds delay, Job job);

  bool stopping() const {
    std::lock_guard lock(state_->mutex);
    return state_->stopping;
  }

  // What the jobs posted and not yet finished do, oldest first. A job counts until its run or
  // cancel has returned, so whatever it posted to the main thread is already there.
  std::vector<std::string> inFlight() const;

  // Counts work done outside the pool (a watch waiting for its first value) as in flight from
  // begin to end, so whoever waits for the pool to go idle waits for it too.
  std::size_t beginOutside(std::string what);
  void endOutside(std::size_t token);

  // Cancels queued jobs, waits for running ones, joins the threads. Idempotent.
  void shutdown();

private:
  using Clock = std::chrono::steady_clock;
  struct Entry {
    Clock::time_point due;
    std::size_t order;
    Job job;
  };
  // Shared with the threads, so a thread that outlives the pool (it was let go of inside one of
  // its own jobs) still has what it locks.
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<Entry> queue; // a heap ordered by due time, then arrival
    std::size_t nextOrder = 0;
    std::map<std::size_t, std::string> unfinished; // by order
    bool stopping = false;
  };

  static void work(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
  std::vector<std::thread> threads_;
};

} // namespace zv::services
