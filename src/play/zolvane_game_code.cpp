// The game controller: its class-wide state and scene references, set-up and
// teardown, the driver's dump, sound and the two switches. The rest of
// ZolvaneGameCode lives beside the subsystem each part belongs to: stage.cpp,
// round.cpp and game_over.cpp here, economy/rewards.cpp and market.cpp,
// ads/video_ads.cpp and sharing.cpp.

#include "play/game_parts.h"

#include <nlohmann/json.hpp>

namespace zv {
namespace {

using namespace game_parts;

// Sets up the game controller, holds its class-wide state and tears it down. bind fills the scene
// references that start relies on; start wires the buttons, fits the panels to the screen, loads
// pictures and saved values, and subscribes to ads and surveys before it launches checkInternet,
// which brings up ads and music after a delay. onDisable and onEnable drop and renew the
// subscriptions, and onDestroy also removes the dumps. In between, onResize moves what start
// placed, playSound serves the rest of the game, and uploadScores sends results after a game.
constexpr Color kRed{1, 0, 0, 1};
constexpr Color kGreen{0, 1, 0, 1};
constexpr Color kYellow{1, 235.0f / 255.0f, 4.0f / 255.0f, 1};
constexpr Color kWhite{1, 1, 1, 1};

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

// Puts the class-wide fields back to their first values, since they outlive the scene's objects.
// The lists are emptied without destroying what they point to. SpearPhysics::counter and failed
// are separate and have their own resetClassState.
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
  // SpearPhysics::gameOver grants a Top game its revive only at 0, so -1 holds it back until
  // luckInterval moves there.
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
  leaderboardItems.clear();
  transactionItems.clear();
  listItems.clear();
  inviteItems.clear();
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

// Searches the current scene on each call and gives nullptr where there is no controller, so
// callers have to test the result.
ZolvaneGameCode* ZolvaneGameCode::instance() {
  return scene().findBehaviour<ZolvaneGameCode>();
}

// Falls by one per fruit stage and stops at 2: stage 0 gives 5, stage 1 gives 4, stage 3 and later
// give 2.
int ZolvaneGameCode::greenDraw(int stageOfFruit) {
  return std::max(5 - stageOfFruit, 2);
}

// The bands are tested from the top and include their lower bound, so the order of the tests
// matters: 2500 gives 8, 2499 gives 6, and less than 1500 gives 3.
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

// Links fields to the scene by name, so the strings have to match the scene's. start uses pointers
// such as fruitRB and music without a null test, so binding has to come first. The name splash
// serves twice, for the object and for its image component.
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
  // Holds the addresses of the fields so that the loop sets the fields themselves. Shades are
  // numbered from 2: i = 0 binds shade2 and i = 6 binds shade8, while the ticks below start at 1.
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

  // One icon for each spear of the opening count. An icon's own start may enter it in spearIcons
  // too; addOnce here and the search there leave one entry whichever runs first.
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
    if (auto* ui = screen()) {
      ui->openLeaderboard();
    }
  });
  // Wiring the scene leaves to code: the two switches, the offer button and
  // the revive offer's decline button.
  wire(&musicImage->gameObject(), [this] { toggleMusic(); });
  wire(&soundImage->gameObject(), [this] { toggleSound(); });
  wire(actionButton, [] {
    if (auto* ui = screen()) {
      ui->actionButton();
    }
  });
  wire(noSave, [this] { finalizeGameOver(); });
  wire(claimButton, [this] { claimReward(); });

  const Vec3 panelScale{uiScale(), uiScale(), 0};
  for (GameObject* p : {gamePanel, gameOverPanel, UIPanel, menuPanel, RewardPanel}) {
    p->setLocalScale(panelScale);
    // The panels are laid out on a 720 x 1280 screen: keep each where it sits
    // on that screen, relative to the centre.
    const Vec3 at = p->position();
    // The offset from (360, 640) is scaled and added to the real centre. On a screen 1080 wide
    // with a scale of 1.5, a panel at x 460 goes to 540 + 100 * 1.5 = 690.
    p->setPosition(
        {W / 2 + (at.x - 360) * panelScale.x, H / 2 + (at.y - 640) * panelScale.y, at.z});
  }
  placeCounters();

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

  // Read after the panels have their scale and place, so this point and the peach and spear
  // positions below match the current screen; onResize carries them over to a new size.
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
  // Both markers have given up their positions by now. The pointers are cleared below so that they
  // don't keep the address of a destroyed object.
  scene().destroy(defPeach);
  scene().destroy(defSpear);
  defPeach = nullptr;
  defSpear = nullptr;

  gamesPlayed = settings().getInt("gamesPlayed");

  music->volume = 0.6f;
  // range leaves out its upper end, so this picks track 0 to 3. Nothing is played yet;
  // checkInternet decides that.
  music->clip = musicTracks[std::size_t(random().range(0, 4))];

  highScore = settings().getInt("highscore");
  highStage = settings().getInt("highstage");
  setText(statsText,
          "BEST -  STAGE " + std::to_string(highStage) + " : SCORE " + std::to_string(highScore));

  // A desktop build has no storage permissions to ask for.

  if (settings().getString("Player").empty()) {
    logInfo("New Player");
    // Any text under this key marks a device that has run before, so storing one sends later
    // starts to the other branch once the settings are written out.
    settings().setString("Player", "Granted");
    takeScreenshot("zolvane_highscore.png");
    takeScreenshot("zolvane_leaderboard.png");
    isNew = true;
  } else {
    isNew = false;
    logInfo("Old Player");
  }

  rewardAdID = handedOver().rewardedAdUnitId;
  screen_ = screen();
  registerDump();
  economy::registerDump();
  subscribeAds();
  subscribeSurveys();
  startRoutine(checkInternet());
}

