// The screen controller's account panels: the menu's account button, the profile with sign-out
// and the notification switch, the verification dialog, the ads-consent answer, and what the
// back-end client asks of the screen.

#include "platform/engine/decimal.h"
#include "ui/language_table.h"
#include "ui/screen_parts.h"

namespace zv {

using namespace screen_parts;

// Runs the account side of the screen controller: signing in and out, the profile, mail
// verification and the answer on ads consent. The references are bound first, and wireAccount then
// ties each button to a method here or to the back-end client. The client is looked up at the
// moment of a press, and the press is dropped when there is none. The profile is filled from
// class-wide state of NetworkScript and of this class each time it opens, so a changed balance or
// name shows on the next opening.
void FruitUI::bindAccount(Binder& b) {
  b.object(loginButton_, "loginButton");
  b.object(profileDialog, "profileDialog");
  b.component(profileInfoText, "profileInfoText");
  b.object(signOutButton, "signOutButton");
  b.object(closeProfileButton, "closeProfileButton");
  b.object(consentYesButton, "consentYesButton");
  b.object(consentNoButton, "consentNoButton");
  b.object(namePanelLogInButton, "namePanelLogInButton");
  b.object(verifyButton, "verifyButton");
  b.object(resendButton, "resendButton");
  b.object(notifButton, "notifButton");
  b.component(profileCashText, "profileCashText");
  b.component(versionText, "versionText");
  b.component(profileCurrency, "profileCurrency");
  b.component(profileAvatar, "profileAvatar");
}

void FruitUI::wireAccount() {
  // Taken while the image still holds the scene's own picture, so that openProfile can put it back
  // for an account without one. Wiring again after an avatar was shown would keep that avatar as
  // the default.
  defaultAvatar_ = profileAvatar->picture;
  wire(loginButton_, [this] { loginButton(); });
  wire(closeProfileButton, [this] { closeProfile(); });
  wire(signOutButton, [this] {
    playButtonSound();
    show(profileDialog, false);
    if (auto* net = NetworkScript::instance()) {
      net->signOut();
    }
  });
  wire(consentYesButton, [this] { consentYes(); });
  wire(consentNoButton, [this] { consentNo(); });
  wire(namePanelLogInButton, [] {
    if (auto* net = NetworkScript::instance()) {
      net->openLogInDialog();
    }
  });
  wire(verifyButton, [this] { openVerDialog(); });
  wire(notifButton, [] {
    if (auto* net = NetworkScript::instance()) {
      net->toggleNotifications();
    }
  });
  wire(resendButton, [] {
    if (auto* net = NetworkScript::instance()) {
      net->resendVerification();
    }
  });
}

void FruitUI::checkConsent() {
  // The rewarded videos are set up by the game controller at start, for guests too; the answer
  // only needs to be on record here.
  logInfo("Ads consent: " + consent);
}

void FruitUI::setPickUps(bool on) {
  Game::giveFruits = on;
}

void FruitUI::consentYes() {
  // The first press records the answer and leaves the panel open with the changed page picture.
  // Once an answer is on record, be it "yes" or "no", a press here only logs it and hides the
  // panel.
  if (!consent.empty()) {
    checkConsent();
    show(consentPanel, false);
    return;
  }
  consent = "yes";
  if (auto* img = consentPage ? consentPage->get<Image>() : nullptr) {
    img->setPicture(resources().picture("consent_yes"));
  }
  settings().setString("consent", "yes");
  logInfo("Consent Approved");
}

void FruitUI::consentNo() {
  // A recorded answer is final here: pressing No after Yes changes neither the page picture nor
  // the stored value.
  if (!consent.empty()) {
    return;
  }
  consent = "no";
  if (auto* img = consentPage ? consentPage->get<Image>() : nullptr) {
    img->setPicture(resources().picture("consent_no"));
  }
  settings().setString("consent", "no");
  logInfo("Consent Declined");
}

void FruitUI::openConsentPanel() {
  show(consentPanel, true);
}

void FruitUI::loginButton() {
  if (userID.empty()) {
    if (auto* net = NetworkScript::instance()) {
      net->openLogInDialog();
    }
    return;
  }
  openProfile();
}

void FruitUI::openProfile() {
  playButtonSound();
  // An ID made of blanks counts as signed out here, while loginButton tests only for an empty one.
  // Such an ID therefore gets this far and is met with the name panel instead of the profile.
  if (userID.find_first_not_of(" \t\r\n") == std::string::npos) {
    if (auto* net = NetworkScript::instance()) {
      setText(net->loginText, ui::translated("Log Into Your Account", "english", currency));
      show(net->userNamePanel, true);
    }
    return;
  }
  show(profileDialog, true);
  if (NetworkScript::isMailVerfied) {
    setBadge();
  }
  setText(profileCashText, decimalText(NetworkScript::myCash));
  // The version is kept as a whole number in tenths, so 103 is shown as 10.3.
  setText(versionText, "VERSION " + decimalText(float(version) / 10));
  profileCurrency->setPicture(resources().picture(currency));
  showNotifSwitch(NetworkScript::isNotif);
  // Another account's picture must not stay: without one the scene's own shows.
  profileAvatar->picture = avatar ? avatar->name : defaultAvatar_;
  const User& me = NetworkScript::me;
  setText(profileInfoText, "Name: " + me.name + "\nEmail: " + me.email +
                               "\nGames Played: " + std::to_string(NetworkScript::myGames) +
                               "\nTop Score: " + std::to_string(me.score));
}

void FruitUI::setAvatar(const Picture* picture) {
  avatar = picture;
  // A null picture leaves an open profile as it is; the scene's default returns when openProfile
  // next runs.
  if (picture && showing(profileDialog)) {
    profileAvatar->setPicture(picture);
  }
}

void FruitUI::showNotifSwitch(bool on) {
  if (auto* img = notifButton->get<Image>()) {
    img->setPicture(resources().picture(on ? "check_on" : "check_off"));
  }
}

void FruitUI::closeProfile() {
  playButtonSound();
  show(profileDialog, false);
  show(verDialog, false);
}

void FruitUI::openVerDialog() {
  playButtonSound();
  if (NetworkScript::isMailVerfied) {
    showMessage("Account Verified");
    return;
  }
  std::string upper = email;
  for (char& c : upper) {
    // The cast matters because std::toupper is undefined for negative values, which a plain char
    // can hold for bytes outside ASCII.
    c = char(std::toupper(static_cast<unsigned char>(c)));
  }
  setText(verText, "A VERIFICATION LINK WAS SENT TO YOUR EMAIL " + upper +
                       "\nCHECK YOUR MAIL & VERIFY YOUR ACCOUNT");
  show(verDialog, true);
}

void FruitUI::closeVerDialog() {
  playButtonSound();
  show(verDialog, false);
}

} // namespace zv
