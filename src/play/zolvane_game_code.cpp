#include "play/zolvane_game_code.h"

#include "backend/network_script.h"
#include "economy/daily_reward.h"
#include "economy/economy.h"
#include "economy/spin_scripct.h"
#include "platform/ads/ad_service.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/widgets.h"
#include "platform/services/game_services.h"
#include "platform/settings/settings.h"
#include "platform/share/share_sheet.h"
#include "play/spear_physics.h"
#include "ui/fruit_ui.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace zv {
namespace {

constexpr Color kRed{1, 0, 0, 1};
constexpr Color kGreen{0, 1, 0, 1};
constexpr Color kYellow{1, 235.0f / 255.0f, 4.0f / 255.0f, 1};
constexpr Color kWhite{1, 1, 1, 1};

// Fixed-step times are sums of 0.02 s kept as floats; a hair of slack keeps
// "at least half a second" from slipping a step.
bool elapsed(float since, float seconds) {
  return float(zv::time()) - since + 1e-4f >= seconds;
}

// Whole numbers from `lo` to `hi`, both included.
int between(int lo, int hi) {
  return random().range(lo, hi + 1);
}

void playAnim(GameObject* obj, const std::string& clip) {
  if (auto* a = obj ? obj->get<Animator>() : nullptr) {
    a->play(clip);
  }
}

void wire(GameObject* obj, std::function<void()> fn) {
  if (auto* b = obj ? obj->get<Button>() : nullptr) {
    b->addListener(std::move(fn));
  }
}

void addOnce(std::vector<GameObject*>& list, GameObject* obj) {
  if (std::find(list.begin(), list.end(), obj) == list.end()) {
    list.push_back(obj);
  }
}

void destroyAll(std::vector<GameObject*>& list) {
  for (GameObject* o : list) {
    scene().destroy(o);
  }
  list.clear();
}

std::shared_ptr<Tournament> tournament() {
  if (!FruitUI::selectedTournament) {
    logWarning("A tournament game without a selected tournament");
    FruitUI::selectedTournament = std::make_shared<Tournament>();
  }
  return FruitUI::selectedTournament;
}

const GameServices& handedOver() {
  return engine().services();
}

AdService* adService() {
  return handedOver().ads;
}

const char* gameTypeName(ZolvaneGameCode::GameType t) {
  switch (t) {
  case ZolvaneGameCode::GameType::Bid:
    return "Bid";
  case ZolvaneGameCode::GameType::Normal:
    return "Normal";
  case ZolvaneGameCode::GameType::Target:
    return "Target";
  case ZolvaneGameCode::GameType::Time:
    return "Time";
  case ZolvaneGameCode::GameType::Top:
    break;
  }
  return "Top";
}

} // namespace

void ZolvaneGameCode::resetClassState() {
  gameType = GameType::Normal;
  stage = 1;
  fruitStage = 0;
  score = 0;
  todaysScore = 0;
  topScore = 0;
  highScore = 0;
  highStage = 0;
  spearCount = 5;
  peachCount = 0;
  spearObjectCount = 0;
  luckInterval = -1;
  targets = 0;
  time = 0;
  counter = 6;
  action = 0;
  gamesPlayed = 0;
  games = 0;
  adInterval = 0;
  adCount = 3;
  appleReward = 25;
  rewardMode = RewardMode::Coins;
  center = {};
  spearY = 0;
  lastUpdate = 0;
  lastUpdate2 = 0;
  spawnUpdate = 0;
  burstUpdate = 0;
  spears.clear();
  peaches.clear();
  spearObjects.clear();
  running = false;
  ready = false;
  bossFight = false;
  saved = false;
  won = false;
  slowDown = false;
  turn = false;
  giveFruits = false;
  isAd = false;
  getVIPGreen = false;
  isNew = true;
  isGreen = false;
  surveyPanelShowing = false;
  rewardAdID.clear();
}

ZolvaneGameCode* ZolvaneGameCode::instance() {
  for (Behaviour* b : scene().behaviours()) {
    if (auto* g = dynamic_cast<ZolvaneGameCode*>(b); g && g->isLive()) {
      return g;
    }
  }
  return nullptr;
}

int ZolvaneGameCode::greenDraw(int stageOfFruit) {
  return std::max(5 - stageOfFruit, 2);
}

int ZolvaneGameCode::cashDraw(float cash) {
  if (cash >= 3000) {
    return 10;
  }
  if (cash >= 2500) {
    return 8;
  }
  if (cash >= 2000) {
    return 6;
  }
  if (cash >= 1500) {
    return 4;
  }
  return 3;
}

