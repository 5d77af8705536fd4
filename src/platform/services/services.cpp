// Builds every hosted service client on one worker pool.

#include "platform/services/services.h"
#include "platform/services/http_auth.h"
#include "platform/services/http_database.h"

namespace zv::services {

// Builds the clients in dependency order. The transport, pool and main queue form a plain context,
// auth is built from that, and a copy carrying auth as its token source serves both databases and
// the functions. The health check, web and identity clients keep the plain one. Destruction shuts
// the pool down.
Services::Services(ServicesConfig config, MainQueue& queue, ServicesOptions options)
    : config_(std::move(config)), pool_(std::make_shared<WorkerPool>(options.threads)) {
  HttpContext plain{makeHttpTransport(), pool_, &queue, nullptr};
  auto auth = makeHttpAuth(
      HttpAuthOptions{config_.identityApiBase, config_.identityApiKey, options.sessionFile}, plain);
  HttpContext signedIn = plain;
  signedIn.tokens = auth;
  auth_ = auth;
  main_ = makeHttpDatabase(config_.mainDatabaseUrl, signedIn);
  competition_ = makeHttpDatabase(config_.competitionDatabaseUrl, signedIn);
  functions_ = makeHttpFunctions(config_.functionsUrl, signedIn);
  health_ = makeHttpDependencyCheck(config_.healthCheckUrl, plain);
  web_ = makeHttpWeb(plain, std::move(options.pictureDecoder));
  google_ = makeDevIdentityProvider(config_.devIdentityProviderUrl, "google", plain);
  facebook_ = makeDevIdentityProvider(config_.devIdentityProviderUrl, "facebook", plain);
}

Services::~Services() {
  // Runs before the members are released, so finishing and cancelled jobs still find them.
  pool_->shutdown();
}

} // namespace zv::services
