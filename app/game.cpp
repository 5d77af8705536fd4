// Composes the game: registers every behaviour, loads the scene, reads the ad and page
// settings, builds the services and hands them to the engine once.

#include "app/game.h"

#include "backend/network_script.h"
#include "economy/economy.h"
#include "platform/engine/log.h"
#include "platform/services/game_services.h"
#include "play/spear_physics.h"
#include "play/zolvane_game_code.h"
#include "ui/fruit_ui.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

namespace zv::app {
namespace {

// The environment variable wins over the directory built in at compile time, so another asset
// folder can be used without a rebuild.
std::filesystem::path assetsDir() {
  if (const char* dir = std::getenv("ZOLVANE_ASSETS")) {
    return dir;
  }
  return ZOLVANE_ASSETS_DIR;
}

} // namespace

std::filesystem::path sceneDir() {
  return assetsDir() / "scene";
}

std::filesystem::path adSettingsFile() {
  return assetsDir() / "ads.json";
}

namespace {

std::optional<nlohmann::json> readJson(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) {
    logError("ad settings: cannot read " + file.string());
    return std::nullopt;
  }
  // The last argument turns exceptions off: bad JSON comes back as a discarded value. A missing
  // file, broken JSON and a top-level array all end as nullopt, and the callers carry on with
  // defaults.
  auto j = nlohmann::json::parse(in, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    logError("ad settings: " + file.string() + " is not a JSON object");
    return std::nullopt;
  }
  return j;
}

// A missing key and a value of another type both give an empty string, so callers have one case to
// check.
std::string text(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

double number(const nlohmann::json& j, const char* key, double fallback) {
  auto it = j.find(key);
  return it != j.end() && it->is_number() ? it->get<double>() : fallback;
}

} // namespace

std::filesystem::path servicesFile() {
  return assetsDir() / "services.json";
}

// The two files are read independently, so losing one doesn't affect the values of the other. The
// ad keys come from services, the simulated failure rate and timings from local.
AdSettings loadAdSettings(const std::filesystem::path& services,
                          const std::filesystem::path& local) {
  AdSettings s;
  if (auto j = readJson(services)) {
    s.adSdkKey = text(*j, "adSdkKey");
    s.rewardedAdUnitId = text(*j, "rewardedAdUnitId");
  }
  if (auto j = readJson(local)) {
    // A missing key keeps the default from AdSettings. Values out of range are pulled in rather
    // than refused: a rate of 1.5 becomes 1, a negative time becomes 0.
    s.failureRate = std::clamp(number(*j, "adFailureRate", s.failureRate), 0.0, 1.0);
    s.loadSeconds = std::max(0.0, number(*j, "adLoadSeconds", s.loadSeconds));
    s.videoSeconds = std::max(0.0, number(*j, "adVideoSeconds", s.videoSeconds));
  }
  // Runs even if the file could not be read. A malformed value is cleared so that later code meets
  // an empty string and not a key of the wrong form.
  if (!isValidAdSdkKey(s.adSdkKey)) {
    logError("ad settings: adSdkKey is not 86 letters, digits or \"-\"; ads stay off");
    s.adSdkKey.clear();
  }
  if (!isValidAdUnitId(s.rewardedAdUnitId)) {
    logError("ad settings: rewardedAdUnitId is not 16 lower-case hexadecimal digits; ads "
             "stay off");
    s.rewardedAdUnitId.clear();
  }
  return s;
}

LinkSettings loadLinkSettings(const std::filesystem::path& services) {
  LinkSettings s;
  const auto j = readJson(services);
  // Pairs each key with a pointer into s, so the loop fills and checks every field in the same
  // way. A new link needs only a row here.
  std::pair<const char*, std::string*> fields[] = {
      {"storePageUrl", &s.storePageUrl},         {"developerPageUrl", &s.developerPageUrl},
      {"privacyPolicyUrl", &s.privacyPolicyUrl}, {"termsUrl", &s.termsUrl},
      {"facebookPageUrl", &s.facebookPageUrl},   {"instagramPageUrl", &s.instagramPageUrl}};
  for (auto [key, value] : fields) {
    *value = j ? text(*j, key) : std::string();
    if (value->rfind("https://", 0) != 0 && value->rfind("http://", 0) != 0) {
      logError(std::string("link settings: ") + key + " is not a web address; it does not open");
      value->clear();
    }
  }
  return s;
}

// Assignment calls release(), which reads engine_ first, so that member must start out null.
AppServices::AppServices(AppServices&& other) noexcept {
  *this = std::move(other);
}

AppServices& AppServices::operator=(AppServices&& other) noexcept {
  if (this != &other) {
    // Takes the services away from the old engine before the moves below destroy them.
    release();
    // Leaves other without an engine, so its destructor won't clear the services that now belong
    // here. The unique_ptr moves don't relocate the objects, so the raw pointers the engine holds
    // stay valid.
    engine_ = std::exchange(other.engine_, nullptr);
    ads = std::move(other.ads);
    share = std::move(other.share);
    backend = std::move(other.backend);
    surveys = std::move(other.surveys);
  }
  return *this;
}

// The body runs before the members are destroyed, so the engine lets go of its pointers while the
// services still exist. The engine must therefore outlive this object.
AppServices::~AppServices() {
  release();
}

void AppServices::release() {
  if (engine_) {
    // Replaces the engine's services with an empty set. Clearing engine_ afterwards makes a second
    // call do nothing.
    engine_->setServices({});
    engine_ = nullptr;
  }
}

void registerBehaviours(BehaviourRegistry& registry) {
  registry.add<ZolvaneGameCode>("ZolvaneGameCode");
  registry.add<SpearPhysics>("SpearPhysics");
  registry.add<SpearObject>("SpearObject");
  registry.add<PeachPhysics>("PeachPhysics");
  registry.add<SpearIconScript>("SpearIconScript");
  registry.add<Spin>("Spin");
  economy::registerBehaviours(registry);
  ui::registerBehaviours(registry);
  backend::registerBehaviours(registry);
}

AppServices setupGame(Engine& engine, const std::optional<services::ServicesConfig>& backend) {
  // The behaviours are registered before the scene loads, so that their names are known by then.
  registerBehaviours(engine.behaviours());
  engine.scene().loadDirectory(sceneDir());

  // owned holds the services alive, while handed carries plain pointers to them for the engine.
  // The caller must keep the returned object for as long as the game runs.
  AppServices owned;
  GameServices handed;
  const AdSettings ad = loadAdSettings(servicesFile(), adSettingsFile());
  owned.ads = std::make_unique<LocalAdService>(
      engine,
      LocalAdService::Config{ad.rewardedAdUnitId, ad.loadSeconds, ad.failureRate, ad.videoSeconds});
  handed.ads = owned.ads.get();
  handed.adSdkKey = ad.adSdkKey;
  handed.rewardedAdUnitId = ad.rewardedAdUnitId;

  owned.share = std::make_unique<LocalShareSheet>(engine);
  handed.share = owned.share.get();
  const LinkSettings links = loadLinkSettings(servicesFile());
  handed.storePageUrl = links.storePageUrl;
  handed.developerPageUrl = links.developerPageUrl;
  handed.privacyPolicyUrl = links.privacyPolicyUrl;
  handed.termsUrl = links.termsUrl;
  handed.facebookPageUrl = links.facebookPageUrl;
  handed.instagramPageUrl = links.instagramPageUrl;

  // Without a backend configuration the sign-in, database, web and survey members of handed keep
  // their defaults; ads, sharing and links are set up either way.
  if (backend) {
    // The sign-in survives a restart: the auth watch restores it at start.
    services::ServicesOptions options;
    // With no data directory, sessionFile keeps its default.
    if (!engine.options().dataDir.empty()) {
      options.sessionFile = engine.options().dataDir / "session.json";
    }
    owned.backend =
        std::make_unique<services::Services>(*backend, engine.mainQueue(), std::move(options));
    handed.auth = &owned.backend->auth();
    handed.mainDatabase = owned.backend->mainDatabase();
    handed.competitionDatabase = owned.backend->competitionDatabase();
    handed.functions = &owned.backend->functions();
    handed.security = backend->security;
    handed.web = &owned.backend->web();
    handed.dependencies = &owned.backend->dependencies();
    handed.connectivityCheckUrl = backend->connectivityCheckUrl;
    handed.geoLookupUrl = backend->geoLookupUrl;
    handed.googleWebClientId = backend->googleWebClientId;
    handed.supportMailbox = backend->supportMailbox;
    handed.google = &owned.backend->google();
    handed.facebook = &owned.backend->facebook();

    // Built after the backend because it uses the backend's web client by pointer.
    owned.surveys = std::make_unique<LocalSurveyService>(
        engine, LocalSurveyService::Config{backend->surveyCreditUrl, backend->surveyServiceKey,
                                           &owned.backend->web()});
    handed.surveys = owned.surveys.get();
    // A malformed key is logged and not passed on, though the survey service itself is still
    // handed over.
    if (isValidSurveyApiKey(backend->surveyApiKey)) {
      handed.surveyApiKey = backend->surveyApiKey;
    } else {
      logError("survey settings: surveyApiKey is not a 36-character lower-case UUID "
               "(8-4-4-4-12 hexadecimal digits); no surveys in this run");
    }
  }

  // Handed over once, when every member is filled in, so the engine never sees a partial set.
  engine.setServices(std::move(handed));
  // Set last: if a step above throws, the destructor of owned finds no engine and leaves its
  // services alone.
  owned.engine_ = &engine;
  return owned;
}

} // namespace zv::app
