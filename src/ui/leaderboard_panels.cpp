// FruitUI's leaderboard screen: the five views and their switch panel, opening and closing it,
// the time text, placing the rows of a loaded list, the info panel and the first view a
// sign-in leaves.

#include "platform/engine/input.h"
#include "platform/engine/layout.h"
#include "ui/language_table.h"
#include "ui/list_view_script.h"
#include "ui/screen_parts.h"

#include <algorithm>

namespace zv {

using namespace screen_parts;

namespace {

// The cash-out view shows only the best of its list.
constexpr std::size_t kTopCashoutRows = 25;

// Runs FruitUI's leaderboard screen, from choosing a view to showing and dragging its rows. A
// switch method sets the heading and the shared thisLeaderboard, then openLeaderboard() swaps the
// menu for the panels and schedules setupLeaderboard(), which resets the board and requests new
// data. The rows come in a separate step: setLeaderBoardData() places them once
// NetworkScript::leaderboardReady is set. bindLeaderboard() and wireLeaderboard() tie the scene's
// objects and buttons to these methods.
GameObject* menuPanel() {
  auto* game = Game::instance();
  return game ? game->menuPanel : nullptr;
}

} // namespace

void FruitUI::bindLeaderboard(Binder& b) {
  b.component(leaderboardHeadText, "leaderboardHeadText");
  b.component(timeText, "timeText");
  b.component(lbInfoText, "lbInfoText");
  b.object(switchButton, "switchButton");
  b.object(todaysScoresButton, "todaysScoresButton");
  b.object(todaysApplesButton, "todaysApplesButton");
  b.object(yesterdaysApplesButton, "yesterdaysApplesButton");
  b.object(allTimeScoresButton, "allTimeScoresButton");
  b.object(infoClose, "infoClose");
}

void FruitUI::wireLeaderboard() {
  wire(switchButton, [this] { switchList(); });
  wire(topCashButton, [this] { switchTopCashouts(); });
  wire(todaysScoresButton, [this] { switchTodaysScores(); });
  wire(todaysApplesButton, [this] { switchTodaysApples(); });
  wire(yesterdaysApplesButton, [this] { showYesterdaysApples(); });
  wire(allTimeScoresButton, [this] { switchAllTimeScores(); });
  wire(infoButton, [this] { openInfo(); });
  wire(infoClose, [this] { closeInfo(); });
  wire(freeGreen, [this] { getGreenAppleReward(); });
}

// Counts down the UTC day with the hours rounded up: 14:20 gives "10 HRS LEFT" and 23:15 gives "45
// MINS LEFT". A different day of the month gives "ENDED".
std::string FruitUI::timeLeftText(int day, const std::tm& utc) {
  if (day != utc.tm_mday) {
    return "ENDED";
  }
  const int hours = 24 - utc.tm_hour;
  return hours == 1 ? std::to_string(60 - utc.tm_min) + " MINS LEFT"
                    : std::to_string(hours) + " HRS LEFT";
}

void FruitUI::switchList() {
  show(leaderboardGuidePanel, false);
  show(switchPanel, true);
  // Once the player has used the switch, closeInfo() no longer brings up the guide.
  leaderboardGuide = true;
  if (!NetworkScript::isCashLeaderboard) {
    show(topCashButton, false);
  }
}

namespace {

// Must run before openLeaderboard(), which reads thisLeaderboard. It hides both buttons, so a view
// that wants them shows them again afterwards.
void switchTo(FruitUI& ui, FruitUI::Leaderboard view, const char* heading) {
  show(ui.infoButton, false);
  show(ui.freeGreen, false);
  // currency is passed as the key of the target language, and heading has to be the English
  // wording.
  setText(ui.leaderboardHeadText, ui::translated(heading, "english", FruitUI::currency));
  FruitUI::thisLeaderboard = int(view);
}

} // namespace

void FruitUI::switchTopCashouts() {
  switchTo(*this, Leaderboard::Top_Cashouts, "TOP EARNERS");
  openLeaderboard();
}

void FruitUI::switchTodaysScores() {
  switchTo(*this, Leaderboard::Todays_Scores, "TODAYS HIGHSCORES");
  openLeaderboard();
}

void FruitUI::switchTodaysApples() {
  // Tested before switchTo(), so a refusal leaves the heading and the current view as they were.
  if (!Game::isGreen) {
    showMessage("Green Apple Leaderboard is not Available");
    return;
  }
  switchTo(*this, Leaderboard::Todays_Apples, "TODAYS LEADERBOARD");
  show(infoButton, true);
  show(freeGreen, true);
  openLeaderboard();
}

void FruitUI::showYesterdaysApples() {
  switchTo(*this, Leaderboard::Yesterdays_Apples, "YESTERDAYS WINNERS");
  openLeaderboard();
}

void FruitUI::switchAllTimeScores() {
  switchTo(*this, Leaderboard::All_Time_Scores, "TOP HIGHSCORES");
  openLeaderboard();
}

void FruitUI::yesGreen() {
  thisLeaderboard = int(Leaderboard::Todays_Apples);
}

void FruitUI::noGreen() {
  thisLeaderboard = int(Leaderboard::All_Time_Scores);
}

void FruitUI::openLeaderboard() {
  playButtonSound();
  show(switchPanel, false);
  show(menuPanel(), false);
  Game::gameType = Game::GameType::Normal;
  setText(timeText, timeLeftText(NetworkScript::curDay, wallClock().utc()));
  if (thisLeaderboard == int(Leaderboard::Todays_Apples)) {
    show(infoButton, true);
    // infoed makes the info panel open by itself only on the first visit to this view.
    if (!infoed) {
      infoed = true;
      openInfo();
    }
  } else {
    show(infoButton, false);
  }
  show(leaderboardPanel, true);
  show(leaderboardPanel2, true);
  invoke(0, [this] { setupLeaderboard(); });
}

void FruitUI::setupLeaderboard() {
  if (!NetworkScript::CheckForInternetConnection(1)) {
    return;
  }
  // setLeaderBoardData() places nothing while Game::leaderboardItems has entries, so the reset
  // comes before the request.
  Game::resetLeaderboard();
  if (auto* net = NetworkScript::instance()) {
    net->retreiveLeaderboardData("", true);
  }
}

void FruitUI::setLeaderBoardData() {
  if (auto* layout = listView ? listView->get<LayoutGroup>() : nullptr) {
    layout->left = screenWidth() / 2;
  }
  // If the panel is hidden or still has rows, the ready flag stays set and a later call can place
  // the list.
  if (!NetworkScript::leaderboardReady || !showing(leaderboardPanel) ||
      !Game::leaderboardItems.empty()) {
    return;
  }
  // Cleared before the rows are built, so one answer is placed once.
  NetworkScript::leaderboardReady = false;
  auto& users = NetworkScript::users;
  // Sorts the shared list in place, highest first. Ties keep their order: 5, 9, 5 becomes 9, 5, 5
  // with the first 5 still ahead.
  std::stable_sort(users.begin(), users.end(),
                   [](const User& a, const User& b) { return a.score > b.score; });
  // Cut after the sort, so the best stay, and before the count is shown: 40 entries give 25 rows
  // and "TOP 25".
  if (thisLeaderboard == int(Leaderboard::Top_Cashouts) && users.size() > kTopCashoutRows) {
    users.resize(kTopCashoutRows);
  }
  // Today's apples keep the time left that openLeaderboard() wrote.
  if (thisLeaderboard != int(Leaderboard::Todays_Apples)) {
    setText(timeText, "TOP " + std::to_string(users.size()));
  }
  // A new list opens at its top.
  if (auto* scroll = listScroll ? listScroll->get<ScrollRect>() : nullptr) {
    scroll->verticalPosition = 0;
  }
  GameObject* list = scene().findWithTag("ListView");
  for (std::size_t i = 0; i < users.size(); ++i) {
    scene().instantiate(*listViewChild, list);
  }
  // The list has been read: the server answered.
  withdrawNotice(NetworkScript::kConnecting);
}

void FruitUI::scrollLeaderboard() {
  auto* scroll = listScroll ? listScroll->get<ScrollRect>() : nullptr;
  // A panel open over the leaderboard (its info, the view switch) takes the drags.
  if (!scroll || input().touchCount(*listScroll) == 0) {
    // Forgetting the last position makes the next touch start a new drag instead of a jump.
    dragY_.reset();
    return;
  }
  const Touch& touch = input().touch();
  if (touch.phase == TouchPhase::Began || !dragY_) {
    dragY_ = touch.position.y;
    return;
  }
  // Up shows the rows further down; the view's scale turns screen pixels into its own units.
  const float travel = scrollTravel(*listScroll) * leaderboardPanel->localScale().y;
  // A list without travel would divide by zero. With a travel of 800 pixels, moving up by 80 adds
  // 0.1.
  if (travel > 0) {
    scroll->verticalPosition =
        std::clamp(scroll->verticalPosition + (touch.position.y - *dragY_) / travel, 0.0f, 1.0f);
  }
  dragY_ = touch.position.y;
}

void FruitUI::closeLeaderboard() {
  playButtonSound();
  show(userNamePanel, false);
  show(infoButton, true);
  show(freeGreen, true);
  // With green apples on, the next opening starts at today's apples; otherwise the last view stays
  // chosen.
  if (Game::isGreen) {
    setText(leaderboardHeadText, ui::translated("TODAYS LEADERBOARD", "english", currency));
    thisLeaderboard = int(Leaderboard::Todays_Apples);
  }
  // The menu comes back only if the leaderboard was open, so a call while it is closed leaves the
  // menu alone.
  if (showing(leaderboardPanel)) {
    show(menuPanel(), true);
    show(leaderboardPanel, false);
    show(leaderboardPanel2, false);
  }
}

void FruitUI::openInfo() {
  playButtonSound();
  setText(lbInfoText, Strings::infoText);
  show(infoPanel, true);
}

void FruitUI::closeInfo() {
  show(infoPanel, false);
  // The guide follows the first closing of the info panel, and the setting records that it was
  // shown.
  if (!leaderboardGuide) {
    leaderboardGuide = true;
    show(leaderboardGuidePanel, true);
    settings().setInt("leaderboardGuide", 1);
  }
}

} // namespace zv