void ZolvaneGameCode::bind(Binder& b) {
  b.object(fruitRB, "fruitRB");
  b.object(fruitRBFront, "fruitRBFront");
  b.component(fruitImage, "fruitImage");
  b.object(fruitBreak, "fruitBreak");
  b.object(splash, "splash");
  b.component(splashImage, "splash");
  b.object(bossFightImage, "bossFightImage");
  b.object(peachHitImage, "peachHitImage");
  b.object(peachCut, "peachCut");
  b.templ(spear, "spear");
  b.templ(spearObject, "spearObject");
  b.templ(peach, "peach");
  b.templ(greenApple, "greenApple");
  b.templ(moneyToken, "moneyToken");
  b.templ(spearIco, "spearIco");
  b.object(defPeach, "defPeach");
  b.object(defSpear, "defSpear");
  b.object(gamePanel, "gamePanel");
  b.object(menuPanel, "menuPanel");
  b.object(gameOverPanel, "gameOverPanel");
  b.object(UIPanel, "UIPanel");
  b.object(RewardPanel, "RewardPanel");
  b.object(claimButton, "claimButton");
  b.object(skipButton, "skipButton");
  b.object(actionButton, "actionButton");
  b.object(noSave, "noSave");
  b.object(peachCoins, "peachCoins");
  b.object(greenCoins, "greenCoins");
  GameObject** shades[] = {&shade2, &shade3, &shade4, &shade5, &shade6, &shade7, &shade8};
  for (int i = 0; i < 7; ++i) {
    b.object(*shades[i], "shade" + std::to_string(i + 2));
  }
  GameObject** ticks[] = {&tick1, &tick2, &tick3, &tick4, &tick5, &tick6, &tick7, &tick8};
  for (int i = 0; i < 8; ++i) {
    b.object(*ticks[i], "tick" + std::to_string(i + 1));
  }
  b.component(day1Text, "day1Text");
  b.component(day1Amount, "day1Amount");
  b.component(scoreText, "scoreText");
  b.component(stageText, "stageText");
  b.component(scoreText2, "scoreText2");
  b.component(stageText2, "stageText2");
  b.component(coinsText, "coinsText");
  b.component(greenApplesText, "greenApplesText");
  b.component(statsText, "statsText");
  b.component(counterText, "counterText");
  b.component(musicImage, "musicImage");
  b.component(soundImage, "soundImage");
  b.component(actionImage, "actionImage");
  b.object(single, "single");
  b.object(leaderboard, "leaderboard");
  b.object(exit, "exit");
  b.object(restrt, "restrt");
  b.object(share, "share");
  b.object(home, "home");
  b.object(market, "market");
  b.object(back, "back");
  b.object(rate, "rate");
  b.object(moreGames, "moreGames");
  b.object(facebookButton, "facebookButton");
  b.object(instagramButton, "instagramButton");
  b.object(privacyButton, "privacyButton");
  b.object(termsButton, "termsButton");
  b.component(audio, "audio");
  b.component(audio2, "audio2");
  b.component(music, "music");
}

void ZolvaneGameCode::start() {
  const float H = float(screenHeight());
  const float W = float(screenWidth());
  GameObject* panel = scene().findWithTag("GamePanel");

  for (int i = 0; i < spearCount; ++i) {
    addOnce(spearIcons, &scene().instantiate(*spearIco, panel));
  }
  running = false;

  wire(single, [this] { singlePlayer(); });
  wire(exit, [this] { exitGame(); });
  wire(restrt, [this] { restartListener(); });
  wire(share, [this] { shareScore(); });
  wire(rate, [this] { rateApp(); });
  wire(moreGames, [this] { goToAppPage(); });
  wire(facebookButton, [this] { goToFacebook(); });
  wire(instagramButton, [this] { goToIG(); });
  wire(privacyButton, [this] { openPrivacyPolicy(); });
  wire(termsButton, [this] { openT_N_Cs(); });
  wire(home, [this] { goToMenu(); });
  wire(back, [this] { closeMarket(); });
  wire(market, [this] { goToMarket(); });
  wire(leaderboard, [] {
    if (auto* ui = FruitUI::instance()) {
      ui->openLeaderboard();
    }
  });
  // Wiring the scene leaves to code: the two switches, the offer button and
  // the revive offer's decline button.
  wire(&musicImage->gameObject(), [this] { toggleMusic(); });
  wire(&soundImage->gameObject(), [this] { toggleSound(); });
  wire(actionButton, [] {
    if (auto* ui = FruitUI::instance()) {
      ui->actionButton();
    }
  });
  wire(noSave, [this] { finalizeGameOver(); });
  wire(claimButton, [this] { claimReward(); });

  const Vec3 panelScale{H / 1280, H / 1280, 0};
  for (GameObject* p : {gamePanel, gameOverPanel, UIPanel, menuPanel, RewardPanel}) {
    p->setLocalScale(panelScale);
    // The panels are laid out on a 720 x 1280 screen: keep each where it sits
    // on that screen, relative to the centre.
    const Vec3 at = p->position();
    p->setPosition(
        {W / 2 + (at.x - 360) * panelScale.x, H / 2 + (at.y - 640) * panelScale.y, at.z});
  }
  for (GameObject* c : {peachCoins, greenCoins}) {
    c->setLocalScale({H / 3450, H / 3450, 0});
  }
  peachCoins->setPosition({W / 1.2f, H / 1.055f, 0});
  greenCoins->setPosition({W / 1.2f, H / 1.1f, 0});

  for (int k = 0; k < 16; ++k) {
    fruits[k] = resources().picture("Fruits/fruit" + std::to_string(k + 1));
    fruitBosses[k] = resources().picture("Fruits/fruitboss" + std::to_string(k + 1));
  }
  blank = resources().picture("blank");

  splashColor = {kRed,    kGreen, kYellow, kWhite, kYellow, kRed,    kWhite, kGreen,
                 kYellow, kRed,   kYellow, kRed,   kWhite,  kYellow, kGreen, kRed};
  setSplashColor(0);

  spearY = H / 5;
  resetAngles();

  center = fruitRB->position();
  setText(stageText, "");
  setText(scoreText, "");

  peachPosition = defPeach->position();
  spearPosition = defSpear->position();
  menuPanel->setPosition(gamePanel->position());

  fruitRB->setLocalScale({1.05f, 1.05f, 1.05f});
  fruitRBFront->setLocalScale({1.05f, 1.05f, 1.05f});
  fruitStage = 0;
  peachPosition2 = defPeach->position();
  scene().destroy(defPeach);
  scene().destroy(defSpear);
  defPeach = nullptr;
  defSpear = nullptr;

  gamesPlayed = settings().getInt("gamesPlayed");

  music->volume = 0.6f;
  music->clip = musicTracks[std::size_t(random().range(0, 4))];

  highScore = settings().getInt("highscore");
  highStage = settings().getInt("highstage");
  setText(statsText,
          "BEST -  STAGE " + std::to_string(highStage) + " : SCORE " + std::to_string(highScore));

  // A desktop build has no storage permissions to ask for.

  if (settings().getString("Player").empty()) {
    logInfo("New Player");
    settings().setString("Player", "Granted");
    takeScreenshot("zolvane_highscore.png");
    takeScreenshot("zolvane_leaderboard.png");
    isNew = true;
  } else {
    isNew = false;
    logInfo("Old Player");
  }

  rewardAdID = handedOver().rewardedAdUnitId;
  ui_ = FruitUI::instance();
  registerDump();
  economy::registerDump();
  subscribeAds();
  startRoutine(checkInternet());
}

