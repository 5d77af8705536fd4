#pragma once

// The interface of a sign-in provider (Google, Facebook) and its development stand-in.

#include "platform/services/auth.h"
#include "platform/services/result.h"

#include <functional>
#include <string>

namespace zv::services {

// Who signs in through an outside provider. On a phone the provider's own screen asks; the
// development provider is told up front.
struct ProviderProfile {
  std::string email;
  std::string displayName;
  std::string photoUrl;
};

// The Google or the Facebook sign-in service: an interactive sign-in that ends with a
// credential for the authentication service. `who` is what the game's account chooser asked;
// a provider with a screen of its own asks there instead.
class IdentityProvider {
public:
  virtual ~IdentityProvider() = default;
  virtual void signIn(const ProviderProfile& who,
                      std::function<void(const Result<Credential>&)> done) = 0;
};

} // namespace zv::services
