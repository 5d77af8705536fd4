#pragma once

// Plain web calls: GET, the connectivity probe, picture downloads, posts.

#include "platform/services/result.h"
#include "platform/services/url.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zv::services {

struct WebResponse {
  int status = 0;
  std::string body;
  std::string contentType;
};

// Rows of width × 4 bytes, red, green, blue, alpha.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

using WebCallback = std::function<void(const Result<WebResponse>&)>;

// Plain web requests. An answer with an HTTP error status counts as failed.
class Web {
public:
  virtual ~Web() = default;
  virtual void get(const std::string& url, WebCallback done) = 0;
  virtual void downloadPicture(const std::string& url,
                               std::function<void(const Result<Picture>&)> done) = 0;
  virtual void postForm(const std::string& url, const Fields& fields, WebCallback done) = 0;
  // A JSON body with extra headers, as services post to each other.
  virtual void postJson(const std::string& url, const std::string& body, const Fields& headers,
                        WebCallback done) = 0;
  // Opens the address and closes it at once, on the calling thread: true when it answered
  // with a success status within the time limit. The one call that blocks.
  virtual bool probe(const std::string& url, std::chrono::milliseconds timeout) = 0;
};

} // namespace zv::services
