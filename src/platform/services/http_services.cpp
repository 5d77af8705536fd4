// The callable functions, dependency check, web and identity provider clients over HTTP.

#include "platform/services/http_services.h"
#include "platform/engine/log.h"
#include "platform/services/png.h"
#include "platform/services/url.h"

namespace zv::services {
namespace {

// Wraps single HTTP exchanges as callback interfaces: callable functions, an availability check,
// general web requests and a development sign-in. Apart from the blocking probe, each method
// copies what it needs into a pool job, which sends the request, turns the answer into a Result
// and has it delivered on the main thread. Plain GETs go through sendRead and may be tried twice,
// while POSTs go to the transport once. Only function calls carry the signed-in user's token.
std::string trimSlash(std::string url) {
  while (!url.empty() && url.back() == '/') {
    url.pop_back();
  }
  return url;
}

class HttpFunctions final : public Functions {
public:
  HttpFunctions(std::string base, HttpContext context)
      : base_(trimSlash(std::move(base))), context_(std::move(context)) {}

  void call(const std::string& name, Json data, CallCallback done) override {
    // The job captures this copy instead of `this`, so the client may be destroyed while a call is
    // in flight; the copied shared pointers keep transport and tokens alive.
    auto context = context_;
    // Encoding the name keeps it a single path segment, even if it holds a slash or a question
    // mark.
    auto url = base_ + "/" + percentEncode(name);
    runInBackground<Json>(
        context_, requestName("POST", url),
        [context, url, data = std::move(data)]() -> Result<Json> {
          HttpRequest request{"POST", url};
          request.body = Json{{"data", data}}.dump();
          authorize(context, request);
          auto response = context.transport->send(request);
          if (response.status != 200) {
            return Result<Json>::fail(describeFailure(response));
          }
          auto reply = Json::parse(response.body, nullptr, false);
          if (reply.is_discarded()) {
            return Result<Json>::fail("the function answered with malformed JSON");
          }
          // {"result": 5} is unwrapped to 5; a reply without that key, or one that is not an
          // object, is handed over whole.
          return Result<Json>::ok(reply.is_object() && reply.contains("result") ? reply["result"]
                                                                                : reply);
        },
        std::move(done));
  }

private:
  std::string base_;
  HttpContext context_;
};

class HttpDependencyCheck final : public DependencyCheck {
public:
  HttpDependencyCheck(std::string url, HttpContext context)
      : url_(std::move(url)), context_(std::move(context)) {}

  void check(std::function<void(const Result<DependencyStatus>&)> done) override {
    auto context = context_;
    auto url = url_;
    runInBackground<DependencyStatus>(
        context_, requestName("GET", url),
        [context, url]() -> Result<DependencyStatus> {
          auto response = sendRead(context, HttpRequest{"GET", url});
          // Only silence is a failed check. An error status is still an answer, and is reported as
          // a finished result with `available` false.
          if (!response.answered()) {
            return Result<DependencyStatus>::fail(describeFailure(response));
          }
          DependencyStatus status;
          auto reply = Json::parse(response.body, nullptr, false);
          status.available = response.status == 200;
          if (reply.is_object() && reply.contains("status") && reply["status"].is_string()) {
            status.status = reply["status"].get<std::string>();
            // Both the HTTP status and the body must agree: a 503 saying "available" and a 200
            // saying "maintenance" both come out as not available.
            status.available = status.available && status.status == "available";
          } else {
            status.status = describeFailure(response);
          }
          return Result<DependencyStatus>::ok(status);
        },
        std::move(done));
  }

private:
  std::string url_;
  HttpContext context_;
};

// Any 2xx passes with its body and content type; other answers, and no answer at all, become a
// failure with a readable text.
Result<WebResponse> toWebResult(const HttpResponse& response) {
  if (response.status / 100 != 2) {
    return Result<WebResponse>::fail(describeFailure(response));
  }
  return Result<WebResponse>::ok(
      WebResponse{response.status, response.body, response.header("content-type")});
}

class HttpWeb final : public Web {
public:
  HttpWeb(HttpContext context, PictureDecoder decoder)
      : context_(std::move(context)), decoder_(std::move(decoder)) {}

  void get(const std::string& url, WebCallback done) override {
    auto context = context_;
    runInBackground<WebResponse>(
        context_, requestName("GET", url),
        [context, url] {
          // The request goes out without authorize(), since the URL may point to any host and the
          // user's token must not be sent there.
          return toWebResult(sendRead(context, {"GET", url}));
        },
        std::move(done));
  }