void ZolvaneGameCode::onEnable() {
  if (started()) {
    subscribeAds();
  }
}

void ZolvaneGameCode::onDisable() {
  unsubscribeAds();
}

void ZolvaneGameCode::onDestroy() {
  unsubscribeAds();
  if (adService() && adsInitHandler_) {
    adService()->initialized.remove(adsInitHandler_);
    adsInitHandler_ = 0;
  }
  engine().state().remove("ZolvaneGameCode");
  engine().state().remove("SpearPhysics");
}

void ZolvaneGameCode::registerDump() {
  engine().state().add("ZolvaneGameCode", [this] {
    int planted = 0;
    for (GameObject* s : spears) {
      if (auto* p = s->get<SpearPhysics>(); p && p->hit) {
        ++planted;
      }
    }
    return nlohmann::json{{"gameType", gameTypeName(gameType)},
                          {"stage", stage},
                          {"fruitStage", fruitStage},
                          {"score", score},
                          {"todaysScore", todaysScore},
                          {"topScore", topScore},
                          {"highScore", highScore},
                          {"highStage", highStage},
                          {"spearCount", spearCount},
                          {"peachCount", peachCount},
                          {"spearObjectCount", spearObjectCount},
                          {"luckInterval", luckInterval},
                          {"targets", targets},
                          {"time", time},
                          {"counter", counter},
                          {"action", action},
                          {"gamesPlayed", gamesPlayed},
                          {"games", games},
                          {"adInterval", adInterval},
                          {"adCount", adCount},
                          {"appleReward", appleReward},
                          {"rewardMode", int(rewardMode)},
                          {"center", {center.x, center.y, center.z}},
                          {"spearY", spearY},
                          {"lastUpdate", lastUpdate},
                          {"lastUpdate2", lastUpdate2},
                          {"spawnUpdate", spawnUpdate},
                          {"burstUpdate", burstUpdate},
                          {"spears", spears.size()},
                          {"plantedSpears", planted},
                          {"peaches", peaches.size()},
                          {"spearObjects", spearObjects.size()},
                          {"running", running},
                          {"ready", ready},
                          {"bossFight", bossFight},
                          {"saved", saved},
                          {"won", won},
                          {"slowDown", slowDown},
                          {"turn", turn},
                          {"giveFruits", giveFruits},
                          {"isAd", isAd},
                          {"getVIPGreen", getVIPGreen},
                          {"isNew", isNew},
                          {"isGreen", isGreen},
                          {"surveyPanelShowing", surveyPanelShowing},
                          {"rewardAdID", rewardAdID},
                          {"angle", angle},
                          {"angleMin", angleMin},
                          {"angleMax", angleMax},
                          {"angleInterval", angleInterval},
                          {"isSound", isSound},
                          {"isMusic", isMusic},
                          {"tutorial", tutorial},
                          {"givenFreeSpear", givenFreeSpear},
                          {"isReset", isReset},
                          {"isRestart", isRestart},
                          {"isMarket", isMarket},
                          {"adLoaded", adLoaded},
                          {"retryAttempt2", retryAttempt2},
                          {"offerChecked", offerChecked},
                          {"rewardAmount", rewardAmount},
                          {"rewardType", rewardType},
                          {"botSuspicion", botSuspicion},
                          {"spearIcons", spearIcons.size()}};
  });
  engine().state().add("SpearPhysics", [] {
    return nlohmann::json{{"counter", SpearPhysics::counter}, {"failed", SpearPhysics::failed}};
  });
}

Routine ZolvaneGameCode::checkInternet() {
  co_await WaitSeconds{3};
  NetworkScript::CheckForInternetConnection(1);
  // Videos need no account or server: a guest earns with them offline too,
  // so ads are set up here rather than after the back-end's location look-up.
  setupAds();
  if (settings().getString("muzic") == "off") {
    music->pause();
    musicImage->setPicture(resources().picture("music_off"));
    isMusic = false;
  } else {
    music->play();
    musicImage->setPicture(resources().picture("music_on"));
  }
  music->volume = 0.6f;
}

Routine ZolvaneGameCode::checkInternet2() {
  NetworkScript::CheckForInternetConnection(1);
  co_await NextFrame{};
}

void ZolvaneGameCode::update() {
  if (surveyPanelShowing && input().backPressed()) {
    logInfo("pending: hideSurveyPanel");
    surveyPanelShowing = false;
  }
}

void ZolvaneGameCode::showFruit(const Picture* picture) {
  fruitImage->setPicture(picture);
}

void ZolvaneGameCode::setSplashColor(int index) {
  splashImage->color = splashColor[std::size_t(index)];
}

