#pragma once

// FruitUI, the screen controller: its state, panels and every panel action. Its members are
// defined in one file per family of panels (see fruit_ui.cpp).

#include "backend/network_script.h"
#include "competition/tournament.h"
#include "economy/market_screen.h"
#include "platform/engine/behaviour.h"
#include "play/game_screen.h"

#include <array>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace zv {

class BehaviourRegistry;
class Image;
class InputField;
class Text;
class TutorialScript;
struct Picture;

// The screen controller: owns the menus, panels and dialogs of the scene,
// polls what the back-end client and the service callbacks leave for the
// screen, and grants the outside-app bonuses on focus changes.
class FruitUI : public Behaviour, public NetworkScreen, public GameScreen, public MarketScreen {
public:
  using Leaderboard = NetworkScript::Leaderboard;

  const char* typeName() const override { return "FruitUI"; }
  void bind(Binder& b) override;
  void start() override;
  void update() override;
  void onFocus(bool focused) override;
  // A new screen size: every panel scaled and placed as start does for it.
  void onResize(int oldWidth, int oldHeight) override;
  // What scalePanels places about the screen's centre: the panels, and the notice.
  std::vector<GameObject*> placedPanels();
  void onDestroy() override;

  // --- Class-wide screen state ---
  // userName, selectedTournament and currentSpear come from GameScreen, the
  // market's prices and selection from MarketScreen. The account fields are the
  // back end's, which signs in.
  static constexpr std::string& email = backend::Identity::email;
  static constexpr std::string& userID = backend::Identity::userID;
  static constexpr std::string& photoUrl = backend::Identity::photoUrl;
  static constexpr std::string& refID = backend::Identity::refID;
  static inline int Tier = 0;
  static inline int version = 103;
  static constexpr int& newVersion = NetworkScript::newVersion;
  static inline int award = 0;
  static inline int bidAmount = 0;
  static inline float funds1 = 2;
  static inline float funds2 = 4;
  static inline float funds3 = 10;
  static inline float funds4 = 20;
  static inline int bonus = 0;
  static inline const Picture* avatar = nullptr;
  static inline bool infoed = false;
  static inline bool hasRated = false;
  static inline bool hasShared = false;
  static inline bool leaderboardGuide = false;
  static inline bool photo1Set = false;
  static inline bool photo2Set = false;
  static inline bool photo3Set = false;
  static inline bool isNew = false;
  // Set by the read of a tournament's best score; the tick starts the game.
  static constexpr bool& startGame = NetworkScript::startGame;
  static inline bool scrollingLeft = false;
  static inline bool scrollingRight = false;
  static inline std::string currency = "usd";
  static inline std::string consent;
  static constexpr std::array<const char*, 5> kEnglishTips = {
      "Stay connected to receive free apples during gameplay",
      "Invite your freinds and earn cash rewards",
      "Stuck on a stage?, click on the 'skip' button at the top right",
      "Feeling lucky? Take a spin at the wheel of fortune and Win Prizes!",
      "Green Apples are more frequent as your stage increases"};
  static inline std::array<std::string, 5> tips = {
      kEnglishTips[0], kEnglishTips[1], kEnglishTips[2], kEnglishTips[3], kEnglishTips[4]};
  // The leaderboard view shown; the back end reads its list.
  static constexpr int& thisLeaderboard = NetworkScript::thisLeaderboard;

  // Puts every class-wide field back to its value at class set-up.
  static void resetClassState();
  static FruitUI* instance();
  static nlohmann::json snapshot();

  // --- Per-object state ---
  std::vector<int> spears;
  float lastUpdate = 0;
  int rewardTime = 0;

