// FruitUI's survey prompts (surveys available, the warning before one) and the offer-wall button
// of the "EARN MORE!" panel; the game controller drives the survey service behind them.

#include "ui/screen_parts.h"

namespace zv {

using namespace screen_parts;

void FruitUI::bindSurveys(Binder& b) {
  b.component(preSurveyText, "preSurveyText");
  b.object(surveyDialogButton, "surveyDialogButton");
  b.object(preSurveyButton, "preSurveyButton");
  b.object(offerWallButton, "offerWallButton");
}

void FruitUI::wireSurveys() {
  wire(surveyDialogButton, [] {
    if (auto* game = Game::instance()) {
      game->openPreSurveyDialog();
    }
  });
  wire(preSurveyButton, [] {
    if (auto* game = Game::instance()) {
      game->openSurveyPanel();
    }
  });
  wire(offerWallButton, [this] { openOfferWall(); });
}

void FruitUI::showSurveyDialog(bool shown) {
  show(surveyDialog, shown);
}

void FruitUI::showPreSurveyDialog(bool shown) {
  if (shown) {
    preSurveyText->text = Strings::surveyText;
  }
  show(preSurveyDialog, shown);
}

void FruitUI::openOfferWall() {
  playButtonSound();
  show(freeCashPanel, false);
  if (auto* game = Game::instance()) {
    game->showOfferWall();
  }
}

} // namespace zv
