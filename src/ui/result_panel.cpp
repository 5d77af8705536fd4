// FruitUI's result of a tournament game, and the game-over offer button.

#include "ui/screen_parts.h"

namespace zv {

using namespace screen_parts;

namespace {

constexpr Color kGreen{0, 1, 0, 1};
constexpr Color kRed{1, 0, 0, 1};
constexpr Color kBlack{0, 0, 0, 1};

} // namespace

void FruitUI::showResults() {
  const auto t = selectedTournament;
  // Without a tournament there is nothing to fill in, so the panel is not opened.
  if (!t) {
    logWarning("Result asked for without a tournament");
    return;
  }
  resultPanel->setActive(true);
  resIcon->setPicture(t->icon);
  resTournamentName->text = t->name;
  using G = ZolvaneGameCode;
  bool won = false;
  // A "top" tournament has no win or loss yet: the score is only compared with the list, and the
  // branch returns before any cash is given or result uploaded.
  if (t->type == "top") {
    resScore->text = "Your Score: " + std::to_string(G::score);
    const auto& users = NetworkScript::users;
    if (users.empty()) {
      resGoal->text = "Top Score: None";
      resResult->color = kGreen;
      resResult->text = "Congrats!, Your'e No 1";
    } else {
      // The first entry is taken as the best, so users must already be in descending order here.
      resGoal->text = "Top Score: " + std::to_string(users.front().score);
      // Equalling the top score also counts as first; only a lower score leaves the result line
      // blank.
      if (G::score < users.front().score) {
        resResult->color = kBlack;
        resResult->text.clear();
      } else {
        resResult->color = kGreen;
        resResult->text = "Congrats!, Your'e No 1";
      }
    }
    return;
  }
  if (t->type == "target") {
    // The game counts targets down, so hits are the difference: 10 to hit with 3 remaining shows
    // 7.
    resScore->text = "Targets Hit - " + std::to_string(t->amount - G::targets);
    resGoal->text = "Remaining Targets - " + std::to_string(G::targets);
    won = G::targets <= 0;
  } else if (t->type == "time") {
    resScore->text = "Successful Shots - " + std::to_string(t->shots - G::spearCount);
    resGoal->text = "Remaining Spears - " + std::to_string(G::spearCount);
    won = G::spearCount <= 0;
  } else {
    // For any other type the panel stays open with its icon and name, and nothing is uploaded.
    return;
  }
  auto* net = NetworkScript::instance();
  if (won) {
    resResult->color = kGreen;
    resResult->text = "You Won!";
    // Without the network script the win is still shown, but neither the cash nor the result is
    // sent.
    if (net) {
      net->giveCash(t->prize, " for Tournament '" + t->name + "'");
      net->uploadScore(t->id, "won");
    }
    return;
  }
  resResult->color = kRed;
  if (t->type == "target") {
    resResult->text = "You Missed...";
  } else {
    // Two spears or fewer left counts as close; three or more gives the plainer text. The spears
    // left are what the player failed to use in a "time" game.
    resResult->text = G::spearCount < 3 ? "You Were so Close..." : "You didn't finish";
  }
  if (net) {
    net->uploadScore(t->id, "lost");
  }
}

void FruitUI::closeResult() {
  playButtonSound();
  resultPanel->setActive(false);
  auto* game = ZolvaneGameCode::instance();
  // A "top" game goes on to the tournament's list, headed with its name; the other types go back
  // to the menu by way of the interstitial.
  if (ZolvaneGameCode::gameType == ZolvaneGameCode::GameType::Top) {
    listPanel->setActive(true);
    const std::string head = selectedTournament ? selectedTournament->name : std::string();
    listHead->text = head;
    listHeadb->text = head;
    setupTournamentLeaderboard();
    return;
  }
  if (game) {
    game->showTournamentInterstitial();
    game->goToMenu();
  }
}

// The action set by the game decides what the button does: 2 asks for the coin video and 3 opens
// the market. Whatever the value, the button is hidden afterwards.
void FruitUI::actionButton() {
  auto* game = ZolvaneGameCode::instance();
  if (!game) {
    return;
  }
  if (ZolvaneGameCode::action == 2) {
    playButtonSound();
    getCoinReward();
  } else if (ZolvaneGameCode::action == 3) {
    playButtonSound();
    game->goToMarket();
  }
  game->actionButton->setActive(false);
}

} // namespace zv
