#pragma once

// ZolvaneGameCode, the game controller: its state and every behaviour it has. Its members are
// defined in one file per behaviour (see zolvane_game_code.cpp).

#include "backend/network_script.h"
#include "backend/play_state.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/math.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace zv {

class AdService;
struct AdError;
class AudioSource;
class GameScreen;
class Image;
class ShareSheet;
class SurveyService;
struct SurveyDetails;
class Text;
struct Picture;

// The game controller: one per scene, alive for the whole run. What several
// objects share is class-wide so spears and panels reach it without a
// reference.
class ZolvaneGameCode : public Behaviour {
public:
  enum class GameType { Bid = 0, Normal = 1, Target = 2, Time = 3, Top = 4 };
  enum class RewardMode { Coins = 0, Green = 1, Revive = 2, Skip = 3, Spin = 4 };
  enum class Sound {
    Hit = 0,
    Game_Over = 1,
    Fruit_Burst = 2,
    Small_Fruit_Burst = 3,
    Clash = 4,
    Spin = 5,
    SpinEnd = 6,
    Coins = 7,
    Button = 8,
    Button2 = 9,
    Select = 10,
    Boss = 11
  };

  const char* typeName() const override { return "ZolvaneGameCode"; }
  void bind(Binder& b) override;
  void start() override;
  void update() override;
  void fixedUpdate() override;
  void onDestroy() override;
  void onEnable() override;
  void onDisable() override;
  // A new screen size: the panels, the counters and the play positions as start placed them.
  void onResize(int oldWidth, int oldHeight) override;
  void placeCounters();

  // --- Class-wide state ---
  static inline GameType gameType = GameType::Normal;
  static inline int stage = 1;
  static inline int fruitStage = 0;
  // The back end's, which uploads them.
  static constexpr int& score = backend::PlayState::score;
  static constexpr int& todaysScore = backend::PlayState::todaysScore;
  // The best score of the "top" tournament being played; the back end reads it.
  static constexpr int& topScore = NetworkScript::topScore;
  static inline int highScore = 0;
  static inline int highStage = 0;
  static inline int spearCount = 5;
  static inline int peachCount = 0;
  static inline int spearObjectCount = 0;
  static inline int luckInterval = -1;
  static inline int targets = 0;
  static inline int time = 0;
  static inline int counter = 6;
  static inline int action = 0;
  static inline int gamesPlayed = 0;
  static inline int games = 0;
  static inline int adInterval = 0;
  static inline int adCount = 3;
  static inline int appleReward = 25;
  static inline RewardMode rewardMode = RewardMode::Coins;
  static inline Vec3 center;
  static inline float spearY = 0;
  static inline float lastUpdate = 0;
  static inline float lastUpdate2 = 0;
  static inline float spawnUpdate = 0;
  static inline float burstUpdate = 0;
  static inline std::vector<GameObject*> spears;
  static inline std::vector<GameObject*> peaches;
  static inline std::vector<GameObject*> spearObjects;
  // The leaderboard rows placed so far, in the order they were set up.
  static inline std::vector<GameObject*> leaderboardItems;
  // The transaction history's rows placed so far, in the order they were set up.
  static inline std::vector<GameObject*> transactionItems;
  // Tournament rows placed in the list panel.
  static inline std::vector<GameObject*> listItems;
  static inline bool running = false;
  static inline bool ready = false;
  static inline bool bossFight = false;
  static inline bool saved = false;
  static inline bool won = false;
  static inline bool slowDown = false;
  static inline bool turn = false;
  static inline bool giveFruits = false;
  static inline bool isAd = false;
  static inline bool getVIPGreen = false;
  static inline bool isNew = true;
  static inline bool isGreen = false;
  static inline bool surveyPanelShowing = false;
  // The rewarded-video placement, from the services the app handed over.
  static inline std::string rewardAdID;

  // Puts every class-wide field back to its value at class set-up.
  static void resetClassState();
  // The live game controller of the scene, or nullptr.
  static ZolvaneGameCode* instance();
  // Ranges of the two pick-up draws: green apple when 0 of greenDraw,
  // cash token when 0 of cashDraw.
  static int greenDraw(int fruitStage);
  static int cashDraw(float cash);