void ZolvaneGameCode::fixedUpdate() {
  if (coinsText->gameObject().activeInHierarchy()) {
    coinsText->text = std::to_string(NetworkScript::coins);
  }
  if (greenApplesText->gameObject().activeInHierarchy()) {
    greenApplesText->text = std::to_string(NetworkScript::greenApples);
  }

  if (running && elapsed(burstUpdate, 0.75f)) {
    showFruit(bossFight ? fruitBosses[std::size_t(fruitStage)] : fruits[std::size_t(fruitStage)]);
    const float turnBy = angle * float(deltaTime());
    for (GameObject* layer : {fruitRB, fruitRBFront}) {
      layer->setPosition(center);
      layer->rotate(turnBy);
    }
    const float fruitSize = bossFight ? 1.05f : 0.85f;
    const float breakSize = bossFight ? 1.7f : 1.0f;
    const float splashSize = bossFight ? 1.875f : 1.275f;
    fruitRB->setLocalScale({fruitSize, fruitSize, fruitSize});
    fruitRBFront->setLocalScale({fruitSize, fruitSize, fruitSize});
    fruitBreak->setLocalScale({breakSize, breakSize, breakSize});
    splash->setLocalScale({splashSize, splashSize, splashSize});
    if (elapsed(spawnUpdate, 0.25f)) {
      spawnStep();
      spawnUpdate = float(zv::time());
    }
    if (elapsed(lastUpdate, 0.5f)) {
      speedStep();
    }
  } else if (gameType != GameType::Target) {
    showFruit(blank);
  }

  if (elapsed(lastUpdate2, 1.0f)) {
    oneSecondStep();
    lastUpdate2 = float(zv::time());
  }

  if (ui_ && ui_->extraLifePanel->activeInHierarchy()) {
    reviveDisplay();
  }
}

void ZolvaneGameCode::spawnStep() {
  GameObject* tyre = scene().findWithTag("Tyre");
  if (spearObjectCount > 0) {
    if (turn) {
      addOnce(spearObjects, &scene().instantiate(*spearObject, tyre, spearPosition, 0));
      --spearObjectCount;
    } else {
      dropFruit(peachPosition.x, peachPosition.y, peachPosition.z);
    }
  } else if (peachCount > 0 && turn) {
    const Vec3 at = bossFight ? peachPosition2 : peachPosition;
    dropFruit(at.x, at.y, at.z);
    --peachCount;
  }
  turn = !turn;
}

void ZolvaneGameCode::dropFruit(float x, float y, float z) {
  GameObject* chosen = peach;
  if (gameType != GameType::Target) {
    if (!giveFruits) {
      return;
    }
    const int t = random().range(0, greenDraw(fruitStage));
    chosen = t == 0 ? greenApple : peach;
    const int r = random().range(0, cashDraw(NetworkScript::myCash));
    if (r == 0 && !FruitUI::userName.empty() && isAd) {
      chosen = moneyToken;
    }
  }
  GameObject* tyre = scene().findWithTag("Tyre");
  addOnce(peaches, &scene().instantiate(*chosen, tyre, {x, y, z}, 0));
}

void ZolvaneGameCode::speedStep() {
  if (gameType == GameType::Target) {
    if (angle < angleMax) {
      angle += counter >= 4 ? 25 : 100;
    }
    return;
  }
  if (angle <= angleMin) {
    slowDown = false;
  }
  if (slowDown && angle > angleMin) {
    angle -= 25;
  } else if (angle < angleMax) {
    angle += 25;
  }
  angleInterval += 1;
  if (angleInterval >= 15) {
    slowDown = true;
    angleInterval = 0;
  }
  lastUpdate = float(zv::time());
}

void ZolvaneGameCode::oneSecondStep() {
  SpearPhysics::counter -= 1;
  if (!ready && (gameType == GameType::Time || gameType == GameType::Target)) {
    counter -= 1;
    setText(counterText, std::to_string(counter));
    if (counter <= 0) {
      ready = true;
      setText(counterText, "");
    }
  }
  if (ready && running && gameType == GameType::Time) {
    time -= 1;
    setText(stageText, "");
    setText(scoreText, std::to_string(time));
    if (time < 1) {
      logInfo("Time game expired");
      running = false;
      won = false;
      finalizeGameOver();
    }
  }
}

void ZolvaneGameCode::reviveDisplay() {
  setText(ui_->counterText, std::to_string(SpearPhysics::counter));
  if (SpearPhysics::counter == 6) {
    show(noSave, true);
  }
  if (SpearPhysics::counter < 1) {
    finalizeGameOver();
    logInfo("Counter done");
  }
}

void ZolvaneGameCode::placeSpear() {
  GameObject* panel = scene().findWithTag("GamePanel");
  const float x = float(screenWidth() / 2);
  addOnce(spears, &scene().instantiate(*spear, panel, {x, spearY, 0}, 0));
}

void ZolvaneGameCode::spawnSpear() {
  spearCount -= 1;
  if (gameType == GameType::Target) {
    destroyAll(spears);
    if (targets <= 0) {
      logInfo("Target game won");
      running = false;
      won = true;
      finalizeGameOver();
      return;
    }
  }
  if (spearCount > 0) {
    placeSpear();
    return;
  }
  if (running || gameType == GameType::Target) {
    advance();
  }
}

