// The HTTP transport over cpp-httplib: the only file of the client that includes it.

#include "platform/services/transport.h"
#include "platform/services/url.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace zv::services {
namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

void applyTimeout(httplib::Client& client, const HttpRequest& request) {
  auto split = [](std::chrono::milliseconds t) {
    return std::pair{static_cast<time_t>(t.count() / 1000),
                     static_cast<time_t>((t.count() % 1000) * 1000)};
  };
  auto [cs, cu] = split(request.connectTimeout);
  auto [s, u] = split(request.timeout);
  client.set_connection_timeout(cs, cu);
  client.set_read_timeout(s, u);
  client.set_write_timeout(s, u);
}

httplib::Headers toHeaders(const HttpRequest& request) {
  httplib::Headers headers;
  for (const auto& [name, value] : request.headers) {
    headers.emplace(name, value);
  }
  return headers;
}

void copyAnswer(const httplib::Response& from, HttpResponse& to) {
  to.status = from.status;
  for (const auto& [name, value] : from.headers) {
    to.headers[lower(name)] = value;
  }
}

class HttplibTransport final : public Transport {
public:
  HttpResponse send(const HttpRequest& request) override {
    HttpResponse out;
    auto url = parseUrl(request.url);
    if (!url) {
      out.error = "not an http address: " + request.url;
      return out;
    }
    // One connection per request. Kept-alive connections would save a connect, but against a
    // server that leaves Nagle on, every reuse waits for a delayed ACK (about 40 ms); and a
    // fresh connection can never be one the server has already dropped.
    httplib::Client client(url->origin);
    client.set_tcp_nodelay(true);
    applyTimeout(client, request);
    auto headers = toHeaders(request);
    const auto& m = request.method;
    const std::string type =
        request.contentType.empty() ? std::string("application/json") : request.contentType;
    httplib::Result result{nullptr, httplib::Error::Unknown};
    if (m == "GET") {
      result = client.Get(url->target, headers);
    } else if (m == "PUT") {
      result = client.Put(url->target, headers, request.body, type);
    } else if (m == "PATCH") {
      result = client.Patch(url->target, headers, request.body, type);
    } else if (m == "POST") {
      result = client.Post(url->target, headers, request.body, type);
    } else if (m == "DELETE") {
      result = client.Delete(url->target, headers);
    } else {
      out.error = "unsupported method " + m;
      return out;
    }
    if (!result) {
      // The query is left out: it can carry the API key.
      out.error = m + " " + url->origin + url->target.substr(0, url->target.find('?')) + ": " +
                  httplib::to_string(result.error());
      return out;
    }
    copyAnswer(*result, out);
    out.body = std::move(result->body);
    return out;
  }

  HttpResponse stream(const HttpRequest& request,
                      const std::function<bool(std::string_view)>& onData,
                      StreamCanceller& canceller) override {
    HttpResponse out;
    auto url = parseUrl(request.url);
    if (!url) {
      out.error = "not an http address: " + request.url;
      return out;
    }
    // A stream gets its own connection so that stopping it cannot disturb other requests.
    auto client = std::make_shared<httplib::Client>(url->origin);
    client->set_tcp_nodelay(true);
    applyTimeout(*client, request);
    if (!canceller.setHook([client] { client->stop(); })) {
      out.error = "cancelled";
      return out;
    }
    auto result = client->Get(
        url->target, toHeaders(request),
        [&](const httplib::Response& response) {
          copyAnswer(response, out);
          return !canceller.cancelled();
        },
        [&](const char* data, size_t length) {
          if (out.status >= 300) {
            out.body.append(data, length);
            return true;
          }
          return !canceller.cancelled() && onData(std::string_view(data, length));
        });
    canceller.setHook({});
    if (!result && out.status == 0) {
      out.error =
          canceller.cancelled() ? std::string("cancelled") : httplib::to_string(result.error());
    }
    return out;
  }
};

} // namespace

std::shared_ptr<Transport> makeHttpTransport() {
  return std::make_shared<HttplibTransport>();
}

} // namespace zv::services
