// The back-end client: the player-record mirror, cash awards with their ledger entry and the
// message pass. Sees only the platform; the screen is reached through NetworkScreen.

#include "backend/network_script.h"

#include "backend/ledger.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"

#include <ctime>

#include <nlohmann/json.hpp>

namespace zv {

NetworkScript* NetworkScript::instance() {
  return scene().findBehaviour<NetworkScript>();
}

void NetworkScript::resetClassState() {
  coins = 0;
  greenApples = 0;
  money = 0;
  myCash = 0;
  myGames = 0;
  myHighScore = 0;
  blocked = false;
  b_strike = 0;
  curDay = 0;
  me = User();
  users.clear();
  message.clear();
  inviteReward = 0;
  rewardDay = 0;
  watched = 0;
  cashIncrease = 0;
  awardMessage.clear();
  messageToast.clear();
}

void NetworkScript::start() {
  engine().state().add("NetworkScript", [this] {
    return nlohmann::json{{"coins", coins},
                          {"greenApples", greenApples},
                          {"money", money},
                          {"myCash", myCash},
                          {"meCash", me.cash},
                          {"rewardDay", rewardDay},
                          {"watched", watched},
                          {"cashIncrease", cashIncrease},
                          {"awardMessage", awardMessage},
                          {"award", award},
                          {"messageToast", messageToast},
                          {"blocked", blocked}};
  });
}

void NetworkScript::onDestroy() {
  engine().state().remove("NetworkScript");
}

bool NetworkScript::CheckForInternetConnection(int /*num*/) {
  logInfo("pending: CheckForInternetConnection");
  return false;
}

void NetworkScript::CheckConnection(int /*update*/) {
  logInfo("pending: CheckConnection");
}

void NetworkScript::updateApples() {
  logInfo("pending: updateApples");
}

void NetworkScript::checkError() {
  logInfo("pending: checkError");
}

void NetworkScript::botStrike() {
  b_strike = curDay;
  blocked = true;
  updateApples();
}

void NetworkScript::uploadScore(const std::string& /*id*/, const std::string& /*status*/) {
  logInfo("pending: uploadScore");
}

void NetworkScript::uploadHighScore(const std::string& /*id*/) {
  logInfo("pending: uploadHighScore");
}

void NetworkScript::giveCash(float amount, const std::string& text) {
  myCash += amount;
  me.cash = myCash;
  const std::string key =
      backend::transactionKey(wallClock().seconds(), random().range(1001, 9999));
  finalizeUpdateData(key, backend::transactionText(amount, text, myCash));
  cashIncrease = amount;
  awardMessage = "Awarded Cash Tokens" + text + " !";
  award = true;
}

void NetworkScript::giveMoney(float amount) {
  myCash += amount;
  me.cash = myCash;
  money += 1;
}

void NetworkScript::finalizeUpdateData(const std::string& /*childDate*/,
                                       const std::string& /*info*/) {
  logInfo("pending: finalizeUpdateData");
}

void NetworkScript::checkSurveyPend() {
  logInfo("pending: checkSurveyPend");
}

void NetworkScript::checkMessage() {
  auto* screen = scene().findBehaviour<NetworkScreen>();
  if (!messageToast.empty()) {
    if (screen) {
      screen->showNotice(messageToast);
    }
    messageToast.clear();
  }
  if (award) {
    if (screen) {
      screen->showCashAward(awardMessage);
    }
    award = false;
  }
}

// The tick calls these every 1.5 seconds; say so once, not forty times a minute.
void NetworkScript::finalizeLogin() {
  static const bool said = (logInfo("pending: finalizeLogin"), true);
  (void)said;
}

void NetworkScript::checkLoad() {
  static const bool said = (logInfo("pending: checkLoad"), true);
  (void)said;
}

namespace backend {
void registerBehaviours(BehaviourRegistry& registry) {
  registry.add<NetworkScript>("NetworkScript");
}
} // namespace backend

} // namespace zv
