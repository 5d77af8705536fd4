/*
 * Carries out the calls a player makes to the server by name. callFunction picks the handler,
 * checks the outer shape of the data and holds the player's lock while the handler runs, so two
 * calls for one uid never interleave in this process. The handlers that write through commitSets
 * first read and check the payload, collect all their changes in one list of paths and values, and
 * hand that over once near the end; bad input leaves as an HttpError before that point. A save
 * also passes through savecheck, whose outcome replaces what the client sent wherever it holds a
 * value of its own.
 */
#include "server/functions.h"

#include "server/invites.h"
#include "server/migration.h"
#include "server/payouts.h"
#include "server/push.h"
#include "server/save_check.h"
#include "server/tournaments.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

namespace zv::server {

using nlohmann::json;

namespace {

// Balances and counters are 32-bit on the client; nothing larger is a value it can hold.
constexpr double kLargest = std::numeric_limits<std::int32_t>::max();

// Accepts a JSON number or a string that is a number from its first character to its last: "12.5"
// gives 12.5, while "12abc", " 12" and "" give nothing. The text may still spell infinity or NaN,
// which from_chars reads, so callers test for a finite value themselves.
std::optional<double> numberIn(const json& v) {
  if (v.is_number()) {
    return v.get<double>();
  }
  if (v.is_string()) {
    // from_chars takes no blanks, signs of "+" or hexadecimal, unlike stod.
    const auto& s = v.get_ref<const std::string&>();
    double d = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (ec == std::errc::result_out_of_range) {
      // A number such as "1e999" becomes the largest finite double, so field() answers that it is
      // out of range and not that it is no number.
      return std::numeric_limits<double>::max();
    }
    if (ec == std::errc() && end == s.data() + s.size()) {
      return d;
    }
  }
  return std::nullopt;
}

std::optional<std::int64_t> wholeOf(const json& v) {
  auto d = numberIn(v);
  // The bound lies just below 2^63 (about 9.223e18), so the cast cannot overflow. 5, 5.0 and "5"
  // all give 5; 5.5 gives nothing.
  if (d && std::isfinite(*d) && std::trunc(*d) == *d && std::fabs(*d) < 9.2e18) {
    return static_cast<std::int64_t>(*d);
  }
  return std::nullopt;
}

// How field() reads a value: Whole and Decimal take a number or a numeric string, Text takes a
// string and nothing else.
enum class Form { Whole, Decimal, Text };

// Returns the value in one settled type, so later get calls cannot fail: "12" read as Whole comes
// back as the integer 12. The name must be present, because at() throws a JSON error and not an
// HttpError when it is missing; callers therefore test contains() first.
json field(const json& data, const char* name, Form form) {
  const json& v = data.at(name);
  const std::string quoted = std::string("\"") + name + "\"";
  if (form == Form::Text) {
    if (!v.is_string()) {
      throw HttpError(400, quoted + " must be text");
    }
    // The limit counts bytes, not characters, so text outside ASCII reaches it sooner.
    if (v.get_ref<const std::string&>().size() > 65536) {
      throw HttpError(400, quoted + " is too long");
    }
    return v;
  }
  const auto d = numberIn(v);
  if (!d || !std::isfinite(*d)) {
    throw HttpError(400,
                    quoted + " must be a " + (form == Form::Whole ? "whole number" : "number"));
  }
  if (*d < 0) {
    throw HttpError(400, quoted + " must not be negative");
  }
  // Decimals are held to the same limit as whole numbers: 2147483647 passes and 2147483647.5 does
  // not.
  if (*d > kLargest) {
    throw HttpError(400, quoted + " is out of range (at most 2147483647)");
  }
  if (form == Form::Whole) {
    if (std::trunc(*d) != *d) {
      throw HttpError(400, quoted + " must be a whole number");
    }
    // The checks above leave 0 to 2147483647 without a fraction, so the cast is exact and 3.0 is
    // stored as the integer 3.
    return static_cast<std::int64_t>(*d);
  }
  return *d;
}

// Save numbers are counted on the device; anything a double holds exactly is fine.
constexpr double kLargestSeq = 9007199254740991;

// The device that made a save and the number of the save on it, when the save sends them.
std::optional<std::pair<std::string, std::int64_t>> deviceAndSeq(const json& data) {
  // With neither name the save simply has no device; with just one of them it is refused, since
  // neither means anything alone.
  const bool hasDevice = data.contains("device");
  if (!hasDevice && !data.contains("seq")) {
    return std::nullopt;
  }
  if (!hasDevice || !data.contains("seq")) {
    throw HttpError(400, std::string("\"") + (hasDevice ? "seq" : "device") +
                             "\" is missing: \"device\" and \"seq\" come together");
  }
  const json& device = data["device"];
  const auto allowed = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           c == '-';
  };
  // The type test has to come first: get_ref throws on a value that is not a string, and the &&
  // chain stops before reaching it.
  const bool named = device.is_string() && !device.get_ref<const std::string&>().empty() &&
                     device.get_ref<const std::string&>().size() <= 64 &&
                     std::all_of(device.get_ref<const std::string&>().begin(),
                                 device.get_ref<const std::string&>().end(), allowed);
  if (!named) {
    throw HttpError(400, "\"device\" must be 1 to 64 characters of 0-9, a-z, A-Z, _ and -");
  }
  const auto seq = wholeOf(data["seq"]);
  // wholeOf goes through a double, which cannot tell neighbouring whole numbers apart above this
  // limit: 9007199254740993 would be read as 9007199254740992. Refusing them keeps two different
  // save numbers from becoming one.
  if (!seq || *seq < 1 || static_cast<double>(*seq) > kLargestSeq) {
    throw HttpError(400, "\"seq\" must be a whole number from 1 to 9007199254740991");
  }
  return std::pair(device.get<std::string>(), *seq);
}

// The key a transaction entry is stored under: the client's, with what the tree refuses in a key
// replaced, so a clumsy key does not cost the whole save. A key that still fails (too long) gets
// one made from it, the same for every retry of the save.
std::string entryKey(const std::string& childDate) {
  if (tree::keyProblem(childDate).empty()) {
    return childDate;
  }
  std::string safe = childDate;
  for (char& c : safe) {
    // Plain char may be signed, and then the bytes of non-ASCII letters would be negative, count
    // as below 0x20 and be replaced. As unsigned they stay as they are, so "a.b/é" becomes
    // "a_b_é".
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || std::string_view(".$#[]/").find(c) != std::string_view::npos) {
      c = '_';
    }
  }
  if (tree::keyProblem(safe).empty()) {
    return safe;
  }
  // The hash is taken of the key as sent, not of the cleaned one, so long keys that differ only in
  // replaced characters still get different entries.
  return "Txn ID:h" + hashHex(childDate).substr(0, 16);
}