  // --- Panels and their widgets ---
  GameObject* messageDialog = nullptr;
  Text* messageText = nullptr;
  GameObject* ok2 = nullptr;
  GameObject* loadPanel = nullptr;
  GameObject* loadPanel1 = nullptr;
  Text* tipsText = nullptr;
  GameObject* userNamePanel = nullptr;
  GameObject* verDialog = nullptr;
  Text* verText = nullptr;
  GameObject* expiredPanel = nullptr;
  GameObject* consentPanel = nullptr;
  GameObject* consentPage = nullptr;
  GameObject* updatePanel = nullptr;
  GameObject* currencyPanel = nullptr;
  Image* curImage2 = nullptr;
  GameObject* tutorialPanel = nullptr;
  TutorialScript* tutorial = nullptr;
  GameObject* tutPanel = nullptr;
  GameObject* extraLifePanel = nullptr;
  Text* counterText = nullptr;
  GameObject* resultPanel = nullptr;
  Image* resIcon = nullptr;
  Text* resTournamentName = nullptr;
  Text* resScore = nullptr;
  Text* resGoal = nullptr;
  Text* resResult = nullptr;
  GameObject* MoneyPanel = nullptr;
  GameObject* skipStagePanel = nullptr;
  GameObject* greenRewardButton = nullptr;
  GameObject* awardPanel = nullptr;
  Text* awardText = nullptr;
  GameObject* greenAwardPanel = nullptr;
  GameObject* cashPanel = nullptr;
  GameObject* spinPanel = nullptr;
  GameObject* freeSpinDialog = nullptr;
  GameObject* marketPanel = nullptr;
  GameObject* marketPanel2 = nullptr;
  GameObject* gridViewChild = nullptr;
  GameObject* spearView = nullptr;
  GameObject* freeSpearDialog = nullptr;
  Image* selectedItemImage = nullptr;
  Text* selectedItemprice = nullptr;
  Image* peachIcon = nullptr;
  GameObject* withdrawPanel = nullptr;
  InputField* accountDetails = nullptr;
  GameObject* listPanel = nullptr;
  Text* listHead = nullptr;
  Text* listHeadb = nullptr;
  GameObject* transactionChild = nullptr;
  GameObject* freeCashPanel = nullptr;
  GameObject* leaderboardPanel = nullptr;
  GameObject* leaderboardPanel2 = nullptr;
  GameObject* leaderboard = nullptr;
  GameObject* listView = nullptr;
  // The rows' view: a drag up or down moves them.
  GameObject* listScroll = nullptr;
  GameObject* listViewChild = nullptr;
  GameObject* switchPanel = nullptr;
  GameObject* infoButton = nullptr;
  GameObject* freeGreen = nullptr;
  GameObject* topCashButton = nullptr;
  GameObject* infoPanel = nullptr;
  GameObject* leaderboardGuidePanel = nullptr;
  GameObject* tournamentChild = nullptr;
  GameObject* joinPanel = nullptr;
  GameObject* bidPanel = nullptr;
  GameObject* winnerPanel = nullptr;
  GameObject* winner2Panel = nullptr;
  GameObject* winner3Panel = nullptr;
  GameObject* tournamentLeaderboardChild = nullptr;
  GameObject* refPanel = nullptr;
  GameObject* refChild = nullptr;
  GameObject* invitePanel = nullptr;
  GameObject* ratePanel = nullptr;
  GameObject* ratePanel2 = nullptr;
  GameObject* sharePanel = nullptr;
  GameObject* shareDialog = nullptr;
  GameObject* surveyDialog = nullptr;
  GameObject* preSurveyDialog = nullptr;
  Text* profileName = nullptr;
  Text* menutext1 = nullptr;
  Text* menutext2 = nullptr;
  Text* menutext3 = nullptr;
  Text* tokenText = nullptr;
  Image* badge = nullptr;
  Text* cashTextMenu = nullptr;
  Text* cashTextGame = nullptr;
  // Economy panels' widgets.
  Text* greenAwardText = nullptr;
  Text* infoText = nullptr;
  Text* cashText = nullptr;
  Text* buyText = nullptr;
  Text* shrText = nullptr;
  Text* rtText = nullptr;
  GameObject* shrIco = nullptr;
  GameObject* rtIco = nullptr;
  Image* freeSpear1 = nullptr;
  Image* freeSpear2 = nullptr;
  Image* freeSpear3 = nullptr;
  Text* earnText = nullptr;

  // --- Dialogs and notices ---
  void showMessageDialog(const std::string& message) override;
  // The notices of the back end, the game and the market; the back end's cash
  // awards.
  void showNotice(const std::string& text) override { showMessage(text); }
  void showCashAward(const std::string& message) override;
  // What the game and the market show (game_screen.cpp).
  void showReviveOffer(int counter) override;
  void setReviveCounter(int counter) override;
  bool reviveOfferShowing() const override;
  void hideReviveOffer() override;
  void showThrowHint(bool shown) override;
  bool holdsThrows() const override;
  void playCashPickUp() override;
  bool marketShowing() const override;
  void openMarket() override;
  void hideMarket() override;
  void showBonusOffers() override;
  void showItemDetail(const Picture* look, const std::string& price, const std::string& action,
                      const Picture* priceIcon) override;
  void closeDialog();
  // A short notice near the bottom of the screen, also logged. Safe from
  // anywhere, before the controller starts too: the controller shows the
  // latest one on its next frame.
  static void showMessage(const std::string& message);
  // The notice most recently asked for, "" before any.
  static std::string lastNotice();
  // Takes the notice showing off the screen when it reads `text` and no other is waiting.
  void withdrawNotice(const std::string& text);
  void playButtonSound() override;
  void resetStrings();
  void setBadge();
  void openExpiredPanel() override;

