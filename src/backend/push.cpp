// Push messages: the topic subscriptions, the switch on the profile panel and what arrives.

#include "backend/network_script.h"

#include "platform/engine/log.h"

namespace zv {

void NetworkScript::OnTokenReceived(const std::string& /*token*/) {
  logInfo("pending: OnTokenReceived");
}

void NetworkScript::OnMessageReceived(const std::string& /*from*/, const std::string& /*text*/) {
  logInfo("pending: OnMessageReceived");
}

void NetworkScript::addTopic() {
  logInfo("pending: addTopic");
}

void NetworkScript::SuscribeNotif(const std::string& /*id*/) {
  logInfo("pending: SuscribeNotif");
}

void NetworkScript::UnscribeNotif(const std::string& /*id*/) {
  logInfo("pending: UnscribeNotif");
}

void NetworkScript::toggleNotifications() {
  logInfo("pending: toggleNotifications");
}

} // namespace zv