void ZolvaneGameCode::advance() {
  stage += 1;
  games += 1;
  setText(stageText, "STAGE " + std::to_string(stage));
  running = true;
  isReset = true;

  int b = 5;
  if (gameType == GameType::Normal) {
    b = stage < 11 ? 5 : 10;
  } else if (gameType == GameType::Top) {
    b = 8;
    setText(stageText, "Top - " + std::to_string(topScore));
  }

  if (gameType == GameType::Target) {
    logInfo("Target game lost");
    running = false;
    won = false;
    finalizeGameOver();
    return;
  }
  if (gameType == GameType::Time) {
    logInfo("Time game won");
    running = false;
    won = true;
    finalizeGameOver();
    return;
  }

  if (stage % b == 0) {
    if (bossFight) {
      if (highStage < stage && !givenFreeSpear) {
        givenFreeSpear = true;
        if (auto* ui = FruitUI::instance()) {
          ui->giveFreeSpears();
        }
      }
      if (gameType == GameType::Top) {
        fruitStage = between(0, 9);
      } else {
        fruitStage = fruitStage >= 15 ? 0 : fruitStage + 1;
      }
      showFruit(fruits[std::size_t(fruitStage)]);
      setSplashColor(fruitStage);
      bossFight = false;
      logInfo("Fruit Stage Upgraded to " + std::to_string(fruitStage));
      adInterval += fruitStage > 1 ? 2 : 1;
      if (auto* net = NetworkScript::instance()) {
        net->CheckConnection(1);
      }
    } else {
      stage -= 1;
      setText(stageText, bossNames[std::size_t(fruitStage)] + " BOSS");
      showFruit(fruitBosses[std::size_t(fruitStage)]);
      logInfo("BOSS FIGHT!");
      bossFight = true;
      playAnim(bossFightImage, "boss_fight");
      playSound(Sound::Boss);
    }
  }

  if (isReset) {
    reset();
  }
}

void ZolvaneGameCode::reset() {
  clearAll();

  if (gameType == GameType::Top) {
    spearCount = between(8, 13);
  } else if (gameType == GameType::Time || gameType == GameType::Target) {
    spearCount = tournament()->shots;
  } else if (stage < 5) {
    spearCount = between(6, 9);
  } else if (stage < 35) {
    spearCount = between(7, 11);
  } else {
    spearCount = between(7, 13);
  }
  if (bossFight) {
    spearCount = 14;
  }

  GameObject* panel = scene().findWithTag("GamePanel");
  for (int i = 0; i < spearCount; ++i) {
    addOnce(spearIcons, &scene().instantiate(*spearIco, panel));
  }
  placeSpear();

  turn = true;
  spearObjectCount = 0;
  const int k = between(-2, 3);
  if (k > 0 && !bossFight) {
    spearObjectCount = k;
  }
  peachCount = bossFight ? 5 : between(1, 2);

  if (gameType == GameType::Time) {
    spearObjectCount = tournament()->spears;
  } else if (gameType == GameType::Target) {
    const auto t = tournament();
    spearObjectCount = t->spears;
    peachCount = t->amount;
    targets = t->amount;
    angleMax = t->speed;
    angle = 150;
    setText(stageText, std::to_string(targets) + " Left");
    logInfo("There are " + std::to_string(t->amount) + " Targets");
  } else {
    resetAngles();
  }

  if (gameType == GameType::Normal || gameType == GameType::Top) {
    ready = true;
  } else {
    ready = false;
    counter = 6;
  }
}

void ZolvaneGameCode::clearAll() {
  destroyAll(spearIcons);
  destroyAll(spears);
  destroyAll(peaches);
  destroyAll(spearObjects);
}

void ZolvaneGameCode::updateTarget() {
  if (gameType != GameType::Target) {
    return;
  }
  targets -= 1;
  setText(stageText, std::to_string(targets) + " Left");
}

void ZolvaneGameCode::playSound(Sound sound) {
  audio->volume = 1;
  audio2->volume = 1;
  audio2->loop = false;
  AudioSource* channel = audio;
  switch (sound) {
  case Sound::Hit:
    audio->clip = spearClip;
    audio->volume = 0.7f;
    break;
  case Sound::Game_Over:
    break;
  case Sound::Fruit_Burst:
    channel = audio2;
    audio2->clip = fruitClip;
    break;
  case Sound::Small_Fruit_Burst:
    channel = audio2;
    audio2->clip = smallfruitClip;
    break;
  case Sound::Clash:
    audio->clip = clashClip;
    break;
  case Sound::Spin:
    channel = audio2;
    audio2->clip = spinClip;
    audio2->loop = true;
    break;
  case Sound::SpinEnd:
    channel = audio2;
    audio2->clip = spinEndClip;
    break;
  case Sound::Coins:
    audio->clip = coinsClip;
    break;
  case Sound::Button:
    audio->clip = buttonClip;
    audio->volume = 0.5f;
    break;
  case Sound::Button2:
    audio->clip = buttonClip2;
    audio->volume = 0.5f;
    break;
  case Sound::Select:
    audio->clip = selectClip;
    audio->volume = 0.5f;
    break;
  case Sound::Boss:
    channel = audio2;
    audio2->clip = bossClip;
    break;
  }
  if (isSound) {
    channel->play();
  }
  if (sound == Sound::Button || sound == Sound::Button2) {
    if (auto* ui = FruitUI::instance()) {
      ui->checkForUpdates();
    }
  }
}

void ZolvaneGameCode::toggleSound() {
  soundImage->setPicture(resources().picture(isSound ? "sound_off" : "sound_on"));
  isSound = !isSound;
}

void ZolvaneGameCode::toggleMusic() {
  if (isMusic) {
    music->pause();
    musicImage->setPicture(resources().picture("music_off"));
    settings().setString("muzic", "off");
  } else {
    music->play();
    musicImage->setPicture(resources().picture("music_on"));
    settings().setString("muzic", "on");
  }
  isMusic = !isMusic;
}

void ZolvaneGameCode::resetAngles() {
  angleMin = 30;
  angle = 200;
  angleMax = 250;
}

void ZolvaneGameCode::exitGame() {
  engine().quit();
}

void ZolvaneGameCode::signOut() {
  logInfo("pending: signOut");
}

void ZolvaneGameCode::singlePlayer() {
  gameType = GameType::Normal;
  angle = 200;
  angleMax = 250;
  angleMin = 30;
  FruitUI::selectedTournament.reset();
  if (auto* net = NetworkScript::instance()) {
    net->checkError();
  }
  restartListener();
  if (!tutorial) {
    if (auto* ui = FruitUI::instance()) {
      show(ui->tutPanel, true);
    }
    tutorial = true;
  }
}

