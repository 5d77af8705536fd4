#pragma once

// Makers of the smaller HTTP clients.

#include "platform/services/functions.h"
#include "platform/services/http_context.h"
#include "platform/services/identity_provider.h"
#include "platform/services/web.h"

namespace zv::services {

std::shared_ptr<Functions> makeHttpFunctions(std::string functionsUrl, HttpContext context);
std::shared_ptr<DependencyCheck> makeHttpDependencyCheck(std::string healthUrl,
                                                         HttpContext context);

// Turns downloaded bytes into a picture. Without one, pictures are read as PNG; the engine side
// can install a loader that knows more formats.
using PictureDecoder = std::function<Result<Picture>(const std::string& bytes)>;
std::shared_ptr<Web> makeHttpWeb(HttpContext context, PictureDecoder decoder = {});

// The Google or Facebook sign-in service, served by the development identity provider at
// `devIdentityUrl` ("http://host:port/dev-idp"). `provider` is "google" or "facebook".
std::shared_ptr<IdentityProvider>
makeDevIdentityProvider(std::string devIdentityUrl, std::string provider, HttpContext context);

} // namespace zv::services
