/*
 * Stands in for the network below code that talks HTTP through Transport: send() serves one JSON
 * value from memory, and stream() plays the pieces a test pushes. Each write bumps a version that
 * is quoted as the ETag, so a PUT with an outdated if-match gets 412 and the value as it now
 * stands. One mutex guards what the calls and the test share, and one condition variable wakes
 * both the stream waiting for pieces and a test waiting in waitRead().
 */
#pragma once

#include "platform/services/transport.h"
#include "platform/services/url.h"

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <deque>
#include <string>
#include <vector>

namespace zv::services::testing {

// One stored value with ETags, answering the REST calls of a transaction, plus a scripted event
// stream. `conflicts` writes from "someone else" (adding 100) slip in before ours; -1 for all.
class FakeTransport : public Transport {
public:
  nlohmann::json value = nullptr;
  int conflicts = 0;

  HttpResponse send(const HttpRequest& request) override {
    std::lock_guard lock(mutex_);
    requests.push_back(request.method + " " + request.url);
    HttpResponse out;
    if (request.method == "GET") {
      return answer(200);
    }
    if (request.method == "PUT") {
      std::string ifMatch;
      for (const auto& [name, v] : request.headers) {
        if (name == "if-match") {
          ifMatch = v;
        }
      }
      if (conflicts != 0) {
        if (conflicts > 0) {
          --conflicts;
        }
        // With value 5 at "v0", our PUT with if-match "v0" finds 105 at "v1" and is refused. A PUT
        // without if-match still goes through, over the foreign write.
        value = value.is_number() ? nlohmann::json(value.get<int>() + 100) : nlohmann::json(100);
        ++version_;
      }
      if (!ifMatch.empty() && ifMatch != etag()) {
        return answer(412);
      }
      value = nlohmann::json::parse(request.body);
      ++version_;
      ++writes;
      return answer(200);
    }
    out.status = 405;
    return out;
  }

  // Hands out the scripted pieces one at a time, then waits for the cancel.
  HttpResponse stream(const HttpRequest& request,
                      const std::function<bool(std::string_view)>& onData,
                      StreamCanceller& canceller) override {
    {
      std::lock_guard lock(mutex_);
      requests.push_back("STREAM " + request.url);
    }
    canceller.setHook([this] {
      std::lock_guard lock(mutex_);
      cancelled_ = true;
      wake_.notify_all();
    });
    while (true) {
      std::string piece;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return cancelled_ || !pieces_.empty(); });
        // A cancel wins over pieces still queued.
        if (cancelled_) {
          break;
        }
        piece = pieces_.front();
        pieces_.pop_front();
      }
      // Called without the lock, so the callback may itself use push() or log(). A piece it
      // refuses is not counted as read.
      if (!onData(piece)) {
        break;
      }
      std::lock_guard lock(mutex_);
      ++piecesRead_;
      wake_.notify_all();
    }
    // The hook captures this, so it is taken back before the call returns.
    canceller.setHook({});
    HttpResponse out;
    out.status = 200;
    return out;
  }

  void push(const std::string& piece) {
    std::lock_guard lock(mutex_);
    pieces_.push_back(piece);
    wake_.notify_all();
  }

  // Waits until the stream has taken in `count` pieces.
  void waitRead(int count) {
    // The count runs from construction, not from the last wait.
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return piecesRead_ >= count; });
  }

  std::vector<std::string> log() {
    std::lock_guard lock(mutex_);
    return requests;
  }
  int writeCount() {
    std::lock_guard lock(mutex_);
    return writes;
  }

private:
  std::string etag() const { return "\"v" + std::to_string(version_) + "\""; }

  HttpResponse answer(int status) {
    HttpResponse out;
    out.status = status;
    out.body = value.dump();
    out.headers["etag"] = etag();
    return out;
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  int version_ = 0;
  int writes = 0;
  std::vector<std::string> requests;
  std::deque<std::string> pieces_;
  int piecesRead_ = 0;
  bool cancelled_ = false;
};

} // namespace zv::services::testing
