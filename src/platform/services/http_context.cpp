// What every HTTP client shares: the transport, the worker pool, the queue, the tokens.

#include "platform/services/http_context.h"
#include "platform/services/url.h"

#include <algorithm>

namespace zv::services {

// Holds the steps the HTTP clients share around a request: naming it for the pool, adding the
// token, sending it and wording its failure. Clients call authorize() before sending, and
// describeFailure() after an answer they cannot use. Nothing here keeps state; it all comes from
// the context.
std::string describeFailure(const HttpResponse& response) {
  if (!response.answered()) {
    return response.error.empty() ? std::string("no answer") : response.error;
  }
  std::string text = "HTTP " + std::to_string(response.status);
  auto body = nlohmann::json::parse(response.body, nullptr, false);
  if (body.is_object() && body.contains("error")) {
    const auto& error = body["error"];
    if (error.is_string()) {
      return text + ": " + error.get<std::string>();
    }
    if (error.is_object() && error.contains("message") && error["message"].is_string()) {
      return text + ": " + error["message"].get<std::string>();
    }
    return text + ": " + error.dump();
  }
  if (!response.body.empty() && response.body.size() < 200) {
    return text + ": " + response.body;
  }
  return text;
}

std::string requestName(const std::string& method, const std::string& url) {
  auto parsed = parseUrl(url);
  std::string path = parsed ? parsed->target : url;
  // Without a query, find() gives npos, and erase(npos) would throw; the min turns it into the end
  // of the string, where erasing does nothing.
  path.erase(std::min(path.find('?'), path.size()));
  return method + " " + path;
}

HttpResponse sendRead(const HttpContext& context, const HttpRequest& request) {
  auto response = context.transport->send(request);
  // An error status such as 500 is an answer, so it is returned without a second try.
  if (!response.answered()) {
    response = context.transport->send(request);
  }
  return response;
}

void authorize(const HttpContext& context, HttpRequest& request) {
  if (!context.tokens) {
    return;
  }
  auto token = context.tokens->idToken();
  if (!token.empty()) {
    request.headers.emplace_back("Authorization", "Bearer " + token);
  }
}

} // namespace zv::services
