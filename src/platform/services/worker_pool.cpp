// The worker pool network I/O runs on.

#include "platform/services/worker_pool.h"

#include <algorithm>

namespace zv::services {
namespace {

// Runs jobs on threads that share one mutex-guarded State. postAfter pushes a job onto a heap, and
// work pops the front one once it is due and runs it unlocked. After shutdown sets stopping, new
// jobs are refused, running ones are joined and the queued ones are cancelled on the calling
// thread.
struct Later {
  template <class E> bool operator()(const E& a, const E& b) const {
    // The heap functions keep the greatest element at the front, so the comparison is reversed:
    // the earliest due time leads, and equal times go by arrival.
    return a.due != b.due ? a.due > b.due : a.order > b.order;
  }
};

} // namespace

WorkerPool::WorkerPool(std::size_t threads) : state_(std::make_shared<State>()) {
  threads_.reserve(threads);
  // Zero threads still starts one, or queued jobs would never run.
  for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) {
    threads_.emplace_back([state = state_] { work(state); });
  }
}

WorkerPool::~WorkerPool() {
  shutdown();
}

bool WorkerPool::postAfter(std::chrono::milliseconds delay, Job job) {
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->stopping) {
      const std::size_t order = state_->nextOrder++;
      state_->unfinished.emplace(order, job.what);
      state_->queue.push_back(Entry{Clock::now() + delay, order, std::move(job)});
      std::push_heap(state_->queue.begin(), state_->queue.end(), Later{});
      // The woken thread looks at the front again, so a new job can overtake a later one being
      // waited for.
      state_->wake.notify_one();
      return true;
    }
  }
  // Called without the lock, since the callback may use the pool again. The job was not moved on
  // this path.
  if (job.cancel) {
    job.cancel();
  }
  return false;
}

std::vector<std::string> WorkerPool::inFlight() const {
  std::lock_guard lock(state_->mutex);
  std::vector<std::string> out;
  out.reserve(state_->unfinished.size());
  for (const auto& [order, what] : state_->unfinished) {
    out.push_back(what);
  }
  return out;
}

std::size_t WorkerPool::beginOutside(std::string what) {
  std::lock_guard lock(state_->mutex);
  const std::size_t order = state_->nextOrder++;
  state_->unfinished.emplace(order, std::move(what));
  return order;
}

void WorkerPool::endOutside(std::size_t token) {
  std::lock_guard lock(state_->mutex);
  state_->unfinished.erase(token);
}

void WorkerPool::shutdown() {
  std::vector<Entry> dropped;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    dropped.swap(state_->queue);
    state_->wake.notify_all();
  }
  for (auto& thread : threads_) {
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach(); // let go of inside one of our jobs: this thread ends after it
    } else if (thread.joinable()) {
      thread.join();
    }
  }
  threads_.clear();
  // A heap is only partly sorted; this cancels in posting order.
  std::sort(dropped.begin(), dropped.end(),
            [](const Entry& a, const Entry& b) { return a.order < b.order; });
  for (auto& entry : dropped) {
    if (entry.job.cancel) {
      entry.job.cancel();
    }
    std::lock_guard lock(state_->mutex);
    state_->unfinished.erase(entry.order);
  }
}

void WorkerPool::work(const std::shared_ptr<State>& state) {
  std::unique_lock lock(state->mutex);
  while (!state->stopping) {
    if (state->queue.empty()) {
      state->wake.wait(lock);
      continue;
    }
    auto due = state->queue.front().due;
    if (due > Clock::now()) {
      state->wake.wait_until(lock, due);
      continue;
    }
    std::pop_heap(state->queue.begin(), state->queue.end(), Later{});
    const std::size_t order = state->queue.back().order;
    Job job = std::move(state->queue.back().job);
    state->queue.pop_back();
    lock.unlock();
    if (job.run) {
      job.run();
    }
    // Frees the captures while unlocked, so their destructors may call the pool, and before the
    // job stops counting as in flight.
    job = {};
    lock.lock();
    state->unfinished.erase(order);
  }
}

} // namespace zv::services
