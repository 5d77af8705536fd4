#pragma once

// The back-end client behaviour (NetworkScript) and NetworkScreen, the interface it shows
// notices and awards through.

#include "backend/identity.h"
#include "competition/tournament.h"
#include "competition/user.h"
#include "platform/engine/behaviour.h"
#include "platform/services/auth.h"
#include "platform/services/database.h"
#include "platform/services/functions.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zv {

class BehaviourRegistry;
class GameObject;
class Image;
class InputField;
class Text;
struct Picture;

// What the back-end client puts on the screen. The screen controller
// implements it; the client finds it among the scene's behaviours, so the
// back end needs nothing from the layers above it.
class NetworkScreen {
public:
  virtual ~NetworkScreen() = default;
  // A short notice, "" never.
  virtual void showNotice(const std::string& text) = 0;
  // The cash award panel with `message`, and the coin sound.
  virtual void showCashAward(const std::string& message) = 0;
  // The ads-consent answer and the ad services it starts.
  virtual void setConsent(const std::string& answer) = 0;
  virtual void checkConsent() = 0;
  // The pick-ups on the fruit appear only while online.
  virtual void setPickUps(bool on) = 0;
  // Another device signed in to this account and saved.
  virtual void openExpiredPanel() = 0;
  virtual void playButtonSound() = 0;
  virtual void showMessageDialog(const std::string& text) = 0;
  // The ads-consent answer: "", "yes" or "no".
  virtual std::string consentAnswer() const = 0;

  // What a record load and a save take from play: games finished on this device and not saved
  // yet (taking them leaves none), and the device's best score.
  virtual int takeUnsavedGames() = 0;
  virtual int deviceBestScore() const = 0;
  // A completed sign-in: the texts in the player's language and the survey service.
  virtual void signInCompleted() = 0;
  // The day rules' play side: the daily free spin, and for a new day its dialog.
  enum class SignInDay { NewPlayer, SameDay, NewDay };
  virtual void applyDayRules(SignInDay day) = 0;
  virtual void showBest() = 0;
  virtual void giveDailyReward() = 0;
  // The leaderboard a signed-in player sees first: green apples (today's, or yesterday's winners
  // on the first sign-in of a new day) when the feature is on, else the all-time scores.
  virtual void selectLeaderboard(bool green, bool today) = 0;
  // The profile panel's notification switch shows on ("check_on") or off ("check_off").
  virtual void showNotifSwitch(bool on) = 0;
  // The signed-in player's downloaded picture, for the profile (FruitUI.avatar).
  virtual void setAvatar(const Picture* picture) = 0;

  // --- Cash-out (withdrawal.cpp) ---
  // The coin sound of a cash-out that goes through.
  virtual void playCoinSound() = 0;

  // --- Referrals (invites.cpp) ---
  // The panel that asks a new player for the code of whoever invited them; closing it pays the
  // registration bonus.
  virtual void openInvitePanel() = 0;
  virtual void closeInvitePanel() = 0;
  // A new invite reward: the texts that show it are made again.
  virtual void rebuildTexts() = 0;
  // What follows the count on the referral panel's counter: " more friends to get cash reward".
  virtual std::string inviteCounterText() const = 0;
};

// The back-end client: start-up and the connection probe (startup.cpp, connectivity.cpp),
// sign-in and accounts (sign_in.cpp), the record mirror and cash awards (network_script.cpp).
class NetworkScript : public Behaviour {
public:
  const char* typeName() const override { return "NetworkScript"; }
  void bind(Binder& b) override;
  void start() override;
  void update() override;
  void onDestroy() override;
  // A new screen size: the account dialogs scaled as start scales them.
  void onResize(int oldWidth, int oldHeight) override;
  void scaleDialogs();

