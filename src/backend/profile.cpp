// The player record: its load once sign-in gave a uid, the completion of the sign-in on the
// screen controller's tick (day rules, load check, daily reward, pending credits), and every
// save, which goes through "uploadData" one at a time, in the order the game built them.

#include "backend/install_id.h"
#include "backend/ledger.h"
#include "backend/network_script.h"
#include "backend/record_values.h"

#include "platform/engine/decimal.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/services/functions.h"
#include "platform/services/game_services.h"
#include "platform/settings/settings.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>

namespace zv {
namespace {

using backend::member;
using backend::numberOf;
using backend::textOf;
using backend::trim;
using services::Json;

// Also the line startNewRecord draws between a new player and a migrated one: a balance below this
// means nothing was carried over.
constexpr float kStartingCash = 5;
// 0 and 5 say nothing is pending; above this a pending value is an amount to pay in.
constexpr float kPendingFloor = 10;
// A loaded 0 becomes this value in memory. It lies below kPendingFloor, so checkPend and
// checkSurveyPend never pay it in.
constexpr float kNothingPending = 5;
// A save the server did not answer is sent again after this long, doubling up to the most.
constexpr double kRetrySeconds = 5;
constexpr double kMostRetrySeconds = 60;
constexpr const char* kLoadFailure =
    "ERROR!!!\n\nData Did not load correctly\nRestart the App!\n\nContact Us if problem persists";

// Login ids tell this device's sign-in from another's: never drawn from the game's seeded
// random, which two devices started with one seed share.
int loginNumber() {
  static std::random_device device;
  // Both ends are included, so the number has five digits.
  return std::uniform_int_distribution<int>(10001, 99998)(device);
}

// Balances are 32-bit floats; the record keeps them as the decimals the player sees.
double money2(float v) {
  // Widened to double before rounding, otherwise float noise would reach the record: 0.1f is about
  // 0.1000000015 as a double and leaves here as 0.1.
  return std::round(double(v) * 100) / 100;
}

// A refusal (4xx) will be refused again; no answer, a busy server or a flood limit may pass
// later.
bool worthRetrying(const std::string& error) {
  // rfind with position 0 is a prefix test. "HTTP 403" gives false; "HTTP 429", "HTTP 503" and a
  // text without any HTTP code give true.
  return error.rfind("HTTP 4", 0) != 0 || error.rfind("HTTP 429", 0) == 0;
}

} // namespace

// Takes back what one account's load and login completion set. With chekkk and surveyChecked
// cleared, the load check and the survey credit run again for the next account, and with
// recordLoaded_ cleared nothing is saved until its record has been read.
void NetworkScript::resetSignInState() {
  chekkk = false;
  isNew = false;
  surveyChecked = false;
  loggenIn = false;
  ready = false;
  recordLoaded_ = false;
  recordBroken_ = false;
  directCredits = 0;
  if (!saves_.empty()) {
    logInfo("dropped " + std::to_string(saves_.size()) + " saves of the account before");
    saves_.clear();
  }
}

// Reads the record rather than writing it: copies the identity into `me`, then hands the answer to
// readRecord. Offline or without a database it returns with no flag set, so finalizeLogin has
// nothing to complete.
void NetworkScript::uploadProfile() {
  if (!connected) {
    logInfo("User Offline Cant upload Profile");
    return;
  }
  me.id = backend::Identity::userID;
  me.email = backend::Identity::email;
  me.photoUrl = backend::Identity::photoUrl;
  me.name = backend::lower(backend::Identity::userName);
  // The best score known so far is the starting point; readRecord only raises it. With 40 here a
  // record of 55 gives 55, and with 70 it stays 70.
  me.score = myHighScore;
  // Kept by value for the callback, so readRecord can compare it with the account signed in when
  // the answer arrives.
  const std::string uid = me.id;
  if (!reference.valid()) {
    logError("No User Data: no database");
    return;
  }
  reference.child("users/" + uid)
      .getValue([this, g = guard(), uid](const services::Result<services::Snapshot>& r) {
        if (!g.expired()) {
          readRecord(uid, r);
        }
      });
}

// Turns the answer into the class-wide mirror. A missing record goes to noRecord, one without a
// readable "cash" is treated as a new player's, and one with a bad "score" or "games" ends in
// loadFailed. Otherwise finish sets the flags that finalizeLogin acts on.
void NetworkScript::readRecord(const std::string& uid,
                               const services::Result<services::Snapshot>& r) {
  if (uid != backend::Identity::userID) {
    return; // another account signed in while this one loaded
  }
  // recordLoaded_ stays false here, so finalizeUpdateData will not write over a record that could
  // not be read.
  if (r.failed()) {
    logInfo("No User Data");
    logError("record load: " + r.error);
    return;
  }
  if (!r.done()) {
    return;
  }
  const Json& record = r.value.value;
  // Called only once the mirror is filled: recordLoaded_ opens the way for saves, while loggenIn
  // and ready each release one half of finalizeLogin.
  auto finish = [this] {
    recordLoaded_ = true;
    ready = true;
    loggenIn = true;
  };
  if (record.is_null()) {
    noRecord(uid);
    return;
  }
  logInfo("User Data found");
  bonused = true;
  const auto cash = numberOf<float>(member(record, "cash"));
  if (!cash) {
    logInfo("User data is null, creating new Data");
    isNew = true;
    bonused = false;
    me.cash = myCash = kStartingCash;
    finish();
    return;
  }
  myCash = me.cash = *cash;
  // Each key in the record's order; a missing one logs its line and its step is skipped.
  auto read = [&](const char* key, const char* missing, auto convert, auto apply) {
    // Tests whether a value is present, not whether it is nonzero: a stored 0 is still applied.
    if (auto v = convert(member(record, key))) {
      apply(*v);
    } else {
      logInfo(missing);
    }
  };
  const auto whole = numberOf<int>;
  const auto decimal = numberOf<float>;
  read("isSecure", "Account Yet to be Secured", textOf, [](const std::string& v) {
    if (v == "true") {
      isSecure = "true";
    }
  });
  read("apples", "No apples located", whole, [](int v) { me.coins = coins = v; });
  read("money", "No Todays Cash located", whole, [](int v) { money = v; });
  read("greenXApples", "No green apples located", whole, [](int v) { greenApples = v; });
  read("today", "No previous day located", whole, [](int v) { sysDay = v; });
  // Has to follow the reads of "greenXApples", "money" and "today", since it clears counters that
  // belong to the day of the last save. sysDay keeps the old day, which finalizeLogin and
  // checkError compare with curDay later.
  if (curDay != sysDay) {
    logInfo("New Date");
    greenApples = 0;
    money = 0;
  }
  read("rewardDayXY", "No reward day located", whole, [](int v) { rewardDay = v; });
  read("watched", "No watchzz", whole, [](int v) { watched = v; });
  if (auto code = textOf(member(record, "refID"))) {
    backend::Identity::refID = me.refID = *code;
  } else {
    logInfo("No Ref ID found!");
    if (myCash < 200) {
      bonused = false;
    }
  }
  read("referredBy", "No Referral Set", textOf, [this](const std::string& v) { inviteID = v; });
  read("name", "No userName located", textOf, [](const std::string& v) {
    std::string& name = backend::Identity::userName;
    // A blank name is replaced by the first five characters of the e-mail. If the e-mail is
    // shorter than six characters the name stays blank, and checkError then reports a failed load.
    if (trim(v).empty() && trim(backend::Identity::email).size() >= 6) {
      name = backend::Identity::email.substr(0, 5);
      logInfo("Setting userName to " + name);
    } else {
      name = backend::lower(v);
    }
    me.name = name;
  });
  read("pendingCash", "No pends located", decimal,
       [this](float v) { pend = v == 0 ? kNothingPending : v; });
  read("pendSurvey", "No surveyPend located", decimal,
       [this](float v) { surveyPend = v == 0 ? kNothingPending : v; });
  // The value is the day of the strike. With curDay 12 and yesterday 11, a strike of 11 or 12
  // blocks; one of 10 does not, and finalizeLogin resets it to 0 unless something else has blocked
  // the player.
  read("b_strike", "No Strike", whole, [](int v) {
    b_strike = v;
    if (v == curDay || v == yesterday) {
      blocked = true;
    }
  });
  read("coins", "No Appv located", textOf, [](const std::string& v) { approved = v; });
  read("cashx_out", "No withdraw history", decimal, [this](float v) { cashout = v; });
  directCredits = numberOf<float>(member(record, "directCredits")).value_or(0);
  const auto score = whole(member(record, "score"));
  const auto games = whole(member(record, "games"));
  // The fields above are already in the mirror by now, so loadFailed has to bar saving. finish is
  // not called, and the sign-in does not complete.
  if (!score || !games) {
    loadFailed(std::string("the record's \"") + (score ? "games" : "score") +
               "\" is missing or not a whole number");
    return;
  }
  NetworkScreen* s = screen();
  // Taking the unsaved games empties their counter, so it happens only after the checks above have
  // passed. A record of 40 games and 3 unsaved ones give 43.
  myGames = *games + (s ? s->takeUnsavedGames() : 0);
  me.games = myGames;
  if (*score > me.score) {
    me.score = *score;
  }
  myHighScore = me.score;
  finish();
}

// Sets the same three flags as a successful load. A migrated balance of 5 or more is kept and
// isNew is left alone, so that player does not get the new player's path.
void NetworkScript::startNewRecord() {
  if (myCash < kStartingCash) {
    isNew = true;
    me.cash = myCash = kStartingCash;
    logInfo("New User Data");
  } else {
    logInfo("Migrated User Data");
  }
  recordLoaded_ = true;
  ready = true;
  loggenIn = true;
}

// Setting chekkk keeps checkError from reporting the same failure a second time; closeLoad leaves
// the closing of the loading panel to the tick.
void NetworkScript::loadFailed(const std::string& why) {
  logError("record load: " + why + "; nothing is saved over it in this run");
  recordBroken_ = true;
  chekkk = true;
  closeLoad = true;
  if (NetworkScreen* s = screen()) {
    s->showMessageDialog(kLoadFailure);
  }
  writeCrashEntry();
}

// The path holds the day and the uid, so another failure of the account on the same day overwrites
// the entry. The three fields are separate writes, and each logs its own failure.
void NetworkScript::writeCrashEntry() {
  const std::string& uid = backend::Identity::userID;
  if (uid.empty() || !reference.valid()) {
    return;
  }
  const std::time_t now = wallClock().seconds();
  const services::DatabaseReference entry =
      reference.child("crashes/" + backend::timeText(now, true, "%Y-%m-%d") + "/" + uid);
  const std::pair<const char*, std::string> fields[] = {
      {"id", uid},
      {"time", backend::timeText(now, true, "%Y/%m/%d %H:%M:%S")},
      {"status", "pending"}};
  for (const auto& [key, value] : fields) {
    entry.child(key).set(value, [](const services::Result<services::Empty>& r) {
      if (!r.done()) {
        logError("crash entry: " + r.error);
      }
    });
  }
}

// Safe to call on every tick: each half clears its flag before working, so it runs once per load.
// The first half goes first because checkError may raise rewardDay, and the save that checkPend
// leads to in the second half should carry the new value.
void NetworkScript::finalizeLogin() {
  NetworkScreen* s = screen();
  if (loggenIn) {
    loggenIn = false;
    closeSignUpDialog();
    if (!signed_ && s) {
      s->showNotice(backend::Identity::userName + " Signed In Successfully");
    }
    signed_ = true;
    auto& store = settings();
    if (s && s->consentAnswer() == "yes") {
      store.setString("consent", "yes");
    }
    closeLoadPanels();
    if (s) {
      s->signInCompleted();
    }
    // 1001 games with a best score of 99 block the player; 1000 games, or a best of 100, do not.
    if (myGames > 1000 && myHighScore <= 99) {
      blocked = true;
    }
    // Comes after both tests that can block, so a strike still in force is kept for the next save.
    if (!blocked) {
      b_strike = 0;
    }
    if (s) {
      using Day = NetworkScreen::SignInDay;
      // isNew is tested first: for a new player sysDay was not read from a record, so comparing it
      // would mean nothing.
      s->applyDayRules(isNew ? Day::NewPlayer : curDay == sysDay ? Day::SameDay : Day::NewDay);
    }
    if (!isNew && curDay != sysDay) {
      minApples = minTodaysScore = minBid1 = 0;
      for (const char* key : {"minTodaysScore", "minApples", "minBid1"}) {
        store.setInt(key, 0);
      }
    }
    if (s) {
      s->showBest();
    }
    checkError();
  }
  if (ready) {
    ready = false;
    // Drawn before the calls below, because every save carries login_id and the listener is about
    // to watch it.
    login_id = "log_" + std::to_string(loginNumber());
    if (s) {
      s->selectLeaderboard(green == "true", curDay == sysDay || isNew);
    }
    if (trim(me.refID).empty()) {
      generateRefID();
    } else {
      checkPend();
    }
    addLoginIDListener();
    addTopic();
    getTournaments();
  }
}

// chekkk limits this to one pass per account. Besides finalizeLogin, finalizeUpdateData calls it
// when it turns a save down.
void NetworkScript::checkError() {
  // Only a loaded record can be checked: a guest has none, and a sign-in still loading would
  // look like a broken load.
  if (backend::Identity::userID.empty() || !recordLoaded_ || chekkk) {
    return;
  }
  chekkk = true;
  NetworkScreen* s = screen();
  if (isNew) {
    rewardDay = 1;
    if (s) {
      s->giveDailyReward();
    }
    return;
  }
  // An existing player with no balance or a blank name is taken for a load that went wrong, not
  // for a real state; finalizeUpdateData likewise refuses to save a zero balance.
  if (myCash == 0 || trim(backend::Identity::userName).empty()) {
    if (s) {
      s->showMessageDialog(kLoadFailure);
    }
    writeCrashEntry();
    return;
  }
  if (curDay != sysDay) {
    rewardDay += 1;
    if (s) {
      s->giveDailyReward();
    }
  }
}

// Pays at most one credit per call: when the competition's is due, the survey's is not looked at
// in this call.
void NetworkScript::checkPend() {
  if (pend > kPendingFloor) {
    const float amount = pend;
    // Cleared before giveCash, so a save built from there on no longer holds the amount and it
    // cannot be paid in again.
    pend = 0;
    giveCash(amount, " for winning competition");
    return;
  }
  checkSurveyPend();
}

void NetworkScript::checkSurveyPend() {
  if (surveyChecked) {
    return;
  }
  surveyChecked = true;
  if (surveyPend > kPendingFloor) {
    const float amount = surveyPend;
    surveyPend = 0;
    giveCash(amount, " for completing Survey");
    return;
  }
  // With nothing to pay in, the sign-in still saves once, which stores the new login_id, the day
  // and the reward day.
  finalizeUpdateData("", "");
}

void NetworkScript::updateDatabase() {
  if (backend::Identity::userID.empty()) {
    return;
  }
  NetworkScreen* s = screen();
  myGames += s ? s->takeUnsavedGames() : 0;
  me.games = myGames;
  if (myGames > 4 && !levelUp) {
    levelUpEvent();
  }
  // Afterwards both scores hold the higher of the two: device 30 and mirror 50 give 50, device 60
  // and mirror 50 give 60.
  me.score = s ? s->deviceBestScore() : me.score;
  if (me.score < myHighScore) {
    me.score = myHighScore;
  } else {
    myHighScore = me.score;
  }
  finalizeUpdateData("", "");
}

void NetworkScript::finalizeUpdateData(const std::string& childDate, const std::string& info) {
  std::string key = childDate;
  std::string text = info;
  // One empty text is enough to replace both. The key holds only the day, so all such saves of one
  // day name the same entry.
  if (key.empty() || text.empty()) {
    key = backend::timeText(wallClock().seconds(), false, "%Y-%m-%d") + " (Token)";
    text = std::to_string(money) + " Cash Tokens collected. Bal: " + decimalText(myCash);
  }
  if (isMigrate) {
    // Cleared at once so that only one save carries the migrated entry, which replaces whatever
    // the caller passed in.
    isMigrate = false;
    text = transactJsonString;
    key = tournJsonString;
    sendMigratedInvites();
  }
  // The gate for every save built here: a guest, a zero balance, or a record not loaded or found
  // broken must not overwrite stored data.
  if (!backend::Identity::userID.empty() && myCash > 0 && recordLoaded_ && !recordBroken_) {
    updateDataFunction(key, text);
  } else {
    checkError();
  }
}

// Copies the mirror as it stands now. Changes made while the save waits or is retried go into a
// later save, not this one.
void NetworkScript::updateDataFunction(const std::string& childDate, const std::string& info) {
  Json data = Json::object();
  data["name"] = backend::Identity::userName;
  data["apples"] = coins;
  data["greenApples"] = greenApples;
  data["cash"] = money2(myCash);
  data["money"] = money;
  data["refID"] = me.refID;
  data["referredBy"] = inviteID;
  data["score"] = me.score;
  data["games"] = me.games;
  data["today"] = curDay;
  data["rewardDayXY"] = rewardDay;
  data["country"] = myCountry;
  data["b_strike"] = b_strike;
  data["watched"] = watched;
  data["security"] = engine().services().security;
  data["pendingCash"] = money2(pend);
  data["pendSurvey"] = money2(surveyPend);
  data["cashx_out"] = money2(cashout);
  data["login_id"] = login_id;
  data["isSecure"] = isSecure;
  data["childDate"] = childDate;
  data["date"] = backend::timeText(wallClock().seconds(), false, "%Y/%m/%d %H:%M:%S");
  data["info"] = info;
  data["info2"] = accountDet;
  // The server applies this device's saves in the order built and drops a late older one.
  data["device"] = backend::installId();
  // Numbered when built, not when sent, so the numbers follow the queue's order and a retry
  // repeats its own.
  data["seq"] = backend::nextSaveSeq();
  data["directCredits"] = money2(directCredits);
  // Done after `data` is filled: the save following a payout sends 0, and later ones send 5.
  if (pend == 0) {
    pend = kNothingPending;
  }
  if (surveyPend == 0) {
    surveyPend = kNothingPending;
  }
  saves_.push_back({backend::Identity::userID, std::move(data)});
  sendNextSave();
}

// One save at a time: a later one never overtakes an earlier one on the way.
void NetworkScript::sendNextSave() {
  // Every finished call comes back here, so a save queued during a call needs no trigger of its
  // own.
  if (saving_ || saves_.empty()) {
    return;
  }
  services::Functions* functions = engine().services().functions;
  if (!functions) {
    logError("uploadData: no server functions in this run");
    saves_.clear();
    return;
  }
  // A save goes out only under the account it was built for; one from another account is dropped
  // and the next is tried.
  if (saves_.front().uid != backend::Identity::userID) {
    saves_.pop_front();
    sendNextSave();
    return;
  }
  saving_ = true;
  functions->call("uploadData", saves_.front().data,
                  [this, g = guard()](const services::Result<Json>& r) {
                    if (g.expired()) {
                      return;
                    }
                    saving_ = false;
                    if (r.done()) {
                      logInfo("uploadData: " + r.value.dump());
                    } else {
                      logError("uploadData failed: " + r.error);
                    }
                    // The same save again carries the same number: the server applies it once.
                    if (r.failed() && worthRetrying(r.error) && !saves_.empty()) {
                      // Waits 5, 10, 20 and 40 seconds, then 60 each time, as 5 * 2^4 = 80 is over
                      // the limit. The save stays at the front of the queue meanwhile.
                      const double wait =
                          std::min(kMostRetrySeconds, kRetrySeconds * std::pow(2, saveRetries_));
                      ++saveRetries_;
                      // Stays set through the wait, otherwise the next updateDataFunction would
                      // send at once and defeat the delay.
                      saving_ = true;
                      invoke(wait, [this] {
                        saving_ = false;
                        sendNextSave();
                      });
                      return;
                    }
                    // Reached by an answered save and by one refused for good. Both leave the
                    // queue, so a refusal does not hold up the saves behind it, and the next
                    // failure waits 5 seconds again.
                    saveRetries_ = 0;
                    if (!saves_.empty()) {
                      saves_.pop_front();
                    }
                    sendNextSave();
                  });
}

// Appends one JSON line to analytics.jsonl, or logs it when there is no data directory. The
// event's "level" is the number of games played, while the setting "level" is just 1. A failed
// write is logged and still counts as done.
void NetworkScript::levelUpEvent() {
  const auto& dir = engine().options().dataDir;
  const Json event = {
      {"event", "level_up"},
      {"character", "player"},
      {"level", myGames},
      {"time", backend::timeText(wallClock().seconds(), true, "%Y-%m-%dT%H:%M:%SZ")}};
  if (dir.empty()) {
    logInfo("analytics: " + event.dump());
  } else if (std::ofstream out(dir / "analytics.jsonl", std::ios::app); out) {
    out << event.dump() << '\n';
  } else {
    logError("analytics: cannot write " + (dir / "analytics.jsonl").string());
  }
  settings().setInt("level", 1);
  levelUp = true;
}

} // namespace zv
