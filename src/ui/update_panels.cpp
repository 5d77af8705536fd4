// FruitUI's version check with its update panel, the leaderboard rules texts and the message of
// the day (all from the server's info node), and the support mail.

#include "platform/engine/decimal.h"
#include "platform/services/game_services.h"
#include "ui/screen_parts.h"

#include <cstdio>
#include <string_view>

namespace zv {

using namespace screen_parts;

namespace {

// Percent-encodes what may not stand in an address as it is, leaving the reserved characters,
// except the two that would end a query value early ("&" and "#").
std::string escapeUri(std::string_view text) {
  constexpr std::string_view kKept = "-_.~!*'();:@=+$,/?";
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
        kKept.find(c) != std::string_view::npos) {
      out += c;
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", u);
      out += hex;
    }
  }
  return out;
}

std::string versionName(int code) {
  return decimalText(float(code) / 10);
}

} // namespace

void FruitUI::bindUpdates(Binder& b) {
  b.component(updateBody, "updateBody");
  b.object(updateButton, "updateButton");
  b.object(contactButton, "contactButton");
  b.component(rulesText, "rulesText");
  b.component(rulesText2, "rulesText2");
}

void FruitUI::wireUpdates() {
  wire(updateButton, [this] {
    playButtonSound();
    engine().openUrl(ZolvaneGameCode::storePage());
  });
  wire(contactButton, [this] { contactUs(); });
}

void FruitUI::checkForUpdates() {
  auto& store = settings();
  if (version < newVersion) {
    store.setInt("version", newVersion);
    showUpdatePanel();
    return;
  }
  using Net = NetworkScript;
  setText(rulesText, "Gold - " + decimalText(Net::gold) + "   ( 1 Winner )  Silver - " +
                         decimalText(Net::silver) + "   ( " + std::to_string(Net::winSilver) +
                         " Winners )  Bronze - " + decimalText(Net::bronze) + "   ( " +
                         std::to_string(Net::winBronze) + " Winners )");
  setText(rulesText2, Net::rules2);
  if (Net::message.empty() || Game::isNew) {
    return;
  }
  if (store.getString("notif") == Net::notif) {
    return;
  }
  showMessageDialog(Net::message);
  store.setString("notif", Net::notif);
}

void FruitUI::showUpdatePanel() {
  setText(updateBody, "Version " + versionName(newVersion) +
                          " of Zolvane is out. Please install it to go on playing.");
  show(updatePanel, true);
}

void FruitUI::contactUs() {
  playButtonSound();
  const std::string subject = "Inquiry about Zolvane";
  const std::string body = "\nEmail: " + email + "\nName: " + userName + "\nRef ID: " + refID +
                           "\nApp Version: " + versionName(version) + "\n\n\n";
  engine().openUrl("mailto:" + engine().services().supportMailbox +
                   "?subject=" + escapeUri(subject) + "&body=" + escapeUri(body));
}

} // namespace zv