  // Wallet and record mirror (class-wide).
  static inline int coins = 0;
  static inline int greenApples = 0;
  static inline int money = 0;
  static inline float myCash = 0;
  static inline int myGames = 0;
  static inline int myHighScore = 0;
  static inline bool blocked = false;
  static inline int b_strike = 0;
  static inline User me;
  static inline int rewardDay = 0;
  static inline int watched = 0;
  static inline int sysDay = 0;
  static inline std::string approved;
  static inline std::string isSecure;
  static inline bool bonused = false;
  static inline bool levelUp = false;
  static inline bool isNotif = false;
  static inline std::string accountDet;
  // The last cash award, waiting for the next message pass.
  static inline float cashIncrease = 0;
  static inline std::string awardMessage;
  static inline std::string messageToast;
  // Rows of the list being shown; for a "top" tournament, its best rows.
  static inline std::vector<User> users;

  // Server day and the shared info node.
  static inline int curDay = 0;
  static inline int month = 0;
  static inline int yesterday = 0;
  // info/year where the server gives it, else 0.
  static inline int serverYear = 0;
  static inline std::string message;
  static inline std::string notif;
  static inline std::string green;
  static inline std::string rules2;
  static inline bool isCashLeaderboard = false;
  static inline float inviteReward = 0;
  static inline float paydate = 0;
  static inline float gold = 0;
  static inline float silver = 0;
  static inline float bronze = 0;
  static inline float extra1 = 0;
  static inline float extra2 = 0;
  // Winners per prize tier and the least qualifying score; the leaderboard list reads them.
  static inline int winGold = 0;
  static inline int winSilver = 0;
  static inline int winBronze = 0;
  static inline int winExtra1 = 0;
  static inline int winExtra2 = 0;
  static inline int minimum = 0;
  // The newest release's version code.
  static inline int newVersion = 0;
  static inline std::string myCountry;
  static inline int minApples = 0;
  static inline int minHighScore = 0;
  static inline int minTodaysScore = 0;
  static inline int minBid1 = 0;
  static inline int tournCount = 0;
  static inline std::string state;

  // Accounts.
  static inline std::string login_id;
  static inline bool isMailVerfied = false;
  static inline std::string email;
  static inline std::string signInFailed = "Sign In Failed";
  static inline std::string available;
  static inline bool signedIn = false;
  static inline bool manualSignIn = false;

  // Hand-offs from continuations to the main thread.
  static inline bool closeLoad = false;
  static inline bool close = false;
  static inline bool close2 = false;
  static inline bool initialiseServices = false;
  static inline bool servicesReady = false;

  // Puts every class-wide field back to its value at class set-up.
  static void resetClassState();
  // A different account is signing in: nothing of the one before may reach its record.
  static void resetRecordMirror();

  // The live instance in the scene, or nullptr.
  static NetworkScript* instance();

  // --- Start-up and connectivity ---
  // Probe of the connectivity address; true when online.
  static bool CheckForInternetConnection(int num);
  // Probe, optionally save, and switch the pick-ups of play on or off.
  void CheckConnection(int update);
  void updateApples();
  void setupNetwork();
  void setupServices();
  void initServices();
  void getDate();
  // Days of the month before `month` (1 to 12) in `year`.
  static int previousMonthLength(int month, int year);
  void closeLoadPanels();
  void checkLoad();
  void closeUp();

  // --- Sign-in and accounts ---
  void SignInAuth(const std::string& mail, const std::string& password);
  void SignInAuth();
  void loginGoogle();
  void loginFacebook();
  void CreateAuthUser(const std::string& username, const std::string& mail,
                      const std::string& password);
  void checkLoginStatus();
  void AuthStateChanged();
  void loginTimeOut();
  void signOut();
  void checkNameAvailability(const std::string& newName);
  void getUserToken(int isNewAccount);
  void sendVerificationEmail();
  void checkVerification();
  void resendVerification();
  void addLoginIDListener();
  void openSignUpDialog();
  void openLogInDialog();
  void closeSignUpDialog();
  void closeSignUpDialogAlone();
  void closeLogInDialogAlone();
  // The development provider's chooser: who signs in through Google or Facebook.
  void openAccountChooser(const std::string& provider);
  void chooseAccount();