void ZolvaneGameCode::onEnable() {
  // start makes the first subscriptions itself, so this covers only a controller enabled again
  // after onDisable.
  if (started()) {
    subscribeAds();
    subscribeSurveys();
  }
}

void ZolvaneGameCode::onDisable() {
  unsubscribeAds();
  unsubscribeSurveys();
}

void ZolvaneGameCode::onDestroy() {
  unsubscribeAds();
  unsubscribeSurveys();
  // A handler number of 0 means none is registered, and clearing it keeps the removal from being
  // repeated. The service pointer is tested because ads may be absent.
  if (adService() && adsInitHandler_) {
    adService()->initialized.remove(adsInitHandler_);
    adsInitHandler_ = 0;
  }
  // This dump captured the controller; left in place, a later dump would read a destroyed object.
  engine().state().remove("ZolvaneGameCode");
  engine().state().remove("SpearPhysics");
}

// The lambda runs when a dump is asked for, so it reports the values of that moment. Lists go in
// as sizes, and plantedSpears counts those with hit set: with 4 spears and one still waiting,
// spears is 4 and plantedSpears 3.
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
                          {"leaderboardItems", leaderboardItems.size()},
                          {"transactionItems", transactionItems.size()},
                          {"listItems", listItems.size()},
                          {"inviteItems", inviteItems.size()},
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

// Works from the screen size alone, not from current positions, so start and onResize can both
// call it and a repeat changes nothing. On 720 x 1280 the two sit at x 600, y about 1213 and 1164.
void ZolvaneGameCode::placeCounters() {
  const float H = float(screenHeight());
  const float W = float(screenWidth());
  for (GameObject* c : {peachCoins, greenCoins}) {
    c->setLocalScale({H / 3450, H / 3450, 0});
  }
  peachCoins->setPosition({W / 1.2f, H / 1.055f, 0});
  greenCoins->setPosition({W / 1.2f, H / 1.1f, 0});
}

// Needs the size the current layout was made for. Panels and saved points are carried over from
// it; counters, spear icons and spearY are worked out afresh from the new size.
void ZolvaneGameCode::onResize(int oldWidth, int oldHeight) {
  const float from = uiScale(oldWidth, oldHeight);
  const float to = uiScale();
  // from is a divisor in carry, so without a usable old scale the layout stays as it is.
  if (from <= 0) {
    return;
  }
  // What start placed about the old screen's centre at the old scale, about the new one's.
  auto carry = [&](Vec3 p) {
    // Undoes the old centre and scale, then applies the new ones. Going from 720 wide at scale 1
    // to 1080 wide at 1.5, x 460 becomes 540 + (460 - 360) / 1 * 1.5 = 690.
    return Vec3{float(screenWidth()) / 2 + (p.x - float(oldWidth) / 2) / from * to,
                float(screenHeight()) / 2 + (p.y - float(oldHeight) / 2) / from * to, p.z};
  };
  for (GameObject* p : {gamePanel, gameOverPanel, UIPanel, menuPanel, RewardPanel}) {
    p->setLocalScale({to, to, 0});
    p->setPosition(carry(p->position()));
  }
  placeCounters();
  for (GameObject* icon : spearIcons) {
    if (auto* s = icon->get<SpearIconScript>()) {
      s->place();
    }
  }
  // These are copies of positions, not objects, so moving the panels does not update them.
  center = carry(center);
  peachPosition = carry(peachPosition);
  peachPosition2 = carry(peachPosition2);
  spearPosition = carry(spearPosition);
  spearY = float(screenHeight()) / 5;
}