  void downloadPicture(const std::string& url,
                       std::function<void(const Result<Picture>&)> done) override {
    auto context = context_;
    // Copied for the job, so the decoder runs on a worker thread and must not rely on main-thread
    // state.
    auto decoder = decoder_;
    runInBackground<Picture>(
        context_, requestName("GET", url),
        [context, url, decoder]() -> Result<Picture> {
          auto answer = toWebResult(sendRead(context, {"GET", url}));
          if (!answer.done()) {
            return Result<Picture>::fail(answer.error);
          }
          // Reached only with a 2xx body, so an error page is never handed to the decoder. An
          // empty decoder falls back to PNG.
          return decoder ? decoder(answer.value.body) : decodePng(answer.value.body);
        },
        std::move(done));
  }

  void postForm(const std::string& url, const Fields& fields, WebCallback done) override {
    auto context = context_;
    // Encoded before the job is posted, so the caller's fields need not outlive this call.
    auto body = formEncode(fields);
    runInBackground<WebResponse>(
        context_, requestName("POST", url),
        [context, url, body] {
          HttpRequest request{"POST", url};
          request.body = body;
          request.contentType = "application/x-www-form-urlencoded";
          return toWebResult(context.transport->send(request));
        },
        std::move(done));
  }

  void postJson(const std::string& url, const std::string& body, const Fields& headers,
                WebCallback done) override {
    auto context = context_;
    runInBackground<WebResponse>(
        context_, requestName("POST", url),
        [context, url, body, headers] {
          HttpRequest request{"POST", url};
          request.body = body;
          request.contentType = "application/json";
          // Replaces the request's whole header list with the caller's; the content type is a
          // separate field and is not affected by this.
          request.headers = headers;
          return toWebResult(context.transport->send(request));
        },
        std::move(done));
  }

  // Unlike the other methods, this sends on the calling thread and blocks it until the transport
  // returns, so the timeout should be short when called from the main thread. The same limit is
  // set for connecting and for the request.
  bool probe(const std::string& url, std::chrono::milliseconds timeout) override {
    HttpRequest request{"GET", url};
    request.connectTimeout = timeout;
    request.timeout = timeout;
    return context_.transport->send(request).status / 100 == 2;
  }

private:
  HttpContext context_;
  PictureDecoder decoder_;
};

class DevIdentityProvider final : public IdentityProvider {
public:
  DevIdentityProvider(std::string base, std::string provider, HttpContext context)
      : base_(trimSlash(std::move(base))), provider_(std::move(provider)),
        context_(std::move(context)) {}

  void signIn(const ProviderProfile& who,
              std::function<void(const Result<Credential>&)> done) override {
    auto context = context_;
    auto url = base_ + "/" + percentEncode(provider_);
    // Copied because `who` is a reference that may be gone by the time the job runs.
    auto profile = who;
    auto provider = provider_;
    runInBackground<Credential>(
        context_, requestName("POST", url),
        [context, url, profile, provider]() -> Result<Credential> {
          HttpRequest request{"POST", url};
          request.body = Json{{"email", profile.email},
                              {"displayName", profile.displayName},
                              {"photoUrl", profile.photoUrl}}
                             .dump();
          auto response = context.transport->send(request);
          if (response.status != 200) {
            return Result<Credential>::fail(describeFailure(response));
          }
          auto reply = Json::parse(response.body, nullptr, false);
          // The object test comes first: it also catches a body that failed to parse, and the
          // lookups after it rely on having an object. The type test keeps get<std::string>() from
          // throwing on a number or null.
          if (!reply.is_object() || !reply.contains("providerToken") ||
              !reply["providerToken"].is_string()) {
            return Result<Credential>::fail("the identity provider sent no token");
          }
          auto token = reply["providerToken"].get<std::string>();
          // Only the exact name "facebook" gives a Facebook credential; every other provider name
          // is treated as Google.
          return Result<Credential>::ok(provider == "facebook" ? Credential::facebook(token)
                                                               : Credential::google(token));
        },
        std::move(done));
  }

private:
  std::string base_;
  std::string provider_;
  HttpContext context_;
};

} // namespace

std::shared_ptr<Functions> makeHttpFunctions(std::string functionsUrl, HttpContext context) {
  return std::make_shared<HttpFunctions>(std::move(functionsUrl), std::move(context));
}

std::shared_ptr<DependencyCheck> makeHttpDependencyCheck(std::string healthUrl,
                                                         HttpContext context) {
  return std::make_shared<HttpDependencyCheck>(std::move(healthUrl), std::move(context));
}

// The decoder may be left empty; HttpWeb tests for that at each download, not here.
std::shared_ptr<Web> makeHttpWeb(HttpContext context, PictureDecoder decoder) {
  return std::make_shared<HttpWeb>(std::move(context), std::move(decoder));
}

std::shared_ptr<IdentityProvider>
makeDevIdentityProvider(std::string devIdentityUrl, std::string provider, HttpContext context) {
  return std::make_shared<DevIdentityProvider>(std::move(devIdentityUrl), std::move(provider),
                                               std::move(context));
}

} // namespace zv::services