  // --- The player record (profile.cpp) ---
  // Starts the record load of the signed-in account.
  void uploadProfile();
  // Downloads the picture at `url` onto `image` (may be none) and, for the player's own, into
  // the profile.
  void SetImage(const std::string& url, Image* image, bool profile);
  // Completes a loaded sign-in; the screen controller's tick calls it.
  void finalizeLogin();
  // The load check and the daily reward, once per run and account.
  void checkError();
  void checkPend();
  void checkSurveyPend();
  // Makes the referral code of a player who has none.
  void generateRefID();
  // The save after every game.
  void updateDatabase();
  // Saves the record with one transaction entry; empty texts stand for the day's running
  // cash-token entry.
  void finalizeUpdateData(const std::string& childDate, const std::string& info);
  void updateDataFunction(const std::string& childDate, const std::string& info);
  void levelUpEvent();
  // Answers that the next tick will act on, and saves not yet answered, by name; empty when the
  // back end waits for nothing of its own.
  std::vector<std::string> handOffsWaiting() const;
  // Saves built but not yet answered, and a new player's first save while its code is checked.
  std::size_t savesWaiting() const {
    return saves_.size() + (saving_ ? 1 : 0) + (claimingCode_ ? 1 : 0);
  }

  // --- Migration of older account data (migration.cpp) ---
  // Set when a sign-in finds no record but older data waiting; the tick starts the migration.
  static inline bool proceedMigrate = false;
  // A migration has just completed: the next save carries the texts below.
  static inline bool isMigrate = false;
  // What the server left for that save: its entry's text and key, and the invites carried over.
  static inline std::string transactJsonString;
  static inline std::string tournJsonString;
  static inline std::string inviteJsonString;
  // The server call and, at once, the watch of the record with its time-out.
  void migrateData();
  void migrateDataFunction();
  void addMigrateFunctionListener();
  void HandleOldIDChanged(const services::Result<services::Snapshot>& r);
  void migrateTimeOut();
  void SignInGoogleAuth(const std::string& token);
  // The account in progress signed in through Google, so `idToken` is its Google ID token (an
  // e-mail sign-in's verification check puts the account's own token there).
  bool googleSignIn = false;

  // --- Record and cash ---
  // Too many short games in a row: block new games from the server's day on.
  void botStrike();
  void uploadScore(const std::string& id, const std::string& status);
  void uploadHighScore(const std::string& id);
  // A cash award with its transaction entry; `text` follows " cash tokens"
  // and starts with a blank.
  void giveCash(float amount, const std::string& text);
  // A cash token picked up in play; saved with the next save.
  void giveMoney(float amount);
  // The message pass: the waiting notice and the waiting cash award, shown
  // through the scene's NetworkScreen.
  void checkMessage();

  // --- Leaderboard uploads (leaderboard_upload.cpp) ---
  // Each merges the player's entry into its list in one transaction, from the next frame on.
  void uploadTodaysHighScore();
  // Only while the server's day is the device's UTC day.
  void uploadTodaysGreenApples();
  // The total cashed out; only for an approved player with a verified e-mail.
  void uploadCashOut();
  void updateTournament(const std::string& id, const std::string& status, int score);
  // Entries a leaderboard holds at most.
  int leaderBoardMax = 100;

  // --- Cash-out and transaction history (withdrawal.cpp) ---
  // The history's rows, newest first, once read; isEmpty: the one row says there are none.
  static inline std::vector<std::string> transactions;
  static inline bool transactionReady = false;
  static inline bool isEmpty = false;
  // Tokens a cash-out button takes: 10000, 20000, 50000, 100000 for 1 to 4, else 10000.
  static int withdrawalTokens(int index);
  // The cash-out panel's four amount buttons.
  void withdrawFunds(int index);
  // Takes the tokens, saves the request with its transaction entry and tells the player.
  void recordWithdrawal(float amount);
  // Reads users/<uid>/transactions into `transactions`.
  void retreiveTransactionHistory();
  void noTrans();
  // The cash-out panel's pay-out address field.
  InputField* accountDetails = nullptr;
  // Only the history read started last may fill `transactions`.
  int transactionRead = 0;

