#pragma once

// The accounts client over the identity REST calls.

#include "platform/services/auth.h"
#include "platform/services/http_context.h"

#include <filesystem>

namespace zv::services {

struct HttpAuthOptions {
  std::string apiBase; // identityApiBase
  std::string apiKey;  // identityApiKey
  // Where the signed-in session is kept between runs (owner-only file); empty keeps none.
  std::filesystem::path sessionFile;
};

// The authentication service over the identity REST interface. Also the token source of the
// database and function clients.
class HttpAuth;
std::shared_ptr<HttpAuth> makeHttpAuth(HttpAuthOptions options, HttpContext context);

class HttpAuth : public Auth, public TokenSource {};

} // namespace zv::services