// Refuses a bad key where entryKey would repair it: a changed id would name something else.
void checkKey(const std::string& key, const char* what) {
  if (std::string problem = tree::keyProblem(key); !problem.empty()) {
    throw HttpError(400, std::string("bad ") + what + ": " + problem);
  }
}

// Ties a payload field to the key it has in the player's record and to the form it must have.
struct RecordField {
  const char* payload;
  Form form;
  const char* recordKey;
};

// Just greenApples is stored under another name. Payload names that are neither listed here nor
// read by name in uploadData are ignored.
const RecordField kRecordFields[] = {
    {"name", Form::Text, "name"},
    {"apples", Form::Whole, "apples"},
    {"greenApples", Form::Whole, "greenXApples"},
    {"cash", Form::Decimal, "cash"},
    {"money", Form::Whole, "money"},
    {"refID", Form::Text, "refID"},
    {"referredBy", Form::Text, "referredBy"},
    {"score", Form::Whole, "score"},
    {"games", Form::Whole, "games"},
    {"today", Form::Whole, "today"},
    {"rewardDayXY", Form::Whole, "rewardDayXY"},
    {"country", Form::Text, "country"},
    {"b_strike", Form::Whole, "b_strike"},
    {"watched", Form::Whole, "watched"},
    {"pendingCash", Form::Decimal, "pendingCash"},
    {"pendSurvey", Form::Decimal, "pendSurvey"},
    {"cashx_out", Form::Decimal, "cashx_out"},
    {"isSecure", Form::Text, "isSecure"},
};

// Day numbers of the month; 0 before the client has read one.
void checkDay(const json& parsed, const char* name) {
  // Only the top needs a test: field() has already refused negative and fractional numbers.
  if (parsed.contains(name) && parsed[name].get<std::int64_t>() > 31) {
    throw HttpError(400, std::string("\"") + name + "\" must be a day of the month, 0 to 31");
  }
}

