// The plausibility model of a save: what play, awards and credits can raise, and by how much.
#include "server/save_check.h"

#include "server/credits.h"
#include "server/invites.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>

namespace zv::server::savecheck {

using nlohmann::json;

std::optional<double> numberOf(const json& v) {
  if (v.is_number()) {
    return v.get<double>();
  }
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    double d = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (ec == std::errc() && end == s.data() + s.size() && std::isfinite(d)) {
      return d;
    }
  }
  return std::nullopt;
}

namespace {

// Balances are 32-bit floats on the client; this absorbs their rounding in decimal text.
constexpr double kEps = 0.01;
constexpr double kStartingCash = 5;
// The leaderboards never take a game above this, so no single game scores more.
constexpr std::int64_t kScoreCeiling = 98999;
// The spawn step places at most one object every 0.25 s.
constexpr double kPickupsPerSecond = 4;
// Every beaten boss and every game over saves: between two saves lie at most ten stages and a
// boss stage of one game, none with more than five pick-ups. A save may carry a few games whose
// saves did not get through; games played offline place no pick-ups.
constexpr std::int64_t kPickupsBetweenSaves = 60;
constexpr std::int64_t kGamesWithPickups = 6;
// A save is built a moment before it arrives.
constexpr std::int64_t kSlackSeconds = 30;
// A first save may carry play from before the account existed.
constexpr std::int64_t kFirstSaveSeconds = 600;
// A game takes more than two seconds from the restart button to the clash; a few more games
// than that allow for saves that did not get through.
constexpr std::int64_t kSecondsPerGame = 2;
constexpr std::int64_t kGamesSlack = 3;
// Coins from awards in one server day: daily reward 500, 20 spins of at most 100, 50 coin
// videos of 25, the rate and share bonuses of 300 each (4350), rounded up.
constexpr std::int64_t kCoinAwardsPerDay = 5000;
// Green apples: the daily bonus 200, 20 spins of 5, 50 green videos of 5 (550), rounded up.
constexpr std::int64_t kGreenAwardsPerDay = 600;
// Making the first referral code sets the coins to 500.
constexpr std::int64_t kCodeCoins = 500;
// Twenty spins per day, counted again when a run spans midnight.
constexpr std::int64_t kWheelCreditsPerDay = 40;
constexpr double kWheelPrizes[] = {50, 100, 200};
constexpr double kRegistrationBonus = 300;
using credits::kPendingFloor;
// After more than this many paid invites the reward per invite may rise to 200.
constexpr std::int64_t kInvitesForHighReward = 50;
constexpr double kHighInviteReward = 200;
// The devices whose last save number a ledger keeps.
constexpr std::size_t kDevicesKept = 16;

bool near(double a, double b) {
  return std::fabs(a - b) < kEps;
}

std::string show(double v) {
  return json(v).dump();
}

[[noreturn]] void refuse(int status, const std::string& field, const std::string& message) {
  throw Refused(status, field, message);
}

double decimal(const json& ledger, const char* key) {
  return numberOf(ledger.value(key, json())).value_or(0);
}

std::int64_t whole(const json& ledger, const char* key) {
  return static_cast<std::int64_t>(decimal(ledger, key));
}

std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  return first == std::string::npos ? "" : s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::string utcDay(std::int64_t seconds) {
  return utcText(seconds).substr(0, 10);
}

const char* const kKept[] = {"cash",  "apples", "greenXApples", "money",
                             "score", "games",  "today",        "cashx_out"};

json recordKey(const Instance& main, const std::string& uid, const std::string& key) {
  return main.read({"users", uid, key}, {}).value;
}

// A player from before the ledger: its record is all the server knows, so it is taken as is.
json fromRecord(const Instance& main, const std::string& uid) {
  json l = json::object();
  const auto cash = numberOf(recordKey(main, uid, "cash"));
  for (const char* key : kKept) {
    l[key] = numberOf(recordKey(main, uid, key)).value_or(0);
  }
  l["cash"] = cash.value_or(kStartingCash);
  if (cash) {
    const auto rewardDay =
        static_cast<std::int64_t>(numberOf(recordKey(main, uid, "rewardDayXY")).value_or(0));
    const bool hasCode = recordKey(main, uid, "refID").is_string() &&
                         !trimmed(recordKey(main, uid, "refID").get<std::string>()).empty();
    l["daysSeen"] = rewardDay;
    l["dailyRewardDay"] = rewardDay;
    l["registered"] = hasCode;
    l["codeCoins"] = hasCode;
    const json invites = recordKey(main, uid, "invites");
    l["invitesPaid"] = invites.is_object() ? invites.size() : 0;
    const json tournaments = recordKey(main, uid, "tournaments");
    if (tournaments.is_object()) {
      for (const auto& [id, entry] : tournaments.items()) {
        if (entry.is_object() && entry.value("status", json()) == "won") {
          l["tournamentsPaid"][id] = true;
        }
      }
    }
  }
  return l;
}

class Model {
public:
  Model(const Instance& main, const std::string& uid, const Save& save, std::int64_t now)
      : main_(main), uid_(uid), save_(save), now_(now) {}

