#pragma once

// The context the HTTP clients are built with.

#include "platform/engine/main_queue.h"
#include "platform/services/result.h"
#include "platform/services/transport.h"
#include "platform/services/worker_pool.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>

namespace zv::services {

// The ID token of whoever is signed in, refreshed when it is about to expire. Blocking: called on
// worker threads only. Empty when nobody is signed in.
class TokenSource {
public:
  virtual ~TokenSource() = default;
  virtual std::string idToken() = 0;
};

// What every HTTP client of the services shares. The queue outlives the clients.
struct HttpContext {
  std::shared_ptr<Transport> transport;
  std::shared_ptr<WorkerPool> pool;
  MainQueue* queue = nullptr;
  std::shared_ptr<TokenSource> tokens; // may be null: requests go out unauthenticated
};

// Hands a result to a callback on the main thread; an empty callback is fine.
template <class T, class Callback>
void deliver(MainQueue& queue, const Callback& callback, Result<T> result) {
  if (!callback) {
    return;
  }
  queue.post([callback, result = std::move(result)] { callback(result); });
}

// "GET /db/main/info.json": the method and path of a request, without its query (which may
// carry the API key), as the pool names it while it is in flight.
std::string requestName(const std::string& method, const std::string& url);

// Runs `work` (the request `what`, see requestName) on the pool and delivers what it returns;
// delivers Cancelled when the pool is already shutting down.
template <class T, class Work>
void runInBackground(const HttpContext& context, std::string what, Work work,
                     std::function<void(const Result<T>&)> callback) {
  MainQueue* queue = context.queue;
  context.pool->post(WorkerPool::Job{
      [queue, work = std::move(work), callback] { deliver<T>(*queue, callback, work()); },
      [queue, callback] { deliver<T>(*queue, callback, Result<T>::cancel("shutting down")); },
      std::move(what)});
}

// "HTTP 403: not yours" from an error answer, using the server's {"error": "..."} when present.
std::string describeFailure(const HttpResponse& response);
// For reads only: one more try when no answer came at all (a connection dropped on the way).
// Writes are never repeated, since the first one may have been applied.
HttpResponse sendRead(const HttpContext& context, const HttpRequest& request);
// Adds the bearer token when someone is signed in.
void authorize(const HttpContext& context, HttpRequest& request);

} // namespace zv::services
