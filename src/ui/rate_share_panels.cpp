// FruitUI's rate and share offers. The bonus code is set before the app is
// left; the focus change on return grants it (FruitUI::onFocus).

#include "ui/screen_parts.h"

namespace zv {

using namespace screen_parts;

void FruitUI::rateButton() {
  playButtonSound();
  ratePanel->setActive(true);
}

void FruitUI::shareButton() {
  playButtonSound();
  sharePanel->setActive(true);
}

// The bonus is set before the store page opens: leaving the app for it is
// the focus change that grants it.
void FruitUI::rateBonusPressed() {
  ratePanel->setActive(false);
  ratePanel2->setActive(false);
  playButtonSound();
  bonus = hasRated ? 11 : 1;
  engine().openUrl(ZolvaneGameCode::storePage());
}

void FruitUI::shareBonusPressed() {
  sharePanel->setActive(false);
  playButtonSound();
  bonus = hasShared ? 22 : 2;
  ZolvaneGameCode::shareWithStorePage(
      "Yo, you have to play this game!",
      "Hey, So I just recently started playing this fun new game called Zolvane!\nYou should "
      "check it out!\n\n",
      "Share Zolvane with friends...", "");
}

void FruitUI::showratePanel2() {
  if (!hasRated) {
    ratePanel2->setActive(true);
  }
}

void FruitUI::closeratePanel2() {
  ratePanel2->setActive(false);
}

void FruitUI::openLeaderboardShareDialog() {
  shareDialog->setActive(true);
}

void FruitUI::closeLeaderboardShareDialog() {
  shareDialog->setActive(false);
}

} // namespace zv