  Outcome run() {
    ledger_ = ledgerOf(main_, uid_);
    accepted_ = ledger_.contains("savedAt");
    if (stale()) {
      out_.stale = true;
      return out_;
    }
    const std::string day = utcDay(now_);
    if (ledger_.value("day", "") != day) {
      ledger_["day"] = day;
      ledger_["daysSeen"] = whole(ledger_, "daysSeen") + 1;
      ledger_["coinAwards"] = 0;
      ledger_["greenAwards"] = 0;
      ledger_["wheelCredits"] = 0;
    }
    elapsed_ = ledger_.contains("savedAt")
                   ? std::max<std::int64_t>(0, now_ - whole(ledger_, "savedAt"))
                   : kFirstSaveSeconds;
    checkGames();
    checkScore();
    checkPickups();
    checkCoins();
    checkGreen();
    checkPending(save_.pendingCash, "pendingCash", out_.pendingCash);
    checkPending(save_.pendSurvey, "pendSurvey", out_.pendSurvey);
    credit();
    checkCash();
    checkCashout();
    payRemainder();
    noteDevice();
    ledger_["savedAt"] = now_;
    out_.ledger = ledger_;
    return out_;
  }

private:
  json read(const tree::Path& path) const { return main_.read(path, {}).value; }
  json recordAt(const std::string& key) const { return recordKey(main_, uid_, key); }

  // Saves of one device arrive in the order they were made unless one was retried or held up:
  // one numbered at or below the last taken is one already seen or older than it.
  bool stale() const {
    const auto devices = ledger_.find("devices");
    if (!save_.device || devices == ledger_.end() || !devices->is_object()) {
      return false;
    }
    const auto last = devices->find(*save_.device);
    return last != devices->end() && *save_.seq <= whole(*last, "seq");
  }

  // The oldest-used device makes way once more than kDevicesKept have saved.
  void noteDevice() {
    if (!save_.device) {
      return;
    }
    json& devices = ledger_["devices"];
    if (!devices.is_object()) {
      devices = json::object();
    }
    devices[*save_.device] = {{"seq", *save_.seq}, {"at", now_}};
    while (devices.size() > kDevicesKept) {
      auto oldest = devices.end();
      for (auto it = devices.begin(); it != devices.end(); ++it) {
        if (it.key() != *save_.device &&
            (oldest == devices.end() || whole(*it, "at") < whole(*oldest, "at"))) {
          oldest = it;
        }
      }
      devices.erase(oldest);
    }
  }

  void checkGames() {
    const std::int64_t before = whole(ledger_, "games");
    const std::int64_t games = save_.games.value_or(before);
    played_ = std::max<std::int64_t>(0, games - before);
    const std::int64_t most = kGamesSlack + elapsed_ / kSecondsPerGame;
    if (played_ > most) {
      refuse(403, "games",
             "\"games\" rose by " + std::to_string(played_) + " in " + std::to_string(elapsed_) +
                 " s since the last save; at most " + std::to_string(most) + " games fit");
    }
    ledger_["games"] = std::max(before, games);
    if (save_.games) {
      out_.games = std::max(before, games);
    }
  }