void ZolvaneGameCode::startGame() {
  restartListener();
}

void ZolvaneGameCode::restartListener() {
  playSound(Sound::Button);
  logInfo("(Test) Game Restarting");
  if (auto* net = NetworkScript::instance()) {
    net->CheckConnection(0);
  }
  adInterval += 1;
  saved = false;
  adCount = NetworkScript::myCash >= 1000 ? 2 : 3;
  if (NetworkScript::blocked) {
    FruitUI::showMessage("This action has been suspended for 2 days due to suspicion of bots");
    return;
  }
  show(UIPanel, true);
  show(menuPanel, false);
  if (gameType == GameType::Normal) {
    if (adInterval < adCount) {
      restart();
    } else {
      isMarket = false;
      if (adLoaded) {
        isRestart = true;
        showInterstitialAd();
      } else {
        restart();
      }
    }
    show(skipButton, true);
  } else {
    show(skipButton, false);
    restart();
  }
}

void ZolvaneGameCode::restart() {
  score = 0;
  stage = 1;
  givenFreeSpear = false;
  logInfo("Restart");
  switch (gameType) {
  case GameType::Normal:
    setText(stageText, "STAGE " + std::to_string(stage));
    fruitStage = 0;
    break;
  case GameType::Top:
    setText(stageText, "Top - " + std::to_string(topScore));
    fruitStage = between(0, 9);
    resetAngles();
    break;
  case GameType::Time:
    time = tournament()->time;
    setText(stageText, "");
    fruitStage = between(0, 9);
    break;
  case GameType::Target:
    fruitStage = between(0, 9);
    break;
  case GameType::Bid:
    break;
  }
  showFruit(fruits[std::size_t(fruitStage)]);
  setSplashColor(fruitStage);
  setText(scoreText, std::to_string(score));
  show(gameOverPanel, false);
  bossFight = false;
  running = true;
  reset();
}

void ZolvaneGameCode::revive() {
  if (!spears.empty()) {
    scene().destroy(spears.back());
    spears.pop_back();
  }
  running = true;
  if (auto* ui = FruitUI::instance()) {
    show(ui->extraLifePanel, false);
  }
  placeSpear();
  logInfo("Revived");
}

void ZolvaneGameCode::finalizeGameOver() {
  action = between(0, 3);
  if (action == 0) {
    action = 1;
  }
  if (gameType == GameType::Normal) {
    if (action == 2 && !isRewardAdReady()) {
      action = 3;
    }
    if (action == 2 || action == 3) {
      show(actionButton, true);
      actionImage->setPicture(resources().picture("action" + std::to_string(action)));
    } else {
      show(actionButton, false);
    }
    show(gameOverPanel, true);
    setText(stageText2, "STAGE " + std::to_string(stage));
    setText(scoreText2, std::to_string(score));
  } else {
    auto* net = NetworkScript::instance();
    if (gameType == GameType::Top && net) {
      net->uploadHighScore(tournament()->id);
    }
    if (auto* ui = FruitUI::instance()) {
      ui->showResults();
    }
  }

  auto* ui = FruitUI::instance();
  if (ui) {
    show(ui->extraLifePanel, false);
  }
  running = false;
  logInfo("Finalize Game Over");

  gamesPlayed += 1;
  settings().setInt("gamesPlayed", gamesPlayed);

  if (NetworkScript::myGames < 201 || score > 9) {
    botSuspicion = 0;
  } else {
    botSuspicion += 1;
    if (botSuspicion > 6) {
      if (auto* net = NetworkScript::instance()) {
        net->botStrike();
      }
    }
  }

  highScore = settings().getInt("highscore");
  highStage = settings().getInt("highstage");
  if (score > highScore) {
    highScore = score;
    settings().setInt("highscore", highScore);
  }
  if (stage > highStage) {
    highStage = stage;
    settings().setInt("highstage", highStage);
  }
  logInfo("HighScore: " + std::to_string(highScore) + " MaxStage: " + std::to_string(highStage));

  if (games > 19) {
    if (ui) {
      ui->showratePanel2();
    }
    games = -30;
  }

  if (!FruitUI::userName.empty()) {
    uploadScores();
  } else {
    logInfo("User Not Logged In, Highscore not uploaded");
  }
}

void ZolvaneGameCode::goToMenu() {
  playSound(Sound::Button);
  clearAll();
  running = false;
  show(menuPanel, true);
  closeMarket();
  show(gameOverPanel, false);
  show(UIPanel, false);
  setText(stageText, "");
  setText(scoreText, "");
  setBest();
}

void ZolvaneGameCode::setBest() {
  const int best = std::max(highScore, NetworkScript::myHighScore);
  setText(statsText,
          "BEST -  STAGE " + std::to_string(highStage) + " : SCORE " + std::to_string(best));
}

std::string ZolvaneGameCode::storePage() {
  return handedOver().storePageUrl + AppPaths::identifier();
}

void ZolvaneGameCode::shareWithStorePage(const std::string& subject, const std::string& text,
                                         const std::string& title, const std::string& file) {
  ShareSheet* shareSheet = handedOver().share;
  if (!shareSheet) {
    logWarning("No share sheet: nothing shared");
    return;
  }
  ShareRequest request{subject, text + storePage(), title, {}};
  const auto& dir = engine().options().dataDir;
  if (!file.empty() && !dir.empty()) {
    request.file = dir / file;
  }
  shareSheet->share(request);
}

