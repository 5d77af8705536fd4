#pragma once

// The one queue through which every completion reaches the main thread.

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace zv {

// Work handed from worker threads back to the main thread. The engine drains
// it once per frame, so game state is only ever touched on the main thread.
class MainQueue {
public:
  void post(std::function<void()> task);
  // Runs every task posted before the call; tasks posted while draining wait
  // for the next drain. Returns how many ran.
  std::size_t drain();
  std::size_t pending() const;

private:
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> tasks_;
};

} // namespace zv
