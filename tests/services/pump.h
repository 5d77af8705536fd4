#pragma once

#include "platform/engine/main_queue.h"

#include <chrono>
#include <functional>
#include <thread>

namespace zv::services::testing {

// Plays the engine's frame loop: drains the queue until `done` holds. The limit only keeps a
// broken build from hanging; no test relies on how long anything takes.
inline bool pumpUntil(MainQueue& queue, const std::function<bool()>& done,
                      std::chrono::seconds limit = std::chrono::seconds(60)) {
  auto give_up = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (queue.drain() == 0) {
      if (std::chrono::steady_clock::now() > give_up) {
        return false;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  return true;
}

} // namespace zv::services::testing