void ZolvaneGameCode::takeScreenshot(const std::string& name) {
  // Only a plain file name: the picture must land in the data folder.
  const std::filesystem::path file(name);
  if (name.empty() || file.filename() != file || name == "." || name == "..") {
    logError("Screenshot not taken: " + name + " is not a file name");
    return;
  }
  const auto& dir = engine().options().dataDir;
  Renderer* renderer = engine().renderer();
  if (dir.empty() || !renderer) {
    logWarning("Screenshot not taken: no data folder or nothing that draws");
    return;
  }
  if (renderer->capture(dir / file)) {
    logInfo("Screenshot Captured");
  } else {
    logError("Screenshot not saved: " + (dir / file).string());
  }
}

void ZolvaneGameCode::shareScore() {
  takeScreenshot(kScoreShot);
  shareWithStorePage("Fam! I challenge you to beat my high score in Zolvane",
                     "Fam! I challenge you to beat my high score in Zolvane\nIt ain't easy being "
                     "the best :)\n\n",
                     "Share your score with friends...", kScoreShot);
}

void ZolvaneGameCode::shareLeaderboardScore() {
  if (ui_ && ui_->shareDialog) {
    ui_->shareDialog->setActive(false);
  }
  takeScreenshot(kLeaderboardShot);
  shareWithStorePage("Check out my leaderboard position in Zolvane",
                     "Yo! Check out my leaderboard position in Zolvane\nDo you think you can beat "
                     "my score?.\n\n",
                     "Share your leaderboard position with friends...", kLeaderboardShot);
}

void ZolvaneGameCode::rateApp() {
  playSound(Sound::Button);
  engine().openUrl(storePage());
}

void ZolvaneGameCode::goToAppPage() {
  playSound(Sound::Button);
  engine().openUrl(handedOver().developerPageUrl);
}

void ZolvaneGameCode::goToFacebook() {
  playSound(Sound::Button);
  engine().openUrl(handedOver().facebookPageUrl);
}

void ZolvaneGameCode::goToIG() {
  playSound(Sound::Button);
  engine().openUrl(handedOver().instagramPageUrl);
}

void ZolvaneGameCode::openPrivacyPolicy() {
  playSound(Sound::Button);
  engine().openUrl(handedOver().privacyPolicyUrl);
}

void ZolvaneGameCode::openT_N_Cs() {
  playSound(Sound::Button);
  engine().openUrl(handedOver().termsUrl);
}

void ZolvaneGameCode::uploadScores() {
  logInfo("pending: uploadScores");
}

} // namespace zv