  // --- A completed sign-in (sign_in_screen) ---
  std::string consentAnswer() const override;
  int takeUnsavedGames() override;
  int deviceBestScore() const override;
  void signInCompleted() override;
  void applyDayRules(SignInDay day) override;
  void showBest() override;
  void giveDailyReward() override;
  void selectLeaderboard(bool green, bool today) override;

  // --- Sign-in, profile and consent (account_panels) ---
  void setConsent(const std::string& answer) override { consent = answer; }
  void checkConsent() override;
  void setPickUps(bool on) override;
  void consentYes();
  void consentNo();
  void openConsentPanel();
  // The menu's account button: the log-in dialog for a guest, the profile when signed in.
  void loginButton();
  void openProfile();
  void closeProfile();
  void showNotifSwitch(bool on) override;
  void setAvatar(const Picture* picture) override;
  void openVerDialog();
  void closeVerDialog();

  // --- Language picker and tutorial ---
  void openCurrencyPanel();
  void selectCurrency(const std::string& key);
  void openTutorial();
  void closeTutorial();
  // Every label of the scene, shown in the language `from`, into the language now chosen.
  void translateLabels(const std::string& from);

  // --- Every frame ---
  // The 1.5-second poll of what the back-end client and callbacks left.
  void tick();
  void layoutLeaderboard();
  void scrollLeaderboard();
  void scrollCarousel();

  // Tournament result panel.
  void showResults() override;
  void closeResult();
  // The game-over offer button.
  void actionButton() override;

  // --- Version check, message of the day, support mail (update_panels) ---
  void checkForUpdates() override;
  void showUpdatePanel();
  void contactUs();

  // --- The leaderboard screen (leaderboard_panels) ---
  void openLeaderboard() override;
  void closeLeaderboard();
  // Reads the view's list once the connection probe answers; a deferred task.
  void setupLeaderboard();
  // Places the rows of a loaded list; the tick calls it.
  void setLeaderBoardData();
  void switchList();
  void switchTopCashouts();
  void switchTodaysScores();
  void switchTodaysApples();
  void showYesterdaysApples();
  void switchAllTimeScores();
  static void yesGreen();
  static void noGreen();
  void openInfo();
  void closeInfo();
  // "N HRS LEFT" or "N MINS LEFT" of the server's day at the UTC time `utc`, "ENDED" once the
  // device's day is past it.
  static std::string timeLeftText(int day, const std::tm& utc);
  Text* leaderboardHeadText = nullptr;
  Text* timeText = nullptr;
  Text* lbInfoText = nullptr;

  // --- Hand-offs to features built elsewhere ---
  void setTransactionsData();

  // --- Tournaments (tournament_panels.cpp) ---
  // The menu's tournament button: the list of the catalogue with the player's entries.
  void openTournamentList();
  void setupTournamentList();
  // Places the list's rows once the catalogue is read; the tick calls it.
  void setTournamentData();
  void closeList();
  // The selected tournament's join panel, bid panel, standings, winners or notice.
  void openJoinPanel();
  // The join panel's play button: the fee, the attempt record and the game on the next tick.
  void joinTournament();
  void closeJoinPanel();
  void placeBid();
  void closeBidPanel();
  // The selected ended tournament's winners, once per device: marked shown when the panel holds
  // every winner's name, so a draw not made yet or records that did not load show again.
  void showWinnerFirst();
  // False when none are drawn yet.
  bool showWinner(const std::shared_ptr<Tournament>& t);
  void showRaffleWinner(const std::string& name, const std::vector<std::string>& ids,
                        const std::vector<float>& prizes);
  void checkWinnerUI();
  void closeRaffleWinner();
  void setupTournamentLeaderboard();
  void setTournamentLeaderboardData();
  void bindTournaments(Binder& b);
  void wireTournaments();
  GameObject* tournamentButton = nullptr;
  Text* joinName = nullptr;
  Text* joinGoal = nullptr;
  Text* joinFee = nullptr;
  Text* joinPrize = nullptr;
  GameObject* joinPlayButton = nullptr;
  GameObject* joinPanelClose = nullptr;
  Text* bidName = nullptr;
  Text* bidGoal = nullptr;
  Text* bidGoal2 = nullptr;
  Text* bid = nullptr;
  InputField* newBid = nullptr;
  Text* bidPlaceHolder = nullptr;
  Text* bidPrize = nullptr;
  Text* bidTimeLeft = nullptr;
  GameObject* bidButton = nullptr;
  GameObject* bidPanelClose = nullptr;
  Text* winnerTitle = nullptr;
  std::array<Text*, 3> winnerNames{};
  std::array<Text*, 3> winnerPrizes{};
  std::array<Image*, 3> winnerPhotos{};
  GameObject* winnerPanelClose = nullptr;
  GameObject* listPanelClose = nullptr;

