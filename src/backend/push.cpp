// Push messages: the topic subscriptions, the switch on the profile panel and what arrives. The
// server keeps the subscriptions per installation (backend::installId) and leaves messages in
// the device's inbox, which the client watches over its open connection.

#include "backend/install_id.h"
#include "backend/network_script.h"

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/services/functions.h"
#include "platform/services/game_services.h"
#include "platform/settings/settings.h"

namespace zv {
namespace {

constexpr const char* kPlayers = "players";
// The key of the newest message logged on this device; the inbox keys sort by age.
constexpr const char* kSeenSetting = "pushSeen";

std::string textOf(const services::Json& message, const char* name) {
  auto it = message.find(name);
  return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool olderOrSame(const std::string& key, const std::string& seen) {
  return key.size() != seen.size() ? key.size() < seen.size() : key <= seen;
}

// Asks the server to (un)subscribe this device; a guest or an offline game only logs.
void callTopic(const char* function, const std::string& id) {
  const std::string topic = "/topics/" + id;
  services::Functions* functions = engine().services().functions;
  if (!functions || backend::Identity::userID.empty()) {
    logInfo(std::string(function) + " " + topic +
            ": offline or not signed in, the server is not told");
    return;
  }
  functions->call(function, {{"device", backend::installId()}, {"topic", id}},
                  [name = std::string(function), topic](const services::Result<services::Json>& r) {
                    if (r.done()) {
                      logInfo(name + " " + topic + " done");
                    } else if (r.failed()) {
                      logWarning(name + " " + topic + " failed: " + r.error);
                    }
                  });
}

} // namespace

void NetworkScript::OnTokenReceived(const std::string& token) {
  logInfo("Received Registration Token: " + token);
}

void NetworkScript::OnMessageReceived(const std::string& from, const std::string& text) {
  logInfo("Message received from " + from + ": " + text);
}

void NetworkScript::addTopic() {
  const std::string pushState = settings().getString("pushState");
  if (pushState.empty()) {
    SuscribeNotif(kPlayers);
  } else if (pushState == "on") {
    isNotif = true;
    // The server may have missed the first subscription (sent offline); telling it again
    // changes nothing when it did not.
    callTopic("subscribeTopic", kPlayers);
  }
  openPushInbox();
}

void NetworkScript::SuscribeNotif(const std::string& id) {
  callTopic("subscribeTopic", id);
  settings().setString("pushState", "on");
  isNotif = true;
}

void NetworkScript::UnscribeNotif(const std::string& id) {
  callTopic("unsubscribeTopic", id);
  settings().setString("pushState", "off");
  isNotif = false;
}

void NetworkScript::subscribeTournament(const std::string& id) {
  callTopic("subscribeTopic", id);
}

void NetworkScript::unsubscribeTournament(const std::string& id) {
  callTopic("unsubscribeTopic", id);
}

void NetworkScript::toggleNotifications() {
  const bool on = !isNotif;
  if (on) {
    SuscribeNotif(kPlayers);
  } else {
    UnscribeNotif(kPlayers);
  }
  if (NetworkScreen* s = screen()) {
    s->showNotifSwitch(on);
  }
}

void NetworkScript::openPushInbox() {
  const services::DatabaseReference& main = engine().services().mainDatabase;
  const std::string uid = backend::Identity::userID;
  if (!main.valid() || uid.empty()) {
    return;
  }
  pushWatch_ =
      main.child("pushInbox/" + uid + "/" + backend::installId())
          .watchValue([this, alive = guard(), uid](const services::Result<services::Snapshot>& r) {
            if (alive.expired()) {
              return;
            }
            if (!r.done()) {
              if (r.failed()) {
                logWarning("Push messages unavailable: " + r.error);
              }
              return;
            }
            receivePushMessages(uid, r.value.value);
          });
}

void NetworkScript::receivePushMessages(const std::string& uid, const services::Json& inbox) {
  // Messages left for an account that has signed out since are not this player's.
  if (uid != backend::Identity::userID) {
    return;
  }
  if (!tokenReceived_) {
    tokenReceived_ = true;
    OnTokenReceived(backend::installId());
  }
  if (!inbox.is_object()) {
    return;
  }
  auto& store = settings();
  const std::string seen = store.getString(kSeenSetting);
  std::string newest = seen;
  for (const auto& [key, message] : inbox.items()) {
    if (olderOrSame(key, newest) || !message.is_object()) {
      continue;
    }
    OnMessageReceived(textOf(message, "from"), textOf(message, "text"));
    newest = key;
  }
  if (newest != seen) {
    store.setString(kSeenSetting, newest);
  }
}

} // namespace zv