  // --- Per-object state ---
  float angle = 200;
  float angleMin = 30;
  float angleMax = 250;
  float angleInterval = 0;
  bool isSound = true;
  bool isMusic = true;
  bool tutorial = false;
  bool givenFreeSpear = false;
  bool isReset = true;
  bool isRestart = false;
  bool isMarket = false;
  bool adLoaded = false;
  int retryAttempt2 = 0;
  bool offerChecked = false;
  int rewardAmount = 0;
  int rewardType = 0;
  int botSuspicion = 0;
  std::array<std::string, 16> bossNames = {
      "WaterMelon", "Lime",  "Guava", "Coconut",    "Orange",  "Tomato",    "Apple", "Kiwi",
      "Chiko",      "Peach", "Lemon", "Strawberry", "Soursop", "Pineapple", "Pear",  "Pomegranate"};
  std::array<const Picture*, 16> fruits{};
  std::array<const Picture*, 16> fruitBosses{};
  std::array<Color, 16> splashColor{};
  const Picture* blank = nullptr;
  Vec3 peachPosition;
  Vec3 peachPosition2;
  Vec3 spearPosition;
  std::vector<GameObject*> spearIcons;
  std::vector<GameObject*> spearItems;

  // Scene references.
  GameObject* fruitRB = nullptr;
  GameObject* fruitRBFront = nullptr;
  Image* fruitImage = nullptr;
  GameObject* fruitBreak = nullptr;
  GameObject* splash = nullptr;
  Image* splashImage = nullptr;
  GameObject* bossFightImage = nullptr;
  GameObject* peachHitImage = nullptr;
  GameObject* peachCut = nullptr;
  GameObject* spear = nullptr;
  GameObject* spearObject = nullptr;
  GameObject* peach = nullptr;
  GameObject* greenApple = nullptr;
  GameObject* moneyToken = nullptr;
  GameObject* spearIco = nullptr;
  GameObject* defPeach = nullptr;
  GameObject* defSpear = nullptr;
  GameObject* gamePanel = nullptr;
  GameObject* menuPanel = nullptr;
  GameObject* gameOverPanel = nullptr;
  GameObject* UIPanel = nullptr;
  GameObject* RewardPanel = nullptr;
  GameObject* claimButton = nullptr;
  GameObject* skipButton = nullptr;
  GameObject* actionButton = nullptr;
  GameObject* noSave = nullptr;
  GameObject* peachCoins = nullptr;
  GameObject* greenCoins = nullptr;
  // The daily reward's days: shades over the days still to come, ticks on
  // those taken.
  GameObject* shade2 = nullptr;
  GameObject* shade3 = nullptr;
  GameObject* shade4 = nullptr;
  GameObject* shade5 = nullptr;
  GameObject* shade6 = nullptr;
  GameObject* shade7 = nullptr;
  GameObject* shade8 = nullptr;
  GameObject* tick1 = nullptr;
  GameObject* tick2 = nullptr;
  GameObject* tick3 = nullptr;
  GameObject* tick4 = nullptr;
  GameObject* tick5 = nullptr;
  GameObject* tick6 = nullptr;
  GameObject* tick7 = nullptr;
  GameObject* tick8 = nullptr;
  Text* day1Text = nullptr;
  Text* day1Amount = nullptr;
  Text* scoreText = nullptr;
  Text* stageText = nullptr;
  Text* scoreText2 = nullptr;
  Text* stageText2 = nullptr;
  Text* coinsText = nullptr;
  Text* greenApplesText = nullptr;
  Text* statsText = nullptr;
  Text* counterText = nullptr;
  Image* musicImage = nullptr;
  Image* soundImage = nullptr;
  Image* actionImage = nullptr;
  GameObject* single = nullptr;
  GameObject* leaderboard = nullptr;
  GameObject* exit = nullptr;
  GameObject* restrt = nullptr;
  GameObject* share = nullptr;
  GameObject* home = nullptr;
  GameObject* market = nullptr;
  GameObject* back = nullptr;
  GameObject* rate = nullptr;
  // The menu's row of outside pages.
  GameObject* moreGames = nullptr;
  GameObject* facebookButton = nullptr;
  GameObject* instagramButton = nullptr;
  GameObject* privacyButton = nullptr;
  GameObject* termsButton = nullptr;
  AudioSource* audio = nullptr;
  AudioSource* audio2 = nullptr;
  AudioSource* music = nullptr;
  // Clips by resource name.
  std::string spearClip = "spearClip";
  std::string fruitClip = "fruitClip";
  std::string smallfruitClip = "smallfruitClip";
  std::string clashClip = "clashClip";
  std::string spinClip = "spinClip";
  std::string spinEndClip = "spinEndClip";
  std::string coinsClip = "coinsClip";
  std::string buttonClip = "buttonClip";
  std::string buttonClip2 = "buttonClip2";
  std::string selectClip = "selectClip";
  std::string bossClip = "bossClip";
  std::array<std::string, 4> musicTracks = {"m1", "m2", "m3", "m4"};