  // --- Rate and share offers ---
  void rateButton();
  void shareButton();
  void rateBonusPressed();
  void shareBonusPressed();
  // The rate offer after a game, unless the rate bonus is used.
  void showratePanel2() override;
  void closeratePanel2();
  void openLeaderboardShareDialog();
  void closeLeaderboardShareDialog() override;

  // --- Economy panels (award_panels, market_panel, rewarded_offers) ---
  // Award notices: coins and green apples are paid when their panel closes.
  void openAwardPanel(int amount) override;
  void closeAwardPanel();
  void openGreenAwardPanel(int amount) override;
  void closeGreenAwardPanel();
  void showFunds(const std::string& message);
  void closeCashPanel();
  // The wheel's panels.
  void openSpinPanel();
  void closeSpinPanel();
  void openFreeSpinDialog();
  void closeFreeSpinDialog();
  // The market.
  void setupMarket(int tier);
  void buyItem();
  void setMarketIcons();
  void scrollLeft();
  void scrollRight();
  // Rewarded offers.
  void getCoinReward();
  void getGreenAppleReward();
  void getExtraLife();
  void skipStage();
  void closeSkipStagePanel();
  void skipStageAd();
  void skipStageCoin();
  void giveFreeSpears() override;
  void selectSpear(int index);
  void openFreeCashPanel();
  void closeFreeCashPanel();

  // --- Cash-out panel and transaction history (withdraw_panels.cpp) ---
  void openWithdrawPanel();
  // Closing the cash-out panel offers the ways to earn more.
  void closeWithdrawPanel();
  // "$" and the amount rounded to 2 decimals in its shortest form: "$2", "$2.5".
  static std::string getCurrency(float amount);
  void openTransactionList();
  // Clears the rows and reads the history once the connection probe answers; a step routine.
  Routine setupTransactionList();
  void playCoinSound() override;
  Text* cash1 = nullptr;
  Text* cash2 = nullptr;
  Text* cash3 = nullptr;
  Text* cash4 = nullptr;
  Text* withdrawal1Text = nullptr;
  Text* withdrawal2Text = nullptr;
  Text* withdrawal3Text = nullptr;
  Text* listHead2 = nullptr;
  void bindWithdraw(Binder& b);
  void wireWithdraw();
  // The menu's cash-out button, the panel's amount buttons, its history and close buttons.
  GameObject* withdrawButton = nullptr;
  std::array<GameObject*, 4> withdrawAmountButtons{};
  GameObject* historyButton = nullptr;
  GameObject* withdrawPanelClose = nullptr;

  // --- Referral and invite panels (invite_panels.cpp) ---
  void openInvitePanel() override;
  // Pays the registration bonus once per run, whether a code was entered or not.
  void closeInvitePanel() override;
  void rebuildTexts() override;
  std::string inviteCounterText() const override;
  // The "EARN MORE!" panel's referral button opens it; every opening starts a check of the
  // invites while online.
  void openRefPanel();
  void closeRefPanel();
  Routine setupInvitesList();
  // At every tick: the counter text, and the rows once a check has them all.
  void setInvitesData();
  void displayInvites();
  // The share sheet with the player's code.
  void inviteFriend();
  void bindInvites(Binder& b);
  void wireInvites();
  GameObject* inviteConfirm = nullptr;
  GameObject* invitePanelClose = nullptr;
  GameObject* refButton = nullptr;
  GameObject* refPanelClose = nullptr;
  GameObject* inviteFriendButton = nullptr;
  Text* refText = nullptr;
  Text* refText1 = nullptr;
  // The referral panel's explanation.
  Text* inviteText = nullptr;
  Text* inviteLeftText = nullptr;

