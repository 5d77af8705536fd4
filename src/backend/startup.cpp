// Start-up: the location look-up, the hosted services' check, the two databases and the shared
// info node with the server's day; the half-second tick that turns background results into
// actions; the loading panels.

#include "backend/country.h"
#include "backend/network_script.h"
#include "backend/record_values.h"
#include "backend/sign_up_script.h"

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/widgets.h"
#include "platform/services/functions.h"
#include "platform/services/game_services.h"
#include "platform/services/web.h"

#include <ctime>
#include <functional>
#include <utility>

namespace zv {
namespace {

// Takes the client from launch to the log-in check through a chain of asynchronous steps, and runs
// its half-second tick. setupNetwork() looks up the country, continueSetup() goes on with or
// without it, and setupServices() starts the hosted services' check. The later callbacks only
// raise flags; update() picks these up, calling initServices() to read the info node and then
// getDate() and checkLoginStatus(). Each of these flags is lowered as it is handled, so one result
// triggers one action. A timer set at the beginning closes the loading panels if the info node has
// not been read in time.
constexpr double kTickSeconds = 0.5;
// How long the loading panel may wait for a server that never answers.
constexpr double kStartupLimit = 10;

using backend::numberOf;
using backend::textOf;
using services::Json;

// A copy of one info key into its field; false when the value does not convert.
template <typename T, typename Convert>
std::function<bool(const Json&)> copyInto(T& into, Convert convert) {
  // The target is held by reference, so it must outlive the returned function; the targets used
  // here are static fields of NetworkScript. A failed conversion leaves the field as it was.
  return [&into, convert](const Json& v) {
    auto value = convert(v);
    if (value) {
      into = *value;
    }
    return value.has_value();
  };
}

// Copies the info node into the client's fields in the order they are listed; false names the
// first key that is missing or does not convert.
bool readInfo(const Json& info, std::string& bad) {
  using N = NetworkScript;
  auto text = [](std::string& into) { return copyInto(into, textOf); };
  auto whole = [](int& into) { return copyInto(into, numberOf<int>); };
  auto decimal = [](float& into) { return copyInto(into, numberOf<float>); };
  const std::pair<const char*, std::function<bool(const Json&)>> keys[] = {
      {"message", text(N::message)},
      {"day", whole(N::curDay)},
      {"month", whole(N::month)},
      {"version", whole(N::newVersion)},
      {"green", text(N::green)},
      {"cash_leaderboard",
       [](const Json& v) {
         // Any text other than "true" means false and still counts as read; only a value textOf()
         // cannot convert stops the reading.
         auto t = textOf(v);
         N::isCashLeaderboard = t && *t == "true";
         return t.has_value();
       }},
      {"rules2", text(N::rules2)},
      {"notif", text(N::notif)},
      {"invite_reward", decimal(N::inviteReward)},
      {"paydate", decimal(N::paydate)},
      {"gold", decimal(N::gold)},
      {"silver", decimal(N::silver)},
      {"bronze", decimal(N::bronze)},
      {"extra1", decimal(N::extra1)},
      {"extra2", decimal(N::extra2)},
      {"win_gold", whole(N::winGold)},
      {"win_silver", whole(N::winSilver)},
      {"win_bronze", whole(N::winBronze)},
      {"win_extra1", whole(N::winExtra1)},
      {"win_extra2", whole(N::winExtra2)},
      {"minimum", whole(N::minimum)},
  };
  for (const auto& [key, copy] : keys) {
    // The object and key tests must come before the access: reading a missing key from a const
    // json object with [] is undefined. Fields listed before the failing key have already been
    // written by then.
    if (!info.is_object() || !info.contains(key) || !copy(info[key])) {
      bad = key;
      return false;
    }
  }
  // Not one of the keys every server has: without it the device's calendar gives the year.
  N::serverYear = numberOf<int>(backend::member(info, "year")).value_or(0);
  return true;
}

int currentYear() {
  // tm_year counts from 1900, so 124 stands for 2024.
  return NetworkScript::serverYear > 0 ? NetworkScript::serverYear
                                       : wallClock().utc().tm_year + 1900;
}

} // namespace

void NetworkScript::setupNetwork() {
  if (connected) {
    if (backend::Identity::userName.empty() && showing(leaderboardPanel)) {
      openNamePanel("Welcome to the World of Champions!");
    }
    return;
  }
  // Set before any answer arrives, so a second call cannot start the chain again; it can only open
  // the name panel.
  connected = true;
  invoke(kStartupLimit, [this] { startupTimedOut(); });
  const GameServices& s = engine().services();
  if (!s.web || s.geoLookupUrl.empty()) {
    logError("location look-up: no address");
    continueSetup();
    return;
  }
  // The reply may come after this object is gone, so the guard is tested before anything reached
  // through `this` is touched.
  s.web->get(s.geoLookupUrl, [this, g = guard()](const services::Result<services::WebResponse>& r) {
    if (g.expired()) {
      return;
    }
    if (!r.done()) {
      logError("location look-up: " + r.error);
    } else {
      // The last two arguments make a malformed body parse to a discarded value instead of
      // throwing inside the callback.
      const Country c = countryFromJson(Json::parse(r.value.body, nullptr, false));
      logInfo("Continent: " + c.continent + " City: " + c.city + " Country: " + c.country);
      myCountry = c.country;
    }
    // Reached after a failed look-up too: the country is optional, and start-up must not hang on
    // it.
    continueSetup();
  });
}

void NetworkScript::continueSetup() {
  NetworkScreen* s = screen();
  if (s) {
    s->setConsent("yes");
  }
  setupServices();
  if (s) {
    s->checkConsent();
  }
  // There is no Facebook service to activate here: its sign-in goes through the development
  // identity provider, which needs no start.
  logInfo("Facebook sign-in ready");
  configuration = {true, true, engine().services().googleWebClientId};
  if (backend::Identity::userName.empty() && showing(leaderboardPanel)) {
    openNamePanel("Welcome to the World of Champions!");
  }
}

void NetworkScript::setupServices() {
  services::DependencyCheck* check = engine().services().dependencies;
  if (!check) {
    logError("hosted services: none in this run");
    return;
  }
  check->check([g = guard()](const services::Result<services::DependencyStatus>& r) {
    if (g.expired()) {
      return;
    }
    if (r.done() && r.value.available) {
      initialiseServices = true;
    } else {
      logError("hosted services unavailable: " + (r.done() ? r.value.status : r.error));
    }
  });
}

void NetworkScript::initServices() {
  const GameServices& s = engine().services();
  reference = s.mainDatabase;
  referenceList = s.competitionDatabase;
  // Only the main database is needed to go on from here; the tournament methods test referenceList
  // themselves before using it.
  if (!reference.valid()) {
    logError("Failed to Fetch Info");
    return;
  }
  reference.child("info").getValue([g = guard()](const services::Result<services::Snapshot>& r) {
    if (g.expired()) {
      return;
    }
    if (!r.done()) {
      logError("Failed to Fetch Info");
      return;
    }
    std::string bad;
    if (!readInfo(r.value.value, bad)) {
      logError("info: \"" + bad + "\" is missing or does not convert; start-up stops");
      return;
    }
    // Raised last, when every required key has been copied, because getDate() then reads the day
    // and month.
    servicesReady = true;
  });
}

// Gives the length of the month before `month`, so the cases list the months that follow a short
// one: 5 stands for April's 30 days. January takes the default, as December has 31. The year
// matters only for March: 2024 and 2000 give 29, 1900 gives 28.
int NetworkScript::previousMonthLength(int month, int year) {
  switch (month) {
  case 3: {
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 29 : 28;
  }
  case 5:
  case 7:
  case 10:
  case 12:
    return 30;
  default:
    return 31;
  }
}

void NetworkScript::getDate() {
  // On day 15 this is 14; on day 1 of month 3 in 2024 it is 29.
  yesterday = curDay == 1 ? previousMonthLength(month, currentYear()) : curDay - 1;
}

void NetworkScript::update() {
  // The small tolerance lets a frame that falls a rounding error short of half a second count as
  // due, instead of slipping to the next frame.
  if (zv::time() - lastUpdate + 1e-6 < kTickSeconds) {
    return;
  }
  lastUpdate = zv::time();
  if (close) {
    closeUp();
  }
  if (proceedMigrate) {
    // Lowered before the call, so a request raised again while migrateData() runs is kept for the
    // next tick.
    proceedMigrate = false;
    migrateData();
  }
  if (state == "check") {
    checkForNewInvites();
  } else if (state == "finalize") {
    finalizeInvites();
  }
  if (servicesReady) {
    servicesReady = false;
    // From here on startupTimedOut() does nothing, even if its timer still fires.
    infoRead_ = true;
    getDate();
    checkLoginStatus();
  }
  if (initialiseServices) {
    initialiseServices = false;
    initServices();
  }
  if (available == "yes") {
    if (auto* signUp = scene().findBehaviour<SignUpScript>()) {
      signUp->proceedSignUp();
    }
    // Leaving "yes" keeps the next tick from creating the same account again.
    available = "used";
  }
  tickTournaments();
}

void NetworkScript::startupTimedOut() {
  if (infoRead_) {
    return;
  }
  closeLoadPanels();
  if (NetworkScreen* s = screen()) {
    s->showNotice("The game server cannot be reached: playing offline");
  }
}

void NetworkScript::showLoadPanel() {
  show(loadPanel, true);
}

void NetworkScript::closeLoadPanels() {
  show(loadPanel, false);
  show(loadPanel1, false);
}

void NetworkScript::checkLoad() {
  if (closeLoad) {
    closeLoadPanels();
    closeLoad = false;
  }
}

void NetworkScript::closeUp() {
  close = false;
  closeLoadPanels();
  // The tick reaches this only when `close` is raised, so close2 raised alone waits until `close`
  // joins it.
  if (close2) {
    close2 = false;
    if (NetworkScreen* s = screen()) {
      s->closeInvitePanel();
    }
  }
}

void NetworkScript::openNamePanel(const std::string& caption) {
  setText(loginText, caption);
  show(userNamePanel, true);
}

} // namespace zv