  void checkScore() {
    const std::int64_t before = whole(ledger_, "score");
    const std::int64_t score = save_.score.value_or(before);
    if (score > kScoreCeiling) {
      refuse(403, "score",
             "\"score\" " + std::to_string(score) + " is above " + std::to_string(kScoreCeiling) +
                 ", the most one game can score");
    }
    if (score > before && played_ == 0) {
      refuse(403, "score",
             "\"score\" rose from " + std::to_string(before) + " to " + std::to_string(score) +
                 " with no game played since the last save");
    }
    ledger_["score"] = std::max(before, score);
    if (save_.score) {
      out_.score = std::max(before, score);
    }
  }

  // Cash tokens picked up since the last save; "money" counts them per day and starts again at 0
  // when the client's day changes.
  void checkPickups() {
    const std::int64_t todayBefore = whole(ledger_, "today");
    const std::int64_t today = save_.today.value_or(todayBefore);
    newDay_ = today != todayBefore;
    ledger_["today"] = today;
    const std::int64_t before = whole(ledger_, "money");
    if (save_.money) {
      tokens_ = newDay_ ? *save_.money : std::max<std::int64_t>(0, *save_.money - before);
      ledger_["money"] = *save_.money;
    }
    const std::int64_t stretches = std::min(played_ + 1, kGamesWithPickups);
    pickups_ = std::min(kPickupsPerSecond * static_cast<double>(elapsed_ + kSlackSeconds),
                        static_cast<double>(stretches * kPickupsBetweenSaves));
    if (static_cast<double>(tokens_) > pickups_) {
      refuse(403, "money",
             "\"money\" counts " + std::to_string(tokens_) +
                 " cash tokens picked up since the last save; play since then places at most " +
                 show(pickups_) + " pick-ups");
    }
    pickups_ -= static_cast<double>(tokens_);
  }

  // The part of a rise that play cannot explain is drawn from the day's award allowance.
  // `oneOff` is what one-off grants explain, `oneOffText` says which.
  void drawAward(const char* field, const char* counter, std::int64_t perDay, std::int64_t rise,
                 std::int64_t oneOff, const std::string& oneOffText) {
    const auto play = static_cast<std::int64_t>(std::min(static_cast<double>(rise), pickups_));
    pickups_ -= static_cast<double>(play);
    const std::int64_t award = rise - play - std::min(rise - play, oneOff);
    const std::int64_t left = perDay - whole(ledger_, counter);
    if (award > left) {
      refuse(403, field,
             "\"" + std::string(field) + "\" rose by " + std::to_string(rise) +
                 "; play since the last save explains " + std::to_string(play) +
                 (oneOffText.empty() ? "" : " and " + oneOffText) + ", and today's awards have " +
                 std::to_string(std::max<std::int64_t>(0, left)) + " left");
    }
    ledger_[counter] = whole(ledger_, counter) + std::max<std::int64_t>(0, award);
  }

  void checkCoins() {
    const std::int64_t before = whole(ledger_, "apples");
    if (!save_.apples) {
      return;
    }
    const std::int64_t rise = *save_.apples - before;
    const json code = recordAt("refID");
    const bool makingCode = save_.refID && !trimmed(*save_.refID).empty() &&
                            !(code.is_string() && !trimmed(code.get<std::string>()).empty()) &&
                            !ledger_.value("codeCoins", false);
    if (makingCode) {
      ledger_["codeCoins"] = true;
    }
    const std::int64_t refund = feeGivenBack(before);
    ledger_["apples"] = *save_.apples;
    // A fee's save may land just before its join: the join then looks one save back.
    ledger_["applesBefore"] = before;
    if (rise > 0) {
      std::string oneOffs =
          makingCode ? "the first referral code " + std::to_string(kCodeCoins) : "";
      if (refund > 0) {
        oneOffs +=
            (oneOffs.empty() ? "" : " and ") + ("the fee given back " + std::to_string(refund));
      }
      drawAward("apples", "coinAwards", kCoinAwardsPerDay, rise,
                (makingCode ? kCodeCoins : 0) + refund, oneOffs);
    }
  }

