// FruitUI's side of a completed sign-in: what the record load takes from play and the day rules,
// the daily reward and the first leaderboard it leaves on the screen.

#include "ui/language_table.h"
#include "ui/screen_parts.h"

namespace zv {

using namespace screen_parts;

namespace {
// The wheel's free spin of the day, and the most spins a day then allows.
constexpr int kMaxSpins = 20;

void grantFreeSpin() {
  SpinScripct::spins += 1;
  SpinScripct::maxSpins = kMaxSpins;
  settings().setInt("max_spins", kMaxSpins);
}
} // namespace

std::string FruitUI::consentAnswer() const {
  return consent;
}

int FruitUI::takeUnsavedGames() {
  const int games = Game::gamesPlayed;
  Game::gamesPlayed = 0;
  settings().setInt("gamesPlayed", 0);
  return games;
}

int FruitUI::deviceBestScore() const {
  return Game::highScore;
}

void FruitUI::signInCompleted() {
  Strings::setLanguage();
  logInfo("pending: the survey service");
}

void FruitUI::applyDayRules(SignInDay day) {
  switch (day) {
  case SignInDay::NewPlayer:
    Game::isAd = true;
    grantFreeSpin();
    break;
  case SignInDay::SameDay:
    SpinScripct::maxSpins = settings().getInt("max_spins");
    break;
  case SignInDay::NewDay:
    grantFreeSpin();
    openFreeSpinDialog();
    break;
  }
}

void FruitUI::showBest() {
  if (auto* game = Game::instance()) {
    game->setBest();
  }
}

void FruitUI::giveDailyReward() {
  if (auto* game = Game::instance()) {
    game->giveDailyReward();
  }
}

void FruitUI::selectLeaderboard(bool green, bool today) {
  Game::isGreen = green;
  if (!green) {
    noGreen();
    setText(leaderboardHeadText, ui::translated("TODAYS HIGHSCORES", "english", currency));
  } else if (today) {
    yesGreen();
    setText(leaderboardHeadText, ui::translated("TODAYS LEADERBOARD", "english", currency));
  } else {
    showYesterdaysApples();
  }
}

} // namespace zv
