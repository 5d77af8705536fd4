#pragma once

// Services: every hosted service the game talks to, over HTTP.

#include "platform/engine/main_queue.h"
#include "platform/services/auth.h"
#include "platform/services/config.h"
#include "platform/services/database.h"
#include "platform/services/functions.h"
#include "platform/services/http_services.h"
#include "platform/services/identity_provider.h"
#include "platform/services/web.h"

#include <filesystem>
#include <memory>

namespace zv::services {

struct ServicesOptions {
  std::size_t threads = 4;
  // Keeps the sign-in between runs; empty keeps none.
  std::filesystem::path sessionFile;
  PictureDecoder pictureDecoder;
};

// Every hosted service the game talks to, over HTTP, sharing one worker pool. Lives on the main
// thread; its completions arrive through `queue`, which must outlive it. Destroying it cancels
// queued calls (they complete as cancelled) and waits for the running ones.
class Services {
public:
  Services(ServicesConfig config, MainQueue& queue, ServicesOptions options = {});
  ~Services();
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  const ServicesConfig& config() const { return config_; }
  Auth& auth() { return *auth_; }
  DatabaseReference mainDatabase() const { return DatabaseReference(main_, ""); }
  DatabaseReference competitionDatabase() const { return DatabaseReference(competition_, ""); }
  Functions& functions() { return *functions_; }
  DependencyCheck& dependencies() { return *health_; }
  Web& web() { return *web_; }
  IdentityProvider& google() { return *google_; }
  IdentityProvider& facebook() { return *facebook_; }
  // The requests started and not yet completed, oldest first; a completion is on the queue by
  // the time its request leaves this list. Open watches are not requests.
  std::vector<std::string> inFlight() const { return pool_->inFlight(); }

private:
  ServicesConfig config_;
  std::shared_ptr<WorkerPool> pool_;
  std::shared_ptr<DatabaseBackend> main_;
  std::shared_ptr<DatabaseBackend> competition_;
  std::shared_ptr<Auth> auth_;
  std::shared_ptr<Functions> functions_;
  std::shared_ptr<DependencyCheck> health_;
  std::shared_ptr<Web> web_;
  std::shared_ptr<IdentityProvider> google_;
  std::shared_ptr<IdentityProvider> facebook_;
};

} // namespace zv::services