  // The apples a new "<fee> Apples given back: Tournament '<name>' could not start" entry brings
  // back: once per "top" tournament the player joined for that fee, and no more than the ledger's
  // apples fell from what they were at the join (a fee never saved as taken is still there).
  std::int64_t feeGivenBack(std::int64_t before) {
    static const std::string kBack = " Apples given back: Tournament '";
    static const std::string kEnd = "' could not start";
    const std::string& info = save_.info;
    const auto backAt = info.find(kBack);
    if (!newEntry() || backAt == std::string::npos ||
        info.size() < backAt + kBack.size() + kEnd.size() ||
        info.compare(info.size() - kEnd.size(), kEnd.size(), kEnd) != 0) {
      return 0;
    }
    const auto fee = numberOf(info.substr(0, backAt));
    const json name(
        info.substr(backAt + kBack.size(), info.size() - backAt - kBack.size() - kEnd.size()));
    const auto fees = ledger_.find("topFees");
    if (!fee || fees == ledger_.end() || !fees->is_object()) {
      return 0;
    }
    const json all = read({"tournaments"});
    auto named = [&](const std::string& id) {
      return all.is_object() && std::any_of(all.begin(), all.end(), [&](const json& t) {
               return t.is_object() && t.value("id", json()) == json(id) &&
                      t.value("name", json()) == name;
             });
    };
    for (auto& [id, taken] : fees->items()) {
      if (!taken.is_object() || taken.value("back", false) || !near(decimal(taken, "fee"), *fee) ||
          !named(id)) {
        continue;
      }
      taken["back"] = true;
      return std::clamp<std::int64_t>(whole(taken, "apples") - before, 0, whole(taken, "fee"));
    }
    return 0;
  }

  bool newEntry() const {
    return !save_.childDate.empty() &&
           read({"users", uid_, "transactions", save_.childDate}).is_null();
  }

  void checkGreen() {
    if (!save_.greenApples) {
      return;
    }
    const std::int64_t before = newDay_ ? 0 : whole(ledger_, "greenXApples");
    const std::int64_t rise = *save_.greenApples - before;
    ledger_["greenXApples"] = *save_.greenApples;
    if (rise > 0) {
      drawAward("greenApples", "greenAwards", kGreenAwardsPerDay, rise, 0, "");
    }
  }

  // Prize and survey credits are raised only by the server. The client sends back what it read,
  // 0 right after paying one in, or 5 for nothing pending; a credit waiting to be paid stays
  // until a save pays it in. A value of 10 or less the client never pays in, so sending one
  // claims nothing: the game may still hold a small credit the server has since paid itself.
  void checkPending(const std::optional<double>& sent, const char* field,
                    std::optional<double>& store) {
    const double stored = numberOf(recordAt(field)).value_or(0);
    const bool mark = sent && (near(*sent, 0) || near(*sent, kStartingCash));
    const bool same = sent && near(*sent, stored);
    if (sent && !mark && !same && *sent > kPendingFloor) {
      refuse(403, field,
             "\"" + std::string(field) + "\" is raised only by the server: " + show(*sent) +
                 " is neither the stored " + show(stored) + ", 0, 5 nor 10 or less");
    }
    if (stored > kPendingFloor || (sent && !mark && !same)) {
      store = stored;
    } else if (sent) {
      store = *sent;
    }
  }

  // Pays in a waiting prize or survey credit.
  bool claimPending(const char* field, std::optional<double>& store, double amount) {
    const double stored = numberOf(recordAt(field)).value_or(0);
    if (stored <= kPendingFloor || amount > stored + kEps) {
      note_ = "\"" + std::string(field) + "\" holds " + show(stored) + " to pay in";
      return false;
    }
    store = std::max(0.0, stored - amount);
    // The client never pays in what is left when it is this small, so the server does.
    if (*store > kEps && *store <= kPendingFloor) {
      remainder_ = *store;
      store = 0;
    }
    return true;
  }

