// The back-end client's set-up, its record mirror, cash awards with their ledger entry and the
// message pass. Sees only the platform; the screen is reached through NetworkScreen.

#include "backend/network_script.h"

#include "backend/ledger.h"
#include "backend/sign_up_script.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/widgets.h"
#include "platform/services/game_services.h"
#include "platform/settings/settings.h"

#include <ctime>

#include <nlohmann/json.hpp>

namespace zv {

// Keeps the player's state in memory, resets it, and passes awards and notices on to the screen.
// start loads the stored minimums and publishes a state dump, which onDestroy withdraws. Awards
// change the balance first and then hand a ledger entry to the save code; their text waits in
// awardMessage, as other messages wait in messageToast, until checkMessage shows it. The screen is
// looked up in the scene each time and may be absent.
NetworkScript* NetworkScript::instance() {
  return scene().findBehaviour<NetworkScript>();
}

// Clears what belongs to one player's record but keeps the signed-in identity apart from refID, so
// userID stays usable for loading a record afterwards. Emptying isSecure also re-arms the
// migration watch and its timer, which both take a non-empty value to mean that the migration is
// done.
void NetworkScript::resetRecordMirror() {
  coins = 0;
  greenApples = 0;
  money = 0;
  myCash = 0;
  myGames = 0;
  myHighScore = 0;
  blocked = false;
  b_strike = 0;
  me = User();
  rewardDay = 0;
  watched = 0;
  sysDay = 0;
  approved.clear();
  isSecure.clear();
  bonused = false;
  accountDet.clear();
  login_id.clear();
  cashIncrease = 0;
  awardMessage.clear();
  backend::Identity::refID.clear();
}

// The wider reset: the record mirror first, then identity, sign-in, leaderboard, tournament,
// migration and invite state. The minimums drop to 0 here and come back from the settings in
// start. A new field that must not carry over from one session to the next has to be added here,
// or in resetRecordMirror if it mirrors the record.
void NetworkScript::resetClassState() {
  resetRecordMirror();
  backend::Identity::userName.clear();
  backend::Identity::email.clear();
  backend::Identity::userID.clear();
  backend::Identity::photoUrl.clear();
  mirroredUid_.clear();
  isNotif = false;
  levelUp = false;
  messageToast.clear();
  users.clear();
  transactions.clear();
  transactionReady = isEmpty = false;
  thisLeaderboard = int(Leaderboard::All_Time_Scores);
  leaderboardReady = tournLeaderboardReady = leaderboardEmpty = false;
  topScore = 0;
  startGame = false;
  curDay = 0;
  month = 0;
  yesterday = 0;
  serverYear = 0;
  message.clear();
  notif.clear();
  green.clear();
  rules2.clear();
  isCashLeaderboard = false;
  inviteReward = paydate = gold = silver = bronze = extra1 = extra2 = 0;
  winGold = winSilver = winBronze = winExtra1 = winExtra2 = minimum = 0;
  newVersion = 0;
  myCountry.clear();
  minApples = minHighScore = minTodaysScore = minBid1 = 0;
  tournCount = 0;
  tournaments.clear();
  myTournaments.clear();
  myPlays.clear();
  myTournamentsReady = tournamentReady = winnerReady = false;
  for (std::string* slot :
       {&winner1Name, &winner2Name, &winner3Name, &winner1Photo, &winner2Photo, &winner3Photo}) {
    slot->clear();
  }
  state.clear();
  isMailVerfied = false;
  email.clear();
  // Goes back to its default text, not to an empty one.
  signInFailed = "Sign In Failed";
  available.clear();
  signedIn = false;
  manualSignIn = false;
  closeLoad = close = close2 = false;
  initialiseServices = servicesReady = false;
  proceedMigrate = isMigrate = false;
  transactJsonString.clear();
  tournJsonString.clear();
  inviteJsonString.clear();
  invites.clear();
  retreivedUsers.clear();
  inviteTokens.clear();
  cashCount = 0;
  inviteReady = false;
  inviteLeftMessage.clear();
}

void NetworkScript::bind(Binder& b) {
  b.object(loadPanel, "loadPanel");
  b.object(loadPanel1, "loadPanel1");
  b.object(userNamePanel, "userNamePanel");
  b.component(loginText, "loginText");
  b.object(leaderboardPanel, "leaderboardPanel");
  b.object(invitePanel, "invitePanel");
  b.component(inviteText, "inviteText");
  b.object(progBar, "progBar");
  b.object(logInDialog, "logInDialog");
  b.object(signUpDialog, "signUpDialog");
  b.object(accountChooser, "accountChooser");
  b.component(accountDetails, "accountDetails");
  b.component(tournamentSize, "tournamentSize");
}

// Lists the work still under way, by name: raised flags nobody has lowered yet, running timers and
// unfinished saves. With closeLoad set and two saves waiting it returns "back end: closeLoad" and
// "back end: 2 saves"; an empty list means that none of these is pending. `available` counts only
// when it is "yes", and `state` whenever it holds text.
std::vector<std::string> NetworkScript::handOffsWaiting() const {
  std::vector<std::string> waiting;
  const std::pair<const char*, bool> flags[] = {{"initialiseServices", initialiseServices},
                                                {"servicesReady", servicesReady},
                                                {"available", available == "yes"},
                                                {"loggenIn", loggenIn},
                                                {"ready", ready},
                                                {"closeLoad", closeLoad},
                                                {"close", close},
                                                {"sign-in time-out", loginTimeOutDue_},
                                                {"proceedMigrate", proceedMigrate},
                                                {"migration time-out", migrateTimeOutDue_},
                                                {"leaderboardReady", leaderboardReady},
                                                {"myTournamentsReady", myTournamentsReady},
                                                {"invite check", !state.empty()}};
  for (const auto& [name, set] : flags) {
    if (set) {
      waiting.push_back(std::string("back end: ") + name);
    }
  }
  if (savesWaiting() > 0) {
    waiting.push_back("back end: " + std::to_string(savesWaiting()) + " saves");
  }
  return waiting;
}

NetworkScreen* NetworkScript::screen() {
  return scene().findBehaviour<NetworkScreen>();
}

void NetworkScript::scaleDialogs() {
  const float k = uiScale();
  // The pointers are used unchecked, so bind must have filled all three dialogs before start or a
  // resize gets here.
  for (GameObject* dialog : {signUpDialog, logInDialog, accountChooser}) {
    dialog->setLocalScale({k, k, 1});
  }
}

// The new size is not needed, since scaleDialogs asks uiScale for the current factor. Without this
// call the dialogs would keep the scale they got in start.
void NetworkScript::onResize(int, int) {
  scaleDialogs();
}

void NetworkScript::start() {
  scaleDialogs();
  coins = 0;
  money = 0;
  greenApples = 0;
  myCash = 0;
  auto& store = settings();
  // Minimums kept on the device give the game values to compare with before any upload of this run
  // has merged a list and refreshed them.
  minHighScore = store.getInt("minHighScore");
  minTodaysScore = store.getInt("minTodaysScore");
  minApples = store.getInt("minApples");
  minBid1 = store.getInt("minBid1");
  me = User();
  // A stored level of 1 raises levelUp; other values leave the flag as it is.
  if (store.getInt("level") == 1) {
    levelUp = true;
  }
  // The function is kept and reads the members when a dump is asked for, so it shows current
  // values. It holds a bare `this`, which is why onDestroy must remove it under the same name
  // before the object goes away.
  engine().state().add("NetworkScript", [this] {
    return nlohmann::json{{"coins", coins},
                          {"greenApples", greenApples},
                          {"money", money},
                          {"myCash", myCash},
                          {"meCash", me.cash},
                          {"rewardDay", rewardDay},
                          {"watched", watched},
                          {"cashIncrease", cashIncrease},
                          {"awardMessage", awardMessage},
                          {"award", award},
                          {"messageToast", messageToast},
                          {"blocked", blocked},
                          {"me",
                           {{"id", me.id},
                            {"name", me.name},
                            {"email", me.email},
                            {"refID", me.refID},
                            {"score", me.score},
                            {"games", me.games},
                            {"coins", me.coins}}},
                          {"curDay", curDay},
                          {"month", month},
                          {"yesterday", yesterday},
                          {"myCountry", myCountry},
                          {"isMailVerfied", isMailVerfied},
                          {"signedIn", signedIn},
                          {"manualSignIn", manualSignIn},
                          {"available", available},
                          {"connected", connected},
                          {"validAuth", validAuth},
                          {"isSecure", isSecure},
                          {"myGames", myGames},
                          {"myHighScore", myHighScore},
                          {"sysDay", sysDay},
                          {"b_strike", b_strike},
                          {"bonused", bonused},
                          {"levelUp", levelUp},
                          {"login_id", login_id},
                          {"pend", pend},
                          {"surveyPend", surveyPend},
                          {"cashout", cashout},
                          {"inviteID", inviteID},
                          {"isNew", isNew},
                          {"signed", signed_},
                          {"chekkk", chekkk},
                          {"savesWaiting", savesWaiting()},
                          {"approved", approved},
                          {"isMigrate", isMigrate}};
  });
}

void NetworkScript::onDestroy() {
  engine().state().remove("NetworkScript");
  // A negative id means that no listener was registered. Resetting it to -1 afterwards makes a
  // second pass harmless, and the service is checked because a run may have none.
  if (authListener_ >= 0 && engine().services().auth) {
    engine().services().auth->removeStateListener(authListener_);
  }
  authListener_ = -1;
  nameWatch_.reset();
  loginIdWatch_.reset();
}

// b_strike holds the day of the strike, not a count: a strike on the 14th stores 14. Both fields
// are set before updateApples so that it already sees the block.
void NetworkScript::botStrike() {
  b_strike = curDay;
  blocked = true;
  updateApples();
}

// The balance is raised before the entry is built, because the ledger text states the balance
// after the award: 10 plus an award of 2.5 is recorded with 12.5. `text` is joined directly to
// "cash tokens" in both messages, so it must bring its own leading space. me.cash is kept equal to
// myCash. The notice is only prepared here; `award` tells checkMessage to show it.
void NetworkScript::giveCash(float amount, const std::string& text) {
  myCash += amount;
  me.cash = myCash;
  const std::string key = backend::transactionKey(wallClock().seconds(), backend::transactionId());
  finalizeUpdateData(key, backend::transactionText(amount, text, myCash));
  cashIncrease = amount;
  awardMessage = "Awarded Cash Tokens" + text + " !";
  award = true;
}

// Changes only the values in memory: unlike giveCash it writes no ledger entry, requests no save
// and prepares no notice. An amount of 3 takes myCash from 10 to 13, while `money` goes up by one
// whatever the amount.
void NetworkScript::giveMoney(float amount) {
  myCash += amount;
  me.cash = myCash;
  money += 1;
}

// Each pending message is used up by one pass, even when there is no screen to show it, so an old
// notice does not appear on a screen opened later. Both slots hold a single message: a text set
// before the next pass replaces the one waiting.
void NetworkScript::checkMessage() {
  auto* screen = scene().findBehaviour<NetworkScreen>();
  if (!messageToast.empty()) {
    if (screen) {
      screen->showNotice(messageToast);
    }
    messageToast.clear();
  }
  if (award) {
    if (screen) {
      screen->showCashAward(awardMessage);
    }
    award = false;
  }
}

namespace backend {
void registerBehaviours(BehaviourRegistry& registry) {
  registry.add<NetworkScript>("NetworkScript");
  registry.add<SignUpScript>("SignUpScript");
}
} // namespace backend

} // namespace zv