std::int64_t secondsOf(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// Refusals the server cannot explain are kept for the operators under flagged/<uid>.
void flag(FunctionContext& ctx, const std::string& uid, const savecheck::Refused& refused,
          std::int64_t now) {
  ctx.log("refused a save of " + uid + ": " + refused.what());
  // The earlier entry is read so that its count and first time carry over: a third refusal writes
  // refusals 3 with the first one's firstAt, while name, field and reason are those of now.
  const json before = ctx.main.read({"flagged", uid}, {}).value;
  const json name = ctx.main.read({"users", uid, "name"}, {}).value;
  const std::string at = savecheck::utcText(now);
  const bool again = before.is_object();
  json entry = {{"uid", uid},
                {"name", name.is_string() ? name : json("")},
                {"refusals", again ? before.value("refusals", 0) + 1 : 1},
                {"firstAt", again ? before.value("firstAt", at) : at},
                {"lastAt", at},
                {"field", refused.field},
                {"reason", refused.what()}};
  commitSets(ctx.main, {"flagged", uid}, {{{"flagged", uid}, entry}});
}

// Works in four steps: read every field into parsed, have savecheck judge them, merge its outcome
// over them, commit. A refusal on the way leaves the player's record as it was; the one thing
// written then is the flagged entry of a 403.
json uploadData(FunctionContext& ctx, const std::string& uid, const json& data) {
  if (!data.contains("security")) {
    throw HttpError(400, "\"security\" is missing");
  }
  if (wholeOf(data["security"]) != ctx.security) {
    throw HttpError(403, "\"security\" does not match");
  }
  // Every field is read before anything is checked, so a malformed one is a 400 that names it.
  json parsed = json::object();
  // Only fields that were sent end up in parsed, under their payload names. One left out is not
  // written from the payload later.
  for (const auto& f : kRecordFields) {
    if (data.contains(f.payload)) {
      parsed[f.payload] = field(data, f.payload, f.form);
    }
  }
  checkDay(parsed, "today");
  checkDay(parsed, "b_strike");
  auto text = [&](const char* name) {
    return data.contains(name) ? field(data, name, Form::Text).get<std::string>() : "";
  };
  const std::string sentKey = text("childDate");
  // An empty childDate stays empty and means that the save brings no transaction entry of its own;
  // entryKey is not asked to make a key out of nothing.
  const std::string childDate = sentKey.empty() ? "" : entryKey(sentKey);
  const std::string date = text("date");
  const std::string info = text("info");
  const std::string info2 = text("info2");
  // Kept out of the record fields on purpose of the flow: the sent amount goes to the check alone,
  // and what is stored comes from the outcome.
  const auto directCredits = data.contains("directCredits")
                                 ? std::optional(field(data, "directCredits", Form::Decimal))
                                 : std::nullopt;
  const auto device = deviceAndSeq(data);
  // A date, info, device or directCredits alone is not enough to make a save.
  if (parsed.empty() && !data.contains("login_id") && childDate.empty() && info2.empty()) {
    throw HttpError(400, "no record fields in the payload");
  }

  // Fields that were not sent stay empty optionals, so the check can tell "not sent" from a sent
  // 0.
  savecheck::Save save;
  auto decimalAt = [&](const char* name) -> std::optional<double> {
    return parsed.contains(name) ? std::optional(parsed[name].get<double>()) : std::nullopt;
  };
  auto wholeAt = [&](const char* name) -> std::optional<std::int64_t> {
    return parsed.contains(name) ? std::optional(parsed[name].get<std::int64_t>()) : std::nullopt;
  };
  save.cash = decimalAt("cash");
  save.pendingCash = decimalAt("pendingCash");
  save.pendSurvey = decimalAt("pendSurvey");
  save.cashout = decimalAt("cashx_out");
  save.apples = wholeAt("apples");
  save.greenApples = wholeAt("greenApples");
  save.money = wholeAt("money");
  save.score = wholeAt("score");
  save.games = wholeAt("games");
  save.today = wholeAt("today");
  save.rewardDay = wholeAt("rewardDayXY");
  if (parsed.contains("refID")) {
    save.refID = parsed["refID"].get<std::string>();
  }
  if (directCredits) {
    save.directCredits = directCredits->get<double>();
  }
  if (device) {
    save.device = device->first;
    save.seq = device->second;
  }
  save.childDate = childDate;
  save.info = info;
  save.info2 = info2;

  // One moment serves the whole call: the check, a flagged entry, the pay-out and the ledger all
  // get the same time.
  const std::int64_t now = secondsOf(ctx.now());
  savecheck::Outcome outcome;
  try {
    outcome = savecheck::check(ctx.main, uid, save, now);
  } catch (const savecheck::Refused& refused) {
    // Other refusals leave no flagged entry. Either way the same exception goes on to the caller
    // with its status.
    if (refused.status == 403) {
      flag(ctx, uid, refused, now);
    }
    throw;
  }
  // Answered as a result and not as an error, before anything is collected or committed, so even
  // the ledger stays untouched.
  if (outcome.stale) {
    return {{"saved", false}, {"stale", true}};
  }

  // From here the names are those of the record: greenApples 12 in parsed becomes greenXApples 12
  // in stored.
  json stored = json::object();
  for (const auto& f : kRecordFields) {
    if (parsed.contains(f.payload)) {
      stored[f.recordKey] = parsed[f.payload];
    }
  }
  // The inviter an invite named is set once: a later save may not point it at someone else.
  if (const json referrer = ctx.main.read({"users", uid, "referredBy"}, {}).value;
      referrer.is_string() && !referrer.get_ref<const std::string&>().empty() &&
      stored.contains("referredBy") && stored["referredBy"] != referrer) {
    stored.erase("referredBy");
  }
  // The server's own values where it keeps them: cash with what it paid in itself, credits
  // waiting to be paid, best score, games.
  if (outcome.cash) {
    // These assignments must follow the copying loop to win over it: with cash 10 sent and 12.5 in
    // the outcome, 12.5 is stored. They also add keys the client did not send.
    stored["cash"] = *outcome.cash;
  }
  if (outcome.directCredits) {
    stored["directCredits"] = *outcome.directCredits;
  }
  if (outcome.pendingCash) {
    stored["pendingCash"] = *outcome.pendingCash;
  }
  if (outcome.pendSurvey) {
    stored["pendSurvey"] = *outcome.pendSurvey;
  }
  if (outcome.score) {
    stored["score"] = *outcome.score;
  }
  if (outcome.games) {
    stored["games"] = *outcome.games;
  }
  std::vector<std::pair<tree::Path, json>> sets;
  // Each key gets a path of its own, so the rest of the player's record, its transactions among
  // them, is not replaced.
  for (const auto& [key, value] : stored.items()) {
    sets.push_back({{"users", uid, key}, value});
  }
  if (data.contains("login_id")) {
    sets.push_back({{"users", uid, "login_id", "id"}, field(data, "login_id", Form::Text)});
  }
  if (!childDate.empty()) {
    // A save sent again with the same childDate writes to the same path, so it gives one entry and
    // not two.
    sets.push_back({{"users", uid, "transactions", childDate}, {{"date", date}, {"info", info}}});
  }
  for (auto& [key, entry] : outcome.entries) {
    sets.push_back({{"users", uid, "transactions", key}, std::move(entry)});
  }
  json result = {{"saved", true}};
  // A save ends in one of three ways here: a pay-out is filed, a request is refused with its
  // reason, or neither applies and the result carries no "payout". A refused request does not fail
  // the save.
  if (outcome.payout) {
    // Pay-out requests carry the player's pay-out address: kept where players cannot read.
    const std::string id = ctx.newKey();
    json filed = payouts::entry(info2, *outcome.payout, outcome.ledger.value("cash", 0.0), date,
                                childDate, savecheck::utcText(now));
    // The status has to be copied before the next line moves filed away.
    result["payout"] = {{"id", id}, {"status", filed["status"]}};
    sets.push_back({{"payouts", id}, std::move(filed)});
    payouts::remember(outcome.ledger, info2, {{"id", id}}, now);
    ctx.log("filed pay-out " + id + " of " + std::to_string(outcome.payout->tokens) +
            " tokens for " + uid);
  } else if (outcome.payoutRefused) {
    payouts::remember(outcome.ledger, info2, {{"refused", *outcome.payoutRefused}}, now);
    result["payout"] = {{"refused", *outcome.payoutRefused}};
    ctx.log("refused a pay-out request of " + uid + ": " + *outcome.payoutRefused);
  }
  // The ledger is copied into the list here, so whatever changes it, such as the remember calls
  // above, has to come earlier.
  sets.push_back({{"ledger", uid}, outcome.ledger});
  sets.push_back({{"users", uid, "id"}, uid});
  if (auto account = ctx.accounts.byUid(uid)) {
    sets.push_back({{"users", uid, "photoUrl"}, account->photoUrl});
  }
  // "no" is only a starting value; coins that already hold something are left alone.
  json current = ctx.main.read({"users", uid, "coins"}, {}).value;
  if (current.is_null()) {
    sets.push_back({{"users", uid, "coins"}, "no"});
  }
  // Record, transactions, pay-out and ledger go over in a single call, and the result is returned
  // only after it has committed. The paths in the list are full ones, as the pay-out and the
  // ledger lie outside the base.
  commitSets(ctx.main, {"users", uid}, std::move(sets));
  return result;
}

json uploadTournaments(FunctionContext& ctx, const std::string& uid, const json& data) {
  for (const char* name : {"id", "stat", "plays"}) {
    if (!data.contains(name)) {
      throw HttpError(400, std::string("\"") + name + "\" is missing");
    }
  }
  const std::string id = field(data, "id", Form::Text).get<std::string>();
  // The id becomes a part of the path below, so it is checked before anything is read or written
  // with it.
  checkKey(id, "tournament id");
  json entry = {{"id", id},
                {"status", field(data, "stat", Form::Text)},
                {"plays", field(data, "plays", Form::Whole)}};
  // Attempts and bid totals only move the way joining and bidding move them.
  tournaments::checkEntry(ctx.main, uid, id, entry["status"].get<std::string>(),
                          entry["plays"].get<std::int64_t>());
  if (data.contains("date")) {
    entry["date"] = field(data, "date", Form::Text);
  }
  std::vector<std::pair<tree::Path, json>> sets = {{{"users", uid, "tournaments", id}, entry}};
  // Joining a "top" one takes its fee: the ledger keeps it, so a game that cannot start may
  // give it back.
  if (const auto fee = tournaments::topFee(ctx.main, id); fee && entry["status"] == "none") {
    // Without a ledger from withTopFee only the entry is written. When there is one, it goes into
    // the same commit as the entry, so the join and its fee are recorded together.
    if (auto ledger = savecheck::withTopFee(ctx.main, uid, id, *fee)) {
      sets.push_back({{"ledger", uid}, std::move(*ledger)});
    }
  }
  commitSets(ctx.main, {"users", uid}, std::move(sets));
  return {{"saved", true}};
}

// Marks the caller's valid invites as used; an id that is no invite of the caller is skipped, so
// nobody counts another player's friends, or a stranger, as their own.
json uploadInvites(FunctionContext& ctx, const std::string& uid, const json& data) {
  if (!data.contains("json")) {
    throw HttpError(400, "\"json\" is missing");
  }
  // The field is text that itself holds JSON, such as {"u2": {"id": "u2"}}, hence the second
  // parse.
  const std::string text = field(data, "json", Form::Text).get<std::string>();
  json given;
  try {
    given = tree::parseBody(text);
  } catch (const std::invalid_argument& e) {
    throw HttpError(400, std::string("\"json\": ") + e.what());
  }
  if (!given.is_object()) {
    throw HttpError(400, "\"json\" must hold an object");
  }
  const invites::Reader read = [&ctx](const tree::Path& path) {
    return ctx.main.read(path, {}).value;
  };
  std::vector<std::pair<tree::Path, json>> sets;
  std::size_t skipped = 0;
  for (const auto& [inviteeId, entry] : given.items()) {
    // An entry of the wrong shape fails the whole call, whereas an invite that is not valid is
    // merely skipped. Nothing has been written yet at this point, so the entries before it are not
    // marked either.
    if (!entry.is_object() || entry.value("id", json()) != json(inviteeId)) {
      throw HttpError(400, "invite \"" + inviteeId + "\" must be {\"id\": \"" + inviteeId + "\"}");
    }
    // An invite that is already marked counts neither way: of one new, one marked and one invalid
    // id, the answer is count 1 and skipped 1.
    if (!invites::isValid(read, uid, inviteeId)) {
      ++skipped;
    } else if (read({"users", uid, "invites", inviteeId}).is_null()) {
      sets.push_back({{"users", uid, "invites", inviteeId}, {{"id", inviteeId}}});
    }
  }
  // Taken before the ledger may join the list, which would otherwise be counted as an invite, and
  // before the list is moved away.
  const std::size_t count = sets.size();
  if (!sets.empty()) {
    // A player from before the ledger: the server's view is taken from the record before these
    // are marked, or the save that pays for them would find them paid already.
    if (!ctx.main.read({"ledger", uid}, {}).value.is_object()) {
      sets.push_back({{"ledger", uid}, savecheck::ledgerOf(ctx.main, uid)});
    }
    commitSets(ctx.main, {"users", uid, "invites"}, std::move(sets));
  }
  return {{"saved", true}, {"count", count}, {"skipped", skipped}};
}

json migrateData(FunctionContext& ctx, const std::string& uid, const json& data) {
  if (!data.contains("id")) {
    throw HttpError(400, "\"id\" is missing");
  }
  // The sent id only confirms whom the caller means; the migration itself runs on uid.
  if (field(data, "id", Form::Text).get<std::string>() != uid) {
    throw HttpError(403, "\"id\" is not the caller's uid");
  }
  return migration::migrate(ctx.main, uid, secondsOf(ctx.now()));
}

} // namespace