  // The credit a new transaction entry of this save carries, when its kind and amount are ones
  // the game pays and it is still due.
  void credit() {
    if (!newEntry()) {
      return;
    }
    static const std::string kTokens = " cash tokens";
    static const std::string kBalance = ". Bal: ";
    const std::string& info = save_.info;
    const auto tokensAt = info.find(kTokens);
    const auto balanceAt = info.rfind(kBalance);
    if (tokensAt == std::string::npos || balanceAt == std::string::npos ||
        balanceAt < tokensAt + kTokens.size()) {
      return;
    }
    const auto amount = numberOf(info.substr(0, tokensAt));
    if (!amount || *amount <= 0) {
      return;
    }
    const std::string reason =
        info.substr(tokensAt + kTokens.size(), balanceAt - tokensAt - kTokens.size());
    if (due(reason, *amount)) {
      credit_ = *amount;
    }
  }

  bool due(const std::string& reason, double amount) {
    if (reason == " for  registeration bonus" || reason == " for registeration bonus") {
      if (ledger_.value("registered", false) || !near(amount, kRegistrationBonus)) {
        note_ = "the registration bonus is 300 and is paid once";
        return false;
      }
      ledger_["registered"] = true;
      return true;
    }
    if (reason == " from Daily Reward") {
      return dailyReward(amount);
    }
    if (reason == " from Fortune Wheel!" || reason == " from Fortune Wheel!,") {
      const bool prize = std::any_of(std::begin(kWheelPrizes), std::end(kWheelPrizes),
                                     [&](double p) { return near(p, amount); });
      if (!prize || whole(ledger_, "wheelCredits") >= kWheelCreditsPerDay) {
        note_ = "the wheel pays 50, 100 or 200, at most " + std::to_string(kWheelCreditsPerDay) +
                " times a day";
        return false;
      }
      ledger_["wheelCredits"] = whole(ledger_, "wheelCredits") + 1;
      return true;
    }
    for (const auto kind : {credits::Kind::Prize, credits::Kind::Survey}) {
      if (reason == credits::reason(kind)) {
        remainderKind_ = kind;
        return claimPending(credits::pendingField(kind),
                            kind == credits::Kind::Prize ? out_.pendingCash : out_.pendSurvey,
                            amount);
      }
    }
    static const std::string kTournament = " for Tournament '";
    if (reason.rfind(kTournament, 0) == 0 && reason.size() > kTournament.size() &&
        reason.back() == '\'') {
      return tournamentPrize(
          reason.substr(kTournament.size(), reason.size() - kTournament.size() - 1), amount);
    }
    static const std::string kFor = " for ";
    static const std::string kReferrals = " referrals";
    if (reason.rfind(kFor, 0) == 0 && reason.size() > kFor.size() + kReferrals.size() &&
        reason.compare(reason.size() - kReferrals.size(), kReferrals.size(), kReferrals) == 0) {
      const auto count =
          numberOf(reason.substr(kFor.size(), reason.size() - kFor.size() - kReferrals.size()));
      return count && *count >= 1 && std::trunc(*count) == *count &&
             referrals(static_cast<std::int64_t>(*count), amount);
    }
    return false;
  }

  // Cash on reward days 2, 4, 6 and 8; each reward day pays once, and the reward day goes up by
  // at most one per server day on which the player saved.
  bool dailyReward(double amount) {
    const std::int64_t day = save_.rewardDay.value_or(0);
    const double kCash[] = {50, 100, 200, 400};
    const bool cashDay = day >= 2 && day <= 8 && day % 2 == 0;
    if (!cashDay || !near(amount, kCash[day / 2 - 1]) || day <= whole(ledger_, "dailyRewardDay") ||
        day > whole(ledger_, "daysSeen") + 1) {
      note_ =
          "reward day " + std::to_string(day) + " pays no daily cash of " + show(amount) + " now";
      return false;
    }
    ledger_["dailyRewardDay"] = day;
    return true;
  }