  // --- Referrals (invites.cpp) ---
  // The invite panel's confirm button: looks the typed code up and records the invite.
  void activateInvite();
  // The referral check; the half-second pass runs the last two steps as `state` says.
  void retreiveInvites();
  void checkForNewInvites();
  void finalizeInvites();
  // "uploadInvites" for the rows of `invites`, or with a ready-made text.
  void updateInvites(const std::optional<std::string>& jsonList);
  // `done`, when given, runs with the call's answer.
  void updateInviteFunction(const std::optional<std::string>& jsonList,
                            services::CallCallback done);
  // The rows of the current check, and every valid invitee fetched in this run.
  static inline std::vector<User> invites;
  static inline std::vector<User> retreivedUsers;
  // Balances of paid-for invitees fetched in this run, each at most 9000, at most 100.
  static inline std::vector<float> inviteTokens;
  static inline int cashCount = 0;
  static inline bool inviteReady = false;
  static inline std::string inviteLeftMessage;
  int minReferral = 2;
  std::vector<std::string> retreived;
  std::vector<std::string> used;
  std::string inviteRefID;
  InputField* inviteText = nullptr;
  GameObject* progBar = nullptr;

  // --- Push messages (push.cpp) ---
  void OnTokenReceived(const std::string& token);
  void OnMessageReceived(const std::string& from, const std::string& text);
  // Once per completed sign-in: subscribe to "players" unless the player switched it off, and
  // open this device's inbox for the account.
  void addTopic();
  void SuscribeNotif(const std::string& id);
  void UnscribeNotif(const std::string& id);
  // The profile panel's notification switch.
  void toggleNotifications();

  // --- Leaderboard lists (leaderboard_read.cpp) ---
  // The five views of the leaderboard screen (FruitUI.Leaderboard).
  enum class Leaderboard {
    Top_Cashouts = 0,
    Todays_Scores = 1,
    Todays_Apples = 2,
    Yesterdays_Apples = 3,
    All_Time_Scores = 4
  };
  // The view shown (FruitUI.thisLeaderboard): the read without a tournament id takes its list.
  static inline int thisLeaderboard = int(Leaderboard::All_Time_Scores);
  static inline bool leaderboardReady = false;
  static inline bool tournLeaderboardReady = false;
  static inline bool leaderboardEmpty = false;
  // A tournament's best score, read as its game starts: play shows it (ZolvaneGameCode.topScore)
  // and the screen starts the game on its next tick (FruitUI.startGame).
  static inline int topScore = 0;
  static inline bool startGame = false;
  static constexpr const char* kNoUsers = "No Users On This List Yet";
  // The probe's notice for an online action; stale once the action's answer has come.
  static constexpr const char* kConnecting = "Connecting to Game Server...";
  // The list a view reads in the competition database, on the server's day.
  static std::string leaderboardPath(int view);
  // Reads `competitors/<id>`, or the view's list when `id` is empty, into `users`. With `ready`
  // the rows are left for the screen; without, the best score starts the tournament's game.
  void retreiveLeaderboardData(const std::string& id, bool ready);
  // Only the read started last may fill `users`.
  int leaderboardRead = 0;

  // --- Tournaments (tournaments.cpp) ---
  // The listed tournaments, the player's entries (ids and plays, "won" as 10) and the flags the
  // ticks act on.
  static inline std::vector<std::shared_ptr<Tournament>> tournaments;
  static inline std::vector<std::string> myTournaments;
  static inline std::vector<int> myPlays;
  static inline bool myTournamentsReady = false;
  static inline bool tournamentReady = false;
  // An ended tournament waits to have its winners shown once (the selected one).
  static inline bool winnerReady = false;
  static inline std::string winner1Name, winner2Name, winner3Name;
  static inline std::string winner1Photo, winner2Photo, winner3Photo;
  // Counts the valid tournaments for the menu.
  void getTournaments();
  void retreiveTournaments();
  void finalizeTournamentRetreive();
  void retreivePlayers(const std::shared_ptr<Tournament>& t);
  // Records an attempt (or, for a bid, the bid steps) of the selected tournament.
  void joinTournament(const std::string& id);
  void uploadBid(const std::string& id);
  void updateBids(const std::string& id);
  // Reads a winner's name and picture into slot `index` (1 to 3).
  void SetWinner(const std::string& id, int index);
  // The fee of an entry whose game cannot start, given back with its transaction entry.
  void refundFee(int fee, const std::string& name);
  // A bid tournament's push topic, without touching the player's notification switch.
  void subscribeTournament(const std::string& id);
  void unsubscribeTournament(const std::string& id);
  // The half-second tick's part: the catalogue once the entries are read, the menu count.
  void tickTournaments();
  // Only the catalogue read started last may fill `tournaments`.
  int catalogueRead = 0;
  Text* tournamentSize = nullptr;

