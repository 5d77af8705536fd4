// Reads the services settings file and fills in the server's placeholders.

#include "platform/services/config.h"

#include <fstream>

namespace zv::services {
namespace {

using Json = nlohmann::json;

// Replaced wherever it stands inside a text, while the form below counts only as a whole value.
// Neither matches the other, as they differ after "server".
constexpr std::string_view kServerMark = "{server}";
constexpr std::string_view kServerSetting = "{server:";

// Both failures, an unreadable file and bad JSON, leave as ServicesConfigError with the file's
// name, so callers handle one error type.
Json readFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) {
    throw ServicesConfigError("services settings " + file.string() + ": cannot be read");
  }
  try {
    return Json::parse(in);
  } catch (const Json::parse_error& e) {
    throw ServicesConfigError("services settings " + file.string() + ": not valid JSON (" +
                              e.what() + ")");
  }
}

// Looks up settings by name, fills in placeholders and checks the kind of each value. It keeps
// references to the settings and the server values, so both must outlive it.
class Reader {
public:
  Reader(const Json& settings, std::string origin, const std::optional<ServerValues>& server)
      : settings_(settings), origin_(std::move(origin)), server_(server) {
    // Checked once here so that the lookups by name can rely on an object.
    if (!settings_.is_object()) {
      fail("", "must be a JSON object");
    }
  }

  // Placeholders are resolved before the kind is checked, so a text that came from the server's
  // settings has its own {server} marks filled in too.
  std::string text(const char* name) {
    auto value = resolve(name);
    if (!value.is_string()) {
      fail(name, "must be a text");
    }
    auto out = value.get<std::string>();
    for (auto at = out.find(kServerMark); at != std::string::npos; at = out.find(kServerMark)) {
      // Tested only once a mark is found, so texts without one load with no server.
      if (!server_) {
        fail(name, "refers to {server}, but no server address is known (embedded server off "
                   "and no --server given)");
      }
      out.replace(at, kServerMark.size(), server_->baseUrl);
    }
    return out;
  }

  // Takes a JSON integer or a text holding one, as a server setting may arrive as text. A JSON 5.0
  // is a floating-point number and is refused.
  long long whole(const char* name) {
    auto value = resolve(name);
    if (value.is_number_integer()) {
      return value.get<long long>();
    }
    if (value.is_string()) {
      try {
        std::size_t used = 0;
        auto text = value.get<std::string>();
        auto number = std::stoll(text, &used);
        // The whole text must be used up: "42" uses 2 of 2 characters and passes, "42x" uses 2 of
        // 3 and fails. Empty, non-numeric or out-of-range text makes stoll throw, which ends in
        // the same error below.
        if (used == text.size()) {
          return number;
        }
      } catch (const std::exception&) {
      }
    }
    fail(name, "must be a whole number");
  }

private:
  // Gives the value of a setting, fetched from the server when the file holds a {server:NAME}
  // placeholder. The kind is left for the caller to check.
  Json resolve(const char* name) {
    if (!settings_.contains(name)) {
      fail(name, "is missing");
    }
    Json value = settings_[name];
    if (value.is_string()) {
      auto text = value.get<std::string>();
      if (text.rfind(kServerSetting, 0) == 0 && text.back() == '}') {
        // Cuts off the 8-character prefix and the closing brace: "{server:KEY}" has 12 characters,
        // so 12 - 8 - 1 = 3 are kept, "KEY".
        auto key = text.substr(kServerSetting.size(), text.size() - kServerSetting.size() - 1);
        std::optional<Json> given;
        // No server, no lookup function and an unknown name all leave `given` empty and share one
        // error.
        if (server_ && server_->setting) {
          given = server_->setting(key);
        }
        if (!given) {
          fail(name, "is to come from the server's setting \"" + key +
                         "\", but no server gives it; write the value into the file");
        }
        return *given;
      }
    }
    return value;
  }