// The lock of one player. holders counts the calls that hold it or wait for it and is read and
// changed only under slotsMutex().
struct PlayerLock::Slot {
  std::mutex mutex;
  int holders = 0;
};

std::mutex& PlayerLock::slotsMutex() {
  static std::mutex mutex;
  return mutex;
}

// Use it only under slotsMutex(). An unordered_map never moves its elements when it grows, so the
// slot_ pointers kept by the locks stay valid until their entry is erased.
std::unordered_map<std::string, PlayerLock::Slot>& PlayerLock::slots() {
  static std::unordered_map<std::string, Slot> table;
  return table;
}

PlayerLock::PlayerLock(const std::string& uid) : uid_(uid) {
  {
    std::lock_guard lock(slotsMutex());
    slot_ = &slots()[uid];
    // Counted before the wait, so that the call now holding the lock does not erase the slot from
    // under this one when it ends.
    ++slot_->holders;
  }
  // The table's lock is let go first; waiting here with it held would stop the calls of all other
  // players too.
  slot_->mutex.lock();
}

// The player's mutex is unlocked first, because erasing the slot destroys it and a locked mutex
// must not be destroyed. Until the count drops, this lock's own share keeps the slot alive. With
// two calls, the first to end takes holders from 2 to 1 and the slot stays; the second takes it to
// 0 and erases it.
PlayerLock::~PlayerLock() {
  slot_->mutex.unlock();
  std::lock_guard lock(slotsMutex());
  if (--slot_->holders == 0) {
    slots().erase(uid_);
  }
}

