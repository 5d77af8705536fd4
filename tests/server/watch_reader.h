#pragma once

#include "fixture.h"

#include "server/tree.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zv::server::testing {

// Reads a watch stream on its own thread, applies each `put` and `patch` to its copy of the
// value as the game's client does, and hands over the value after each event and the event.
class WatchReader {
public:
  WatchReader(int port, const std::string& path, const std::string& token)
      : client_("127.0.0.1", port) {
    client_.set_read_timeout(30);
    thread_ = std::thread([this, path, token] {
      httplib::Headers headers = {{"Accept", "text/event-stream"},
                                  {"Authorization", "Bearer " + token}};
      client_.Get(path, headers, [this](const char* data, std::size_t len) {
        std::lock_guard lock(mutex_);
        buffer_.append(data, len);
        std::size_t end;
        while ((end = buffer_.find("\n\n")) != std::string::npos) {
          std::string event = buffer_.substr(0, end);
          buffer_.erase(0, end + 2);
          const bool put = event.rfind("event: put\ndata: ", 0) == 0;
          if (put || event.rfind("event: patch\ndata: ", 0) == 0) {
            apply(put, json::parse(event.substr(event.find("data: ") + 6)));
            events_.push_back(tree::toClient(stored_));
            texts_.push_back(event);
            cv_.notify_all();
          }
        }
        return !stop_;
      });
      std::lock_guard lock(mutex_);
      ended_ = true;
      cv_.notify_all();
    });
  }
  ~WatchReader() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    client_.stop();
    thread_.join();
  }
  // The value after the n-th event (0-based); "no event" when the stream ends first.
  json event(std::size_t n) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, std::chrono::seconds(20), [&] { return events_.size() > n || ended_; });
    return events_.size() > n ? events_[n] : json("no event");
  }
  // How many events came so far.
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return events_.size();
  }
  // The n-th event as sent, without its blank line.
  std::string text(std::size_t n) {
    event(n);
    std::lock_guard lock(mutex_);
    return texts_.size() > n ? texts_[n] : "no event";
  }

private:
  static tree::Path pathOf(const std::string& text) {
    return tree::parsePath(text.substr(text.rfind('/', 0) == 0 ? 1 : 0));
  }
  void apply(bool put, const json& payload) {
    tree::Path at = pathOf(payload["path"]);
    if (put) {
      tree::set(stored_, at, tree::canonical(payload["data"]));
      return;
    }
    for (const auto& [key, value] : payload["data"].items()) {
      tree::Path below = at;
      for (auto& k : pathOf(key)) {
        below.push_back(std::move(k));
      }
      tree::set(stored_, below, tree::canonical(value));
    }
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::string buffer_;
  json stored_;
  std::vector<json> events_;
  std::vector<std::string> texts_;
  bool stop_ = false;
  bool ended_ = false;
  httplib::Client client_;
  std::thread thread_;
};

} // namespace zv::server::testing