  // Never returns, which is why whole() can end on a call to it. An empty name means the problem
  // concerns the settings as a whole.
  [[noreturn]] void fail(const std::string& name, const std::string& problem) const {
    throw ServicesConfigError("services settings " + origin_ +
                              (name.empty() ? std::string() : ": \"" + name + "\"") + " " +
                              problem);
  }

  const Json& settings_;
  std::string origin_;
  const std::optional<ServerValues>& server_;
};

// Searches nested arrays and objects as well, looking at values and not at keys. It is looser than
// resolve(): a text that merely starts with "{server:" counts, even without the closing brace.
bool mentionsServer(const Json& value) {
  if (value.is_string()) {
    auto text = value.get<std::string>();
    return text.find(kServerMark) != std::string::npos || text.rfind(kServerSetting, 0) == 0;
  }
  if (value.is_structured()) {
    for (const auto& child : value) {
      if (mentionsServer(child)) {
        return true;
      }
    }
  }
  return false;
}

} // namespace

ServerValues serverValues(std::string baseUrl, nlohmann::json settings) {
  // The settings are moved into the function, so the result does not depend on the caller's copy.
  return ServerValues{
      std::move(baseUrl),
      [settings = std::move(settings)](const std::string& name) -> std::optional<nlohmann::json> {
        // Settings that are not an object give no value for any name instead of throwing.
        if (settings.is_object() && settings.contains(name)) {
          return settings[name];
        }
        return std::nullopt;
      }};
}

// Stops at the first setting that is missing or of the wrong kind, in the order below, so a partly
// filled result is never returned. Extra names in the file are ignored. `origin` serves only the
// error messages.
ServicesConfig parseServicesConfig(const Json& settings, const std::string& origin,
                                   const std::optional<ServerValues>& server) {
  Reader read(settings, origin, server);
  ServicesConfig c;
  c.mainDatabaseUrl = read.text("mainDatabaseUrl");
  c.competitionDatabaseUrl = read.text("competitionDatabaseUrl");
  c.geoLookupUrl = read.text("geoLookupUrl");
  c.connectivityCheckUrl = read.text("connectivityCheckUrl");
  c.identityApiBase = read.text("identityApiBase");
  c.identityApiKey = read.text("identityApiKey");
  c.googleWebClientId = read.text("googleWebClientId");
  c.supportMailbox = read.text("supportMailbox");
  c.functionsUrl = read.text("functionsUrl");
  c.healthCheckUrl = read.text("healthCheckUrl");
  c.devIdentityProviderUrl = read.text("devIdentityProviderUrl");
  c.security = read.whole("security");
  c.adSdkKey = read.text("adSdkKey");
  c.rewardedAdUnitId = read.text("rewardedAdUnitId");
  c.surveyApiKey = read.text("surveyApiKey");
  c.surveyCreditUrl = read.text("surveyCreditUrl");
  c.surveyServiceKey = read.text("surveyServiceKey");
  c.storePageUrl = read.text("storePageUrl");
  c.developerPageUrl = read.text("developerPageUrl");
  c.privacyPolicyUrl = read.text("privacyPolicyUrl");
  c.termsUrl = read.text("termsUrl");
  c.facebookPageUrl = read.text("facebookPageUrl");
  c.instagramPageUrl = read.text("instagramPageUrl");
  return c;
}

ServicesConfig loadServicesConfig(const std::filesystem::path& file,
                                  const std::optional<ServerValues>& server) {
  return parseServicesConfig(readFile(file), file.string(), server);
}

// Looks at the raw file without resolving anything, so it can be asked before a server is known.
// It throws as loading does when the file cannot be read or parsed.
bool needsServer(const std::filesystem::path& file) {
  return mentionsServer(readFile(file));
}

std::filesystem::path defaultServicesFile() {
  // The folder is a macro, fixed when the program is built.
  return std::filesystem::path(ZOLVANE_ASSETS_DIR) / "services.json";
}

} // namespace zv::services
