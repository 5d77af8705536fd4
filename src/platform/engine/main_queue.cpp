// The main-thread queue: workers post, the engine drains once a frame.

#include "platform/engine/main_queue.h"

namespace zv {

void MainQueue::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
}

std::size_t MainQueue::drain() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(tasks_);
  }
  for (auto& task : batch) {
    task();
  }
  return batch.size();
}

std::size_t MainQueue::pending() const {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

} // namespace zv