  // --- Sound and switches ---
  void playSound(Sound sound);
  void toggleSound();
  void toggleMusic();
  void resetAngles();
  void exitGame();
  void signOut();
  Routine checkInternet();
  Routine checkInternet2();

  // --- Game loop and stages ---
  void spawnSpear();
  void dropFruit(float x, float y, float z);
  void advance();
  void reset();
  void clearAll();
  void updateTarget();
  // Places the next spear waiting at the bottom.
  void placeSpear();
  // Parts of the physics step.
  void spawnStep();
  void speedStep();
  void oneSecondStep();

  // --- Game start, game over ---
  void singlePlayer();
  void startGame();
  void restartListener();
  void restart();
  void revive();
  void finalizeGameOver();
  void goToMenu();
  void setBest();

  // --- Wallet, daily reward, market, rewarded videos ---
  void addCoins(int amount);
  void updateCoins();
  void giveDailyReward();
  void claimReward();
  void goToMarket();
  void closeMarket();
  void resetMarket();
  void setMarketIcons();
  void finalizeReward();

  // --- Video ads ---
  void setupAds();
  void loadRewardAd();
  bool isRewardAdReady();
  void showRewardAd();
  void showInterstitialAd();
  void showTournamentInterstitial();
  // A rewarded video covers the screen: touches are the video's, not throws.
  bool rewardedVideoShowing() const { return videoShowing_; }
  // Seconds before a load is tried again after `failures` failed in a row.
  static double retryDelay(int failures);
  void onRewardedAdLoaded(const std::string& unitId);
  void onRewardedAdLoadFailed(const std::string& unitId, const AdError& error);
  void onRewardedAdDisplayed(const std::string& unitId);
  void onRewardedAdDisplayFailed(const std::string& unitId, const AdError& error);
  void onRewardedAdClicked(const std::string& unitId);
  void onRewardedAdHidden(const std::string& unitId);
  void onRewardedAdReceivedReward(const std::string& unitId, const std::string& label, int amount);
  void onRewardedAdRevenuePaid(const std::string& unitId, double revenue);

  // --- Sharing, rating and outside pages ---
  static constexpr const char* kScoreShot = "zolvane_highscore.png";
  static constexpr const char* kLeaderboardShot = "zolvane_leaderboard.png";
  // The game's page in the store, from the handed-over storePageUrl; every
  // share text ends with it.
  static std::string storePage();
  // Opens the share sheet with `text` followed by the store page; `file` is
  // a picture in the data folder, "" for none.
  static void shareWithStorePage(const std::string& subject, const std::string& text,
                                 const std::string& title, const std::string& file);
  // Saves the screen into the data folder as `name`, a plain file name.
  void takeScreenshot(const std::string& name);
  void shareScore();
  void shareLeaderboardScore();
  void rateApp();
  void goToAppPage();
  void goToFacebook();
  void goToIG();
  void openPrivacyPolicy();
  void openT_N_Cs();

  // --- Leaderboard rows (leaderboard_rows.cpp) ---
  // Destroys every placed leaderboard row.
  static void resetLeaderboard();
  // Destroys every placed row of the list panel.
  static void resetList();
  // The referral panel's rows placed so far, and their removal.
  static inline std::vector<GameObject*> inviteItems;
  static void resetInviteList();

  // --- Surveys and the offer wall (ads/surveys.cpp) ---
  // Sets the survey service up for the signed-in player; every completed sign-in calls it.
  void initSurveyService();
  // The go-on buttons of the availability prompt and of the warning.
  void openPreSurveyDialog();
  void openSurveyPanel();
  void hideSurveyPanel();
  void showOfferWall();
  void getUserCredits();
  void onSurveyCompleted(const SurveyDetails& details);
  void onSurveyOpened();
  void onSurveyClosed();
  // Without details: the service's list of surveys is ready.
  void onSurveyReceived(const SurveyDetails* details);
  void onSurveyNotAvailable();
  void onUserNotEligible();
  void onUserRejectedSurvey();

  // --- Later features the game calls ---
  void uploadScores();

private:
  void reviveDisplay();
  void showFruit(const Picture* picture);
  void setSplashColor(int index);
  void registerDump();
  void subscribeAds();
  void unsubscribeAds();
  void subscribeSurveys();
  void unsubscribeSurveys();
  std::vector<std::function<void()>> surveyUnsubscribers_;
  GameScreen* screen_ = nullptr;
  std::vector<std::function<void()>> adUnsubscribers_;
  int adsInitHandler_ = 0;
  bool videoShowing_ = false;
};

} // namespace zv
