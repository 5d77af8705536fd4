#include "backend/network_script.h"

#include "platform/engine/engine.h"
#include "platform/engine/log.h"

namespace zv {

NetworkScript* NetworkScript::instance() {
  for (Behaviour* b : scene().behaviours()) {
    if (auto* n = dynamic_cast<NetworkScript*>(b); n && n->isLive()) {
      return n;
    }
  }
  return nullptr;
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

void NetworkScript::giveCash(float /*amount*/, const std::string& /*text*/) {
  logInfo("pending: giveCash");
}

void NetworkScript::giveMoney(float /*amount*/) {
  logInfo("pending: giveMoney");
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

void NetworkScript::checkMessage() {
  static const bool said = (logInfo("pending: checkMessage"), true);
  (void)said;
}

namespace backend {
void registerBehaviours(BehaviourRegistry& registry) {
  registry.add<NetworkScript>("NetworkScript");
}
} // namespace backend

} // namespace zv