namespace zv {
namespace {

FruitUI* screen() {
  return FruitUI::instance();
}

} // namespace

// --- Wallet ---

void ZolvaneGameCode::addCoins(int amount) {
  NetworkScript::coins += amount;
  updateCoins();
}

void ZolvaneGameCode::updateCoins() {
  if (auto* net = NetworkScript::instance()) {
    net->updateApples();
  }
}

// --- Daily reward ---

void ZolvaneGameCode::giveDailyReward() {
  const economy::DailyOffer offer = economy::dailyOffer(NetworkScript::rewardDay);
  GameObject* ticks[] = {tick1, tick2, tick3, tick4, tick5, tick6, tick7, tick8};
  GameObject* shades[] = {nullptr, shade2, shade3, shade4, shade5, shade6, shade7, shade8};
  for (std::size_t k = 0; k < 8; ++k) {
    show(ticks[k], offer.ticks[k]);
    show(shades[k], offer.shades[k]);
  }
  rewardAmount = offer.amount;
  rewardType = offer.type;
  if (offer.vip) {
    getVIPGreen = true;
    setText(day1Text, "VIP");
    setText(day1Amount, "+" + std::to_string(rewardAmount));
  }
  show(RewardPanel, true);
}

void ZolvaneGameCode::claimReward() {
  playSound(Sound::Button);
  show(RewardPanel, false);
  logInfo("Type " + std::to_string(rewardType));
  logInfo("Amount " + std::to_string(rewardAmount));
  if (rewardType == 2) {
    logInfo("Awarded: " + std::to_string(rewardAmount));
    if (auto* net = NetworkScript::instance()) {
      net->giveCash(float(rewardAmount), " from Daily Reward");
    }
  } else if (auto* p = screen()) {
    p->openAwardPanel(rewardAmount);
  }
}

// --- Market ---

void ZolvaneGameCode::goToMarket() {
  playSound(Sound::Button);
  auto* p = screen();
  if (!p || p->marketPanel->activeInHierarchy()) {
    return;
  }
  show(p->marketPanel, true);
  show(p->marketPanel2, true);
  p->setupMarket(1);
  setMarketIcons();
}

void ZolvaneGameCode::closeMarket() {
  playSound(Sound::Button);
  if (auto* p = screen()) {
    show(p->marketPanel, false);
    show(p->marketPanel2, false);
  }
}

void ZolvaneGameCode::resetMarket() {
  destroyAll(spearItems);
}

void ZolvaneGameCode::setMarketIcons() {
  auto* p = screen();
  if (!p) {
    return;
  }
  using P = FruitUI;
  setText(p->shrText, P::hasShared ? "SHARE" : "+300");
  show(p->shrIco, !P::hasShared);
  setText(p->rtText, P::hasRated ? "RATE" : "+300");
  show(p->rtIco, !P::hasRated);
}

// --- Rewarded videos ---

void ZolvaneGameCode::finalizeReward() {
  logInfo("User Rewarded");
  switch (rewardMode) {
  case RewardMode::Coins:
    if (auto* p = screen()) {
      p->openAwardPanel(appleReward);
    }
    break;
  case RewardMode::Green:
    if (auto* p = screen()) {
      p->openGreenAwardPanel(5);
    }
    break;
  case RewardMode::Revive:
    revive();
    break;
  case RewardMode::Skip:
    advance();
    break;
  case RewardMode::Spin:
    if (auto* wheel = SpinScripct::find()) {
      wheel->proceedSpin();
    }
    break;
  }
}

// --- Video ads ---

void ZolvaneGameCode::setupAds() {
  if (adLoaded) {
    return;
  }
  AdService* ads = adService();
  if (!ads) {
    logWarning("No ad service in this run");
    return;
  }
  logInfo("Setting up Ads");
  if (!adsInitHandler_) {
    adsInitHandler_ = ads->initialized.add([this] {
      logInfo("Ads Ready to use");
      loadRewardAd();
      logInfo("Finished Setting up Ads");
    });
  }
  ads->setSdkKey(handedOver().adSdkKey);
  ads->initialize();
  adLoaded = true;
}

void ZolvaneGameCode::loadRewardAd() {
  if (isRewardAdReady() || !adService()) {
    return;
  }
  adService()->loadRewardedAd(rewardAdID);
  logInfo("Loading Reward AD");
}

bool ZolvaneGameCode::isRewardAdReady() {
  const bool ready = adService() && adService()->isRewardedAdReady(rewardAdID);
  logInfo(ready ? "Reward ad available" : "Reward ad not available");
  return ready;
}

void ZolvaneGameCode::showRewardAd() {
  if (!adLoaded) {
    FruitUI::showMessage(" Ad hasn't loaded");
    startRoutine(checkInternet2());
    return;
  }
  if (!isRewardAdReady()) {
    if (rewardMode != RewardMode::Revive) {
      FruitUI::showMessage("Video Ad was unable to load, check internet connection and try again");
    }
    loadRewardAd();
    // The revive offer has gone and no video will bring the game back: end
    // it on the game-over panel rather than leave the player on a stopped
    // game with no way out.
    if (rewardMode == RewardMode::Revive && !running) {
      finalizeGameOver();
    }
    return;
  }
  logInfo("Showing Reward AD");
  if (auto* ui = FruitUI::instance()) {
    show(ui->extraLifePanel, false);
  }
  adService()->showRewardedAd(rewardAdID);
  videoShowing_ = true;
  adInterval = 0;
}

double ZolvaneGameCode::retryDelay(int failures) {
  return std::pow(2.0, std::min(6, failures));
}

void ZolvaneGameCode::subscribeAds() {
  if (!adService() || !adUnsubscribers_.empty()) {
    return;
  }
  AdService& s = *adService();
  auto hook = [this](auto& event, auto handler) {
    const int id = event.add(handler);
    adUnsubscribers_.push_back([&event, id] { event.remove(id); });
  };
  hook(s.rewardedLoaded, [this](const std::string& u) { onRewardedAdLoaded(u); });
  hook(s.rewardedLoadFailed,
       [this](const std::string& u, const AdError& e) { onRewardedAdLoadFailed(u, e); });
  hook(s.rewardedDisplayed, [this](const std::string& u) { onRewardedAdDisplayed(u); });
  hook(s.rewardedDisplayFailed,
       [this](const std::string& u, const AdError& e) { onRewardedAdDisplayFailed(u, e); });
  hook(s.rewardedClicked, [this](const std::string& u) { onRewardedAdClicked(u); });
  hook(s.rewardedHidden, [this](const std::string& u) { onRewardedAdHidden(u); });
  hook(s.rewardedReceived, [this](const std::string& u, const std::string& label, int amount) {
    onRewardedAdReceivedReward(u, label, amount);
  });
  hook(s.rewardedRevenuePaid,
       [this](const std::string& u, double revenue) { onRewardedAdRevenuePaid(u, revenue); });
}

void ZolvaneGameCode::unsubscribeAds() {
  // A service already taken away keeps no handlers to remove.
  if (adService()) {
    for (auto& off : adUnsubscribers_) {
      off();
    }
  }
  adUnsubscribers_.clear();
}

void ZolvaneGameCode::onRewardedAdLoaded(const std::string& /*unitId*/) {
  logInfo("Reward AD Ready");
  retryAttempt2 = 0;
}

void ZolvaneGameCode::onRewardedAdLoadFailed(const std::string& /*unitId*/, const AdError& error) {
  logInfo("Reward AD Failed to Load");
  logError("rewarded video load failed: " + std::to_string(error.code) + " " + error.message);
  retryAttempt2 += 1;
  invoke(retryDelay(retryAttempt2), [this] { loadRewardAd(); });
}

void ZolvaneGameCode::onRewardedAdDisplayed(const std::string& /*unitId*/) {
  videoShowing_ = true;
  loadRewardAd();
}

void ZolvaneGameCode::onRewardedAdDisplayFailed(const std::string& /*unitId*/,
                                                const AdError& error) {
  logInfo("Reward AD Failed to Display");
  videoShowing_ = false;
  logError("rewarded video display failed: " + std::to_string(error.code) + " " + error.message);
  loadRewardAd();
}

void ZolvaneGameCode::onRewardedAdClicked(const std::string& /*unitId*/) {}

void ZolvaneGameCode::onRewardedAdHidden(const std::string& /*unitId*/) {
  logInfo("Reward AD is Hidden");
  videoShowing_ = false;
  loadRewardAd();
}

void ZolvaneGameCode::onRewardedAdReceivedReward(const std::string& /*unitId*/,
                                                 const std::string& /*label*/, int /*amount*/) {
  logInfo("Reward AD Completed");
  finalizeReward();
}

void ZolvaneGameCode::onRewardedAdRevenuePaid(const std::string& /*unitId*/, double /*revenue*/) {}

// --- Ad pacing ---

void ZolvaneGameCode::showTournamentInterstitial() {
  isRestart = false;
  adInterval += 1;
}

void ZolvaneGameCode::showInterstitialAd() {
  if (isRestart) {
    restart();
  }
}

} // namespace zv
