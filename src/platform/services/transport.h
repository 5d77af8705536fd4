#pragma once

// The HTTP transport interface the clients use, so tests can fake it.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zv::services {

struct HttpRequest {
  HttpRequest() = default;
  HttpRequest(std::string method_, std::string url_)
      : method(std::move(method_)), url(std::move(url_)) {}

  std::string method = "GET";
  std::string url; // absolute
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string contentType;
  std::chrono::milliseconds connectTimeout{5000};
  std::chrono::milliseconds timeout{15000}; // for each read and write
};

struct HttpResponse {
  int status = 0;                             // 0 when no answer arrived
  std::string error;                          // why no answer arrived
  std::map<std::string, std::string> headers; // names lower-cased
  std::string body;

  bool answered() const { return status != 0; }
  std::string header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
  }
};

// Lets another thread end a stream that is blocked waiting for data.
class StreamCanceller {
public:
  void cancel() {
    std::function<void()> fn;
    {
      std::lock_guard lock(mutex_);
      cancelled_ = true;
      fn = hook_;
    }
    if (fn) {
      fn();
    }
  }
  bool cancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
  }
  // Installed by the transport while a stream is open; an empty hook clears it.
  // Returns false when cancel() already happened.
  bool setHook(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
    return !cancelled_;
  }

private:
  mutable std::mutex mutex_;
  bool cancelled_ = false;
  std::function<void()> hook_;
};

// Blocking HTTP, called on worker threads only. Safe to call from many threads at once.
class Transport {
public:
  virtual ~Transport() = default;
  virtual HttpResponse send(const HttpRequest& request) = 0;
  // Keeps reading the body and hands each piece to onData until onData returns false, the
  // server ends the answer, or the canceller fires. The returned body is empty.
  virtual HttpResponse stream(const HttpRequest& request,
                              const std::function<bool(std::string_view)>& onData,
                              StreamCanceller& canceller) = 0;
};

// The real one, over cpp-httplib.
std::shared_ptr<Transport> makeHttpTransport();

} // namespace zv::services
