// The connection probe other features call before any online action, and the step routine
// play code starts to switch the pick-ups with the connection.

#include "backend/network_script.h"

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/widgets.h"
#include "platform/services/game_services.h"
#include "platform/services/web.h"

#include <chrono>

namespace zv {
namespace {

// The probe blocks the frame that asks, so it must give up quickly: two seconds is long
// enough for a slow network and short enough not to freeze the game.
constexpr std::chrono::milliseconds kProbeLimit{2000};

bool probe() {
  const GameServices& s = engine().services();
  return s.web && !s.connectivityCheckUrl.empty() &&
         s.web->probe(s.connectivityCheckUrl, kProbeLimit);
}

} // namespace

bool NetworkScript::CheckForInternetConnection(int num) {
  NetworkScript* net = instance();
  NetworkScreen* screen = net ? net->screen() : nullptr;
  auto notice = [&](const std::string& text) {
    if (screen) {
      screen->showNotice(text);
    } else {
      logInfo(text);
    }
  };
  if (probe()) {
    logInfo("Internet Connection Available");
    if (num == 1) {
      notice(kConnecting);
    }
    if (net) {
      if (!net->connected) {
        net->showLoadPanel();
      }
      net->setupNetwork();
    }
    return true;
  }
  if (net) {
    net->closeLoadPanels();
  }
  notice(num >= 2 ? "User Offline" : "No Internet Connection");
  if (net && backend::Identity::userName.empty() && showing(net->leaderboardPanel)) {
    net->openNamePanel("Welcome to the World of Champions!");
  }
  return false;
}

void NetworkScript::CheckConnection(int update) {
  startRoutine(checkConnectionSteps(update));
}

Routine NetworkScript::checkConnectionSteps(int update) {
  const bool online = probe();
  if (NetworkScreen* s = screen()) {
    if (online) {
      if (update == 1) {
        finalizeUpdateData("", "");
      }
    } else if (!backend::Identity::userName.empty()) {
      s->showNotice("No Connection");
    }
    s->setPickUps(online);
  }
  co_await NextFrame{};
}

void NetworkScript::updateApples() {
  CheckConnection(1);
}

} // namespace zv