  // A won "target" or "time" tournament the player joined pays its prize once.
  bool tournamentPrize(const std::string& name, double amount) {
    const json all = read({"tournaments"});
    if (all.is_object()) {
      for (const auto& [id, t] : all.items()) {
        if (!t.is_object() || t.value("name", json()) != json(name) ||
            (t.value("type", json()) != "target" && t.value("type", json()) != "time") ||
            !near(numberOf(t.value("prize", json())).value_or(-1), amount) || paidFor(id) ||
            read({"users", uid_, "tournaments", id}).is_null()) {
          continue;
        }
        ledger_["tournamentsPaid"][id] = true;
        return true;
      }
    }
    note_ = "no joined, unpaid \"target\" or \"time\" tournament named '" + name + "' pays " +
            show(amount);
    return false;
  }

  bool paidFor(const std::string& tournament) const {
    const auto it = ledger_.find("tournamentsPaid");
    return it != ledger_.end() && it->is_object() && it->value(tournament, false);
  }

  // Invites marked as used that are still valid invites of this player, not yet paid for.
  bool referrals(std::int64_t count, double amount) {
    const json used = recordAt("invites");
    const invites::Reader reader = [this](const tree::Path& path) { return read(path); };
    std::int64_t valid = 0;
    if (used.is_object()) {
      for (const auto& invite : used.items()) {
        if (invites::isValid(reader, uid_, invite.key())) {
          ++valid;
        }
      }
    }
    const std::int64_t paid = whole(ledger_, "invitesPaid");
    const double configured = numberOf(read({"info", "invite_reward"})).value_or(0);
    const double perInvite =
        paid > kInvitesForHighReward ? std::max(configured, kHighInviteReward) : configured;
    if (count > valid - paid || amount > perInvite * static_cast<double>(count) + kEps) {
      note_ = std::to_string(std::max<std::int64_t>(0, valid - paid)) +
              " valid invites are unpaid, at " + show(perInvite) + " each";
      return false;
    }
    ledger_["invitesPaid"] = paid + count;
    return true;
  }

  // Cash moves only by picked-up tokens, credits and pay-outs. A pay-out request is filed when
  // the save takes its tokens; a cash-out that empties the balance saves 5 instead of 0. A new
  // request that takes none is refused, the save itself is not.
  // An online client does not see the cash the server paid in itself; its saves say how much
  // of it they knew of, and what they missed is added before the cash is checked.
  double unseenCredits() const {
    const double paid = decimal(ledger_, "directCredits");
    if (!save_.directCredits) {
      return 0;
    }
    if (*save_.directCredits > paid + kEps) {
      refuse(403, "directCredits",
             "\"directCredits\" " + show(*save_.directCredits) + " is more than the " + show(paid) +
                 " the server paid in itself");
    }
    return std::max(0.0, paid - *save_.directCredits);
  }

