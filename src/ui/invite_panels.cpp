// FruitUI's invite panel, where a new player types the code of whoever invited them, and the
// referral panel that lists a player's invites (RefChildScript rows) and shares the code.

#include "ui/list_view_script.h"
#include "ui/ref_child_script.h"
#include "ui/screen_parts.h"

#include "backend/record_values.h"

namespace zv {

using namespace screen_parts;

namespace {

// A row's figure above this reads "1000+".
constexpr int kMostShownCash = 999;

} // namespace

void FruitUI::bindInvites(Binder& b) {
  b.object(inviteConfirm, "inviteConfirm");
  b.object(invitePanelClose, "invitePanelClose");
  b.object(refButton, "refButton");
  b.object(refPanelClose, "refPanelClose");
  b.object(inviteFriendButton, "inviteFriendButton");
  b.component(refText, "refText");
  b.component(refText1, "refText1");
  b.component(inviteText, "inviteInfoText");
  b.component(inviteLeftText, "inviteLeftText");
}

void FruitUI::wireInvites() {
  wire(inviteConfirm, [] {
    if (auto* net = NetworkScript::instance()) {
      net->activateInvite();
    }
  });
  wire(invitePanelClose, [this] { closeInvitePanel(); });
  wire(refButton, [this] { openRefPanel(); });
  wire(refPanelClose, [this] { closeRefPanel(); });
  wire(inviteFriendButton, [this] { inviteFriend(); });
}

void FruitUI::openInvitePanel() {
  show(invitePanel, true);
}

// Closing the panel is what pays the 300 cash; no code needs to have been typed.
void FruitUI::closeInvitePanel() {
  playButtonSound();
  show(invitePanel, false);
  // A guest has no record to pay into.
  if (NetworkScript::bonused || userID.empty()) {
    return;
  }
  if (auto* net = NetworkScript::instance()) {
    // Set before the payment, so closing the panel again does not pay twice. With no NetworkScript
    // the flag stays false and a later close can still pay.
    NetworkScript::bonused = true;
    net->giveCash(300, " for registeration bonus");
  }
}

void FruitUI::rebuildTexts() {
  Strings::setLanguage();
}

std::string FruitUI::inviteCounterText() const {
  return Strings::invite3;
}

void FruitUI::openRefPanel() {
  playButtonSound();
  show(freeCashPanel, false);
  show(refPanel, true);
  setText(refText, refID);
  setText(refText1, Strings::invite1);
  setText(inviteText, Strings::invite2);
  startRoutine(setupInvitesList());
}

void FruitUI::closeRefPanel() {
  playButtonSound();
  show(refPanel, false);
}

// The connection check comes first, so a failed one leaves the list as it was. The reset comes
// before the request because setInvitesData builds rows only while inviteItems is empty.
Routine FruitUI::setupInvitesList() {
  if (!NetworkScript::CheckForInternetConnection(1)) {
    co_return;
  }
  Game::resetInviteList();
  if (auto* net = NetworkScript::instance()) {
    net->retreiveInvites();
  }
  co_await WaitSeconds{1};
}

void FruitUI::setInvitesData() {
  // Refreshed on each call, before the checks below can return.
  setText(inviteLeftText, NetworkScript::inviteLeftMessage);
  if (!NetworkScript::inviteReady || !showing(refPanel) || !Game::inviteItems.empty()) {
    return;
  }
  // Cleared before the rows are made. A row registers itself in its own start(), so until those
  // have run this flag is what keeps another call from building the list twice.
  NetworkScript::inviteReady = false;
  displayInvites();
}

// Rows are made without data: each one finds its invite in RefChildScript::start(), so invites
// must stay unchanged until the rows have started.
void FruitUI::displayInvites() {
  GameObject* list = scene().findWithTag("InvitesView");
  for (std::size_t i = 0; i < NetworkScript::invites.size(); ++i) {
    scene().instantiate(*refChild, list);
  }
}

void FruitUI::inviteFriend() {
  playButtonSound();
  ZolvaneGameCode::shareWithStorePage(
      "You gotta play this game!",
      "Hey, So I just recently started playing this fun new game called Zolvane!\nAnd guess "
      "what? You can earn money \xf0\x9f\x92\xb8 daily just by playing the game for FREE!\nYou "
      "should check it out. Use my code '" +
          refID + "' to get rewards.\n\n",
      "Invite friends...", "");
}

void RefChildScript::bind(Binder& b) {
  b.component(name, "refChildName");
  b.component(indexText, "refChildIndex");
  b.component(cash, "refChildCash");
  b.component(avatar, "refChildAvatar");
  b.object(star, "refChildStar");
}

// A row's index is the number of rows registered before it, so rows must start in list order on an
// emptied list. The first reads invites[0] and shows 1; with two rows left over it would read
// invites[2] and show 3.
void RefChildScript::start() {
  auto& items = ZolvaneGameCode::inviteItems;
  index = int(items.size());
  const auto& rows = NetworkScript::invites;
  if (std::size_t(index) < rows.size()) {
    const User& invite = rows[std::size_t(index)];
    setText(name, invite.name);
    // 999 is shown as it is; 1000 and up become a green "1000+".
    if (invite.score > kMostShownCash) {
      setText(cash, "1000+");
      if (cash) {
        cash->color = {0, 1, 0, 1};
      }
    } else {
      setText(cash, std::to_string(invite.score));
    }
    // An address that is empty once trimmed starts no download and leaves the avatar alone.
    if (!backend::trim(invite.photoUrl).empty()) {
      showPicture(invite.photoUrl);
    }
    setText(indexText, std::to_string(index + 1));
    show(star, invite.email == "no");
  }
  // Runs even when no invite matched, so the next row still moves on by one index.
  items.push_back(&gameObject());
}

void RefChildScript::showPicture(const std::string& url) {
  downloadInto(engine(), life_, url, avatar);
}

} // namespace zv