  // Per-object state.
  bool award = false;
  bool connected = false;
  bool isFB = false;
  bool validAuth = false;
  bool closedDialogs = false;
  bool isNew = false;
  bool chekkk = false;
  bool loggenIn = false;
  bool ready = false;
  bool signed_ = false;
  bool surveyChecked = false;
  std::string idToken;
  std::string inviteID;
  float pend = 0;
  float surveyPend = 0;
  float cashout = 0;
  // What the server paid into the balance itself, as last read from the record; every save
  // sends it back so the server can tell which of its credits this balance holds.
  float directCredits = 0;
  double lastUpdate = 0;
  // The account of the last sign-in or state change, or none.
  std::optional<services::AuthUser> user;
  // What the Google sign-in service is asked for.
  struct GoogleConfiguration {
    bool requestEmail = false;
    bool requestIdToken = false;
    std::string webClientId;
  };
  GoogleConfiguration configuration;
  services::DatabaseReference reference;
  services::DatabaseReference referenceList;

  // Dialogs and panels the client opens and closes.
  GameObject* loadPanel = nullptr;
  GameObject* loadPanel1 = nullptr;
  GameObject* userNamePanel = nullptr;
  Text* loginText = nullptr;
  GameObject* leaderboardPanel = nullptr;
  GameObject* invitePanel = nullptr;
  GameObject* logInDialog = nullptr;
  GameObject* signUpDialog = nullptr;
  GameObject* accountChooser = nullptr;

private:
  struct Save {
    std::string uid;
    services::Json data;
  };
  void readRecord(const std::string& uid, const services::Result<services::Snapshot>& r);
  // The account has no record: migrate older data when the server holds some, else start anew.
  void noRecord(const std::string& uid);
  void startNewRecord();
  // The save hook's "uploadInvites" of the invites a migration carried over.
  void sendMigratedInvites();
  services::WatchHandle migrateWatch_;
  bool migrateTimeOutDue_ = false;
  // The record's score or games would not read: nothing of it may be saved over in this run.
  void loadFailed(const std::string& why);
  void writeCrashEntry();
  void sendNextSave();
  void resetSignInState();
  // A new player's code, made free of other players' codes, then the new player's bonus path.
  void claimRefID(const std::string& base, int tries);
  void registerNewPlayer();
  bool claimingCode_ = false;
  std::deque<Save> saves_;
  bool saving_ = false;
  int saveRetries_ = 0;
  // The record of the signed-in account was read, and whether it may be saved over.
  bool recordLoaded_ = false;
  bool recordBroken_ = false;
  Routine checkConnectionSteps(int update);
  NetworkScreen* screen();
  void showLoadPanel();
  void openNamePanel(const std::string& caption);
  void continueSetup();
  void startupTimedOut();
  void finishCredentialSignIn(const services::Result<services::AuthUser>& result);
  void acceptAccount(const services::AuthUser& account);
  // Completions hold this weakly: one arriving after the client is gone does nothing.
  std::weak_ptr<int> guard() const { return life_; }
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
  int authListener_ = -1;
  // The info node was read: start-up reached sign-in.
  bool infoRead_ = false;
  // The auth watch waits for its time-out, which closes the loading panel for a guest.
  bool loginTimeOutDue_ = false;
  std::string chooserProvider_;
  services::WatchHandle nameWatch_;
  services::WatchHandle loginIdWatch_;
  // This device's push inbox for the signed-in account.
  void openPushInbox();
  void receivePushMessages(const std::string& uid, const services::Json& inbox);
  services::WatchHandle pushWatch_;
  bool tokenReceived_ = false;
  // The uid whose record the mirror holds, "" before any.
  static inline std::string mirroredUid_;
};

namespace backend {
void registerBehaviours(BehaviourRegistry& registry);
} // namespace backend

} // namespace zv