  void checkCash() {
    const double before = decimal(ledger_, "cash");
    const double unseen = unseenCredits();
    const double cash = save_.cash ? *save_.cash + unseen : before;
    double expected = before + static_cast<double>(tokens_) + credit_;
    std::string problem;
    if (!save_.info2.empty()) {
      auto request = payouts::parseRequest(save_.info2, &problem);
      if (request && request->uid != uid_) {
        problem = "the request names another player, " + request->uid;
      } else if (request && !save_.cash) {
        problem = "the save sends no cash, so it takes no tokens";
      } else if (request) {
        const auto tokens = static_cast<double>(request->tokens);
        // The client puts 5 for the 0 it saw; the credits it did not see are still there.
        const bool emptied = near(cash - unseen, kStartingCash) && near(expected - unseen, tokens);
        if (expected - cash >= tokens - kEps || emptied) {
          expected = emptied ? kStartingCash + unseen : expected - tokens;
          out_.payout = request;
        } else {
          const double taken = expected - cash;
          problem = (taken < kEps ? std::string("the save takes no tokens")
                                  : "the save takes only " + show(taken) + " tokens") +
                    " from the balance of " + show(expected) + "; the request is for " +
                    std::to_string(request->tokens);
        }
      }
    }
    if (cash > expected + kEps) {
      refuse(403, "cash",
             "\"cash\" rose from " + show(before) + " to " + show(cash) + "; the save explains " +
                 show(expected) + " (" + std::to_string(tokens_) + " tokens picked up, " +
                 show(credit_) + " credited" + (note_.empty() ? "" : "; " + note_) + ")");
    }
    // Only a save older than one already accepted can hold less; before the first there is none.
    if (cash < expected - kEps && !out_.payout && accepted_) {
      refuse(409, "cash",
             "\"cash\" " + show(cash) + " is below the " + show(expected) +
                 " the server counted and no pay-out request takes the difference; an older "
                 "save arriving after a newer one is not stored");
    }
    ledger_["cash"] = cash;
    if (save_.cash) {
      out_.cash = cash;
    }
    // Every later save of the run sends the last request again: only a new text is refused.
    if (!out_.payout && !save_.info2.empty() && !payouts::known(ledger_, save_.info2)) {
      out_.payoutRefused = problem;
    }
  }

  void payRemainder() {
    if (!remainder_) {
      return;
    }
    const double cash = decimal(ledger_, "cash") + *remainder_;
    const double paid = decimal(ledger_, "directCredits") + *remainder_;
    ledger_["cash"] = cash;
    ledger_["directCredits"] = paid;
    out_.cash = cash;
    out_.directCredits = paid;
    out_.entries.push_back(credits::directEntry(main_, uid_, ledger_, remainderKind_, *remainder_,
                                                cash, now_, save_.childDate));
  }

  void checkCashout() {
    const double before = decimal(ledger_, "cashx_out");
    const double total = save_.cashout.value_or(before);
    const double filed = out_.payout ? static_cast<double>(out_.payout->tokens) : 0;
    if (total > before + filed + kEps) {
      refuse(403, "cashx_out",
             "\"cashx_out\" rose by " + show(total - before) + " but this save files " +
                 (out_.payout ? "a pay-out of " + show(filed) : "no pay-out"));
    }
    ledger_["cashx_out"] = total;
  }

  const Instance& main_;
  const std::string& uid_;
  const Save& save_;
  std::int64_t now_;
  json ledger_;
  bool accepted_ = false; // a save of this player was accepted before
  Outcome out_;
  std::int64_t elapsed_ = 0;
  std::int64_t played_ = 0;
  bool newDay_ = false;
  std::int64_t tokens_ = 0;
  double pickups_ = 0; // pick-ups play can still explain in this save
  double credit_ = 0;
  std::string note_; // why an entry's credit was not accepted
  // What a pay-in left pending that the client will not pay in, and its kind.
  std::optional<double> remainder_;
  credits::Kind remainderKind_ = credits::Kind::Prize;
};

} // namespace

json ledgerOf(const Instance& main, const std::string& uid) {
  json ledger = main.read({"ledger", uid}, {}).value;
  return ledger.is_object() ? ledger : fromRecord(main, uid);
}

std::optional<json> withTopFee(const Instance& main, const std::string& uid, const std::string& id,
                               std::int64_t fee) {
  json ledger = ledgerOf(main, uid);
  const auto fees = ledger.find("topFees");
  if (fee <= 0 || (fees != ledger.end() && fees->is_object() && fees->contains(id))) {
    return std::nullopt;
  }
  const std::int64_t apples = std::max(whole(ledger, "apples"), whole(ledger, "applesBefore"));
  ledger["topFees"][id] = {{"fee", fee}, {"apples", apples}};
  return ledger;
}

Outcome check(const Instance& main, const std::string& uid, const Save& save, std::int64_t now) {
  return Model(main, uid, save, now).run();
}

bool kept(const std::string& recordKey) {
  return std::any_of(std::begin(kKept), std::end(kKept),
                     [&](const char* key) { return recordKey == key; });
}

std::string utcText(std::int64_t seconds) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

} // namespace zv::server::savecheck
