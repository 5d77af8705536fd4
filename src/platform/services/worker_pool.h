#pragma once

// A small pool of worker threads; completions still go through the main-thread queue.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zv::services {

// A small fixed pool for blocking network calls. Every job carries a cancel path that runs
// instead of it when the pool shuts down first, so no caller waits for an answer forever.
class WorkerPool {
public:
  struct Job {
    std::function<void()> run;
    std::function<void()> cancel;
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
    bool stopping = false;
  };

  static void work(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
  std::vector<std::thread> threads_;
};

} // namespace zv::services