// An unknown name is answered 404 before the data is looked at, and every check here comes before
// the lock, so a malformed call does not wait for the player's other calls.
json callFunction(FunctionContext& ctx, const std::string& name, const std::string& uid,
                  const json& data) {
  using Fn = json (*)(FunctionContext&, const std::string&, const json&);
  Fn fn = nullptr;
  if (name == "uploadData") {
    fn = uploadData;
  } else if (name == "uploadTournaments") {
    fn = uploadTournaments;
  } else if (name == "uploadInvites") {
    fn = uploadInvites;
  } else if (name == "migrateData") {
    fn = migrateData;
  } else if (name == "subscribeTopic") {
    fn = push::subscribeTopic;
  } else if (name == "unsubscribeTopic") {
    fn = push::unsubscribeTopic;
  } else {
    throw HttpError(404, "no function named \"" + name + "\"");
  }
  if (!data.is_object()) {
    throw HttpError(400, "\"data\" must be an object");
  }
  // uploadData is left out because it makes the check itself and requires the number; the other
  // functions have it compared only when it is sent.
  if (data.contains("security") && name != "uploadData") {
    auto given = wholeOf(data["security"]);
    if (!given || *given != ctx.security) {
      throw HttpError(403, "\"security\" does not match");
    }
  }
  // Held until fn has returned, so what a handler reads, checks and commits is not mixed with
  // another call of the same player. It is a lock within this process and does not hold back other
  // server instances.
  PlayerLock lock(uid);
  return fn(ctx, uid, data);
}

} // namespace zv::server