  // --- The market's own apple counters, in its title bar: the game's are under the market ---
  Text* marketCoinsText = nullptr;
  Text* marketGreenText = nullptr;

  // --- The game-over card (game_screen) ---
  void showGameOverBest(int best, bool newBest) override;
  // Stacks the card's shown lines and buttons from its top and fits the card around them, so a
  // hidden offer or best mark leaves no hole. Every frame while the card shows.
  void fitGameOverCard();
  GameObject* gameOverCard_ = nullptr;
  bool gameOverCardSought_ = false;

  // --- Surveys and the offer wall (survey_panels) ---
  void showSurveyDialog(bool shown) override;
  void showPreSurveyDialog(bool shown) override;
  // The offer-wall button of the "EARN MORE!" panel.
  void openOfferWall();
  Text* preSurveyText = nullptr;
  void bindSurveys(Binder& b);
  void wireSurveys();
  GameObject* surveyDialogButton = nullptr;
  GameObject* preSurveyButton = nullptr;
  GameObject* offerWallButton = nullptr;

private:
  void bindAccount(Binder& b);
  void wireAccount();
  GameObject* loginButton_ = nullptr;
  GameObject* profileDialog = nullptr;
  Text* profileInfoText = nullptr;
  GameObject* signOutButton = nullptr;
  GameObject* closeProfileButton = nullptr;
  GameObject* consentYesButton = nullptr;
  GameObject* consentNoButton = nullptr;
  GameObject* namePanelLogInButton = nullptr;
  GameObject* verifyButton = nullptr;
  GameObject* resendButton = nullptr;
  GameObject* notifButton = nullptr;
  Text* profileCashText = nullptr;
  Text* versionText = nullptr;
  Image* profileCurrency = nullptr;
  Image* profileAvatar = nullptr;
  std::string defaultAvatar_;
  // Where the drag over the leaderboard was last frame, while one goes on.
  std::optional<float> dragY_;
  void bindLeaderboard(Binder& b);
  void wireLeaderboard();
  GameObject* switchButton = nullptr;
  GameObject* todaysScoresButton = nullptr;
  GameObject* todaysApplesButton = nullptr;
  GameObject* yesterdaysApplesButton = nullptr;
  GameObject* allTimeScoresButton = nullptr;
  GameObject* infoClose = nullptr;
  void bindUpdates(Binder& b);
  void wireUpdates();
  Text* updateBody = nullptr;
  GameObject* updateButton = nullptr;
  GameObject* contactButton = nullptr;
  Text* rulesText = nullptr;
  Text* rulesText2 = nullptr;
  void wireButtons();
  void bindEconomy(Binder& b);
  void wireEconomy();
  std::vector<std::pair<GameObject*, std::function<void()>>> economyButtons_;
  // What the coin and the green-apple award panels pay when closed.
  int coinAward_ = 0;
  int greenAward_ = 0;
  void scalePanels();
  void showNotice();
  void fadeNotice();

  GameObject* resClose = nullptr;
  GameObject* extraLifeButton = nullptr;
  GameObject* close = nullptr;
  GameObject* tier1 = nullptr;
  GameObject* tier2 = nullptr;
  GameObject* tier3 = nullptr;
  GameObject* shareBonus = nullptr;
  GameObject* rateBonus = nullptr;
  GameObject* buy = nullptr;
  GameObject* rewAd = nullptr;
  GameObject* rateConfirm = nullptr;
  GameObject* rate2Confirm = nullptr;
  GameObject* ratePanel2Close = nullptr;
  GameObject* shareConfirm = nullptr;
  GameObject* shareDialogConfirm = nullptr;
  GameObject* shareDialogClose = nullptr;
  GameObject* leaderboardShare = nullptr;
  // The menu's language button; it shows the chosen flag.
  Image* curImage = nullptr;
  GameObject* tutorialButton = nullptr;
  GameObject* notice = nullptr;
  Text* noticeText = nullptr;
  float noticeAlpha_ = 1;
  unsigned noticeShown_ = 0;
  double noticeAt_ = 0;
  // The tournament whose shown-once mark waits for its winners' names, and how many it shows.
  std::string winnerMarkDue_;
  std::size_t winnersShown_ = 0;
};

namespace ui {
void registerBehaviours(BehaviourRegistry& registry);
} // namespace ui

} // namespace zv