Routine ZolvaneGameCode::checkInternet() {
  // The wait suspends this coroutine alone; the connection check, the ads and the music follow
  // three seconds later while the game carries on.
  co_await WaitSeconds{3};
  NetworkScript::CheckForInternetConnection(1);
  // Videos need no account or server: a guest earns with them offline too,
  // so ads are set up here rather than after the back-end's location look-up.
  setupAds();
  // Only "off" silences the music, so a device without the key gets it. isMusic goes false with
  // the pause so that the next toggleMusic starts the track.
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
  // The flag is cleared even without a survey service, so the back key is not caught here again
  // for the same panel.
  if (surveyPanelShowing && input().backPressed()) {
    if (SurveyService* surveys = surveyService()) {
      surveys->quit();
    }
    surveyPanelShowing = false;
  }
}

void ZolvaneGameCode::playSound(Sound sound) {
  // Earlier calls change these, so they are reset first: Hit leaves audio at 0.7 and Spin leaves
  // audio2 looping. The reset covers both channels, so a sound on audio also clears audio2's loop.
  // Bursts, spins and the boss use audio2 and the others audio, which lets one of each overlap.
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
  // Both button sounds also trigger the update check, whether sound is on or off.
  if (sound == Sound::Button || sound == Sound::Button2) {
    if (auto* ui = screen()) {
      ui->checkForUpdates();
    }
  }
}

void ZolvaneGameCode::toggleSound() {
  // The picture is chosen from the old value, so it has to be set before the flip: with isSound
  // true it becomes sound_off.
  soundImage->setPicture(resources().picture(isSound ? "sound_off" : "sound_on"));
  isSound = !isSound;
}

// Saves the choice under the key that checkInternet reads at the next start. isMusic flips last
// because the branch tests the old value.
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
  if (auto* net = NetworkScript::instance()) {
    net->signOut();
  }
}

// Passes through gates that get narrower: the minimums are stored even offline, updateDatabase
// needs a connection and a network script, and the list uploads also need isMailVerfied.
// finalizeGameOver calls this after saving the device's best, for a player with a name.
void ZolvaneGameCode::uploadScores() {
  auto& store = settings();
  store.setInt("minHighScore", NetworkScript::minHighScore);
  store.setInt("minTodaysScore", NetworkScript::minTodaysScore);
  store.setInt("minApples", NetworkScript::minApples);
  if (!NetworkScript::CheckForInternetConnection(0)) {
    return;
  }
  auto* net = NetworkScript::instance();
  if (!net) {
    return;
  }
  net->updateDatabase();
  if (!NetworkScript::isMailVerfied) {
    return;
  }
  // Today's list sits beside the all-time one, each behind its own minimum: nothing else
  // uploads it, and it is what moves todaysScore.
  if (score > todaysScore && score <= 98999) {
    // With todaysScore 120, minHighScore 500 and minTodaysScore 200, a score of 300 goes to
    // today's list only, 600 to both, and 100 to neither, as it does not pass todaysScore.
    if (score > NetworkScript::minHighScore) {
      net->uploadHighScore("");
    }
    if (score > NetworkScript::minTodaysScore) {
      net->uploadTodaysHighScore();
    }
  }
  const int green = NetworkScript::greenApples;
  if (green > NetworkScript::minApples) {
    // Below 4000, any total above minApples is uploaded. From 4000 on, a tenth of it, remainder
    // dropped, has to be below watched or myGames: 5000 and 5009 both give 500, so one of the two
    // must be at least 501.
    const int q = green / 10;
    if (green < 4000 || q < NetworkScript::watched || q < NetworkScript::myGames) {
      net->uploadTodaysGreenApples();
    }
  }
}

} // namespace zv
