#include "ui/fruit_ui.h"

#include "backend/network_script.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/widgets.h"
#include "play/zolvane_game_code.h"

namespace zv {
namespace {

constexpr Color kGreen{0, 1, 0, 1};
constexpr Color kRed{1, 0, 0, 1};
constexpr Color kBlack{0, 0, 0, 1};

void wire(GameObject* obj, std::function<void()> fn) {
  if (auto* button = obj ? obj->get<Button>() : nullptr) {
    button->addListener(std::move(fn));
  }
}

} // namespace

void FruitUI::resetClassState() {
  userName.clear();
  selectedTournament.reset();
  currentSpear = nullptr;
}

FruitUI* FruitUI::instance() {
  for (Behaviour* b : scene().behaviours()) {
    if (auto* f = dynamic_cast<FruitUI*>(b); f && f->isLive()) {
      return f;
    }
  }
  return nullptr;
}

void FruitUI::bind(Binder& b) {
  b.object(tutPanel, "tutPanel");
  b.object(extraLifePanel, "extraLifePanel");
  b.component(counterText, "counterText");
  b.object(resultPanel, "resultPanel");
  b.component(resIcon, "resIcon");
  b.component(resTournamentName, "resTournamentName");
  b.component(resScore, "resScore");
  b.component(resGoal, "resGoal");
  b.component(resResult, "resResult");
  b.object(MoneyPanel, "MoneyPanel");
  b.object(marketPanel, "marketPanel");
  b.object(skipStagePanel, "skipStagePanel");
  b.object(updatePanel, "updatePanel");
  b.object(listPanel, "listPanel");
  b.component(listHead, "listHead");
  b.component(listHeadb, "listHeadb");
  b.object(resClose, "resClose");
  b.object(extraLifeButton, "extraLifeButton");
}

void FruitUI::start() {
  wire(resClose, [this] { closeResult(); });
  wire(extraLifeButton, [this] { getExtraLife(); });
}

void FruitUI::showResults() {
  const auto t = selectedTournament;
  if (!t) {
    logWarning("Result asked for without a tournament");
    return;
  }
  resultPanel->setActive(true);
  resIcon->setPicture(t->icon);
  resTournamentName->text = t->name;
  using G = ZolvaneGameCode;
  bool won = false;
  if (t->type == "top") {
    resScore->text = "Your Score: " + std::to_string(G::score);
    const auto& users = NetworkScript::users;
    if (users.empty()) {
      resGoal->text = "Top Score: None";
      resResult->color = kGreen;
      resResult->text = "Congrats!, Your'e No 1";
    } else {
      resGoal->text = "Top Score: " + std::to_string(users.front().score);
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
    resScore->text = "Targets Hit - " + std::to_string(t->amount - G::targets);
    resGoal->text = "Remaining Targets - " + std::to_string(G::targets);
    won = G::targets <= 0;
  } else if (t->type == "time") {
    resScore->text = "Successful Shots - " + std::to_string(t->shots - G::spearCount);
    resGoal->text = "Remaining Spears - " + std::to_string(G::spearCount);
    won = G::spearCount <= 0;
  } else {
    return;
  }
  auto* net = NetworkScript::instance();
  if (won) {
    resResult->color = kGreen;
    resResult->text = "You Won!";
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

void FruitUI::showMessage(const std::string& message) {
  // The toast itself comes with the screen controller; the log keeps the text.
  logInfo(message);
}

void FruitUI::playButtonSound() {
  if (auto* game = ZolvaneGameCode::instance()) {
    game->playSound(ZolvaneGameCode::Sound::Button);
  }
}

void FruitUI::checkForUpdates() {
  logInfo("pending: checkForUpdates");
}

void FruitUI::openLeaderboard() {
  logInfo("pending: openLeaderboard");
}

void FruitUI::showratePanel2() {
  logInfo("pending: showratePanel2");
}

void FruitUI::getCoinReward() {
  logInfo("pending: getCoinReward");
}

void FruitUI::getExtraLife() {
  logInfo("pending: getExtraLife");
}

void FruitUI::giveFreeSpears() {
  logInfo("pending: giveFreeSpears");
}

void FruitUI::setupTournamentLeaderboard() {
  logInfo("pending: setupTournamentLeaderboard");
}

namespace ui {
void registerBehaviours(BehaviourRegistry& registry) {
  registry.add<FruitUI>("FruitUI");
}
} // namespace ui

} // namespace zv
