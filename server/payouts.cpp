// Reading pay-out request texts, the queue entries filed for them and the operators' changes.
#include "server/payouts.h"

#include "server/admin.h"
#include "server/credits.h"
#include "server/save_check.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <vector>

namespace zv::server::payouts {

using nlohmann::json;

namespace {

const std::string kHead = "Withdrawal of ";
const std::string kBy = " by ";
const std::string kTo = " to Acct: ";
const std::string kBalance = "  - Bal: ";

// Requests remembered per player: more than the devices one player plays on at once.
constexpr std::size_t kRemembered = 16;

// An empty text counts as blank too, since the search then finds no character and gives npos.
bool blank(const std::string& s) {
  return s.find_first_not_of(" \t\r\n") == std::string::npos;
}

// A key for the ledger: request texts hold characters keys may not.
std::string textKey(const std::string& text) {
  // The hash takes the text byte by byte, xor first and then a multiply that wraps at 64 bits. The
  // key is "r" and 16 hex digits, 17 characters that fit buf with their terminating null. Keys
  // already stored in ledgers come from this same arithmetic, so changing it would make known()
  // miss them.
  std::uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : text) {
    h = (h ^ c) * 1099511628211ULL;
  }
  char buf[20];
  std::snprintf(buf, sizeof buf, "r%016llx", static_cast<unsigned long long>(h));
  return buf;
}

// An entry without a status reads as null here, which equals neither text, so it counts as still
// open.
bool closed(const json& entry) {
  const json status = entry.value("status", json());
  return status == kPaid || status == kRefused;
}

// Status changes of the queue, one at a time: a refusal and a payment of one entry racing must
// not both pass the check that it is still open.
std::mutex& changes() {
  static std::mutex m;
  return m;
}

// Entries filed before the queue was keyed by id sat under payouts/<uid>/<key> with status
// "queued": they move to payouts/<key> in the queue's shape, as open requests.
void upgrade(Instance& main) {
  // Callers hold changes(). Running this again is harmless: moved entries carry a "status" and are
  // skipped, and with nothing to move no commit is made.
  const json all = main.read({"payouts"}, {}).value;
  if (!all.is_object()) {
    return;
  }
  std::vector<std::pair<tree::Path, json>> sets;
  for (const auto& [uid, node] : all.items()) {
    // A "status" directly under the node marks an entry already in the queue's shape; an old node
    // holds a player's requests as its children instead.
    if (!node.is_object() || node.contains("status")) {
      continue;
    }
    for (const auto& [key, old] : node.items()) {
      if (!old.is_object() || old.value("status", json()) != "queued") {
        continue;
      }
      const std::string text = old.value("request", "");
      // The old entry kept the balance only inside its request text, so it is read from behind the
      // last separator. A text ending in "  - Bal: 500" gives 500; without the separator, or with
      // no number after it, the balance is stored as null.
      const auto at = text.rfind(kBalance);
      const auto balance = at == std::string::npos
                               ? std::nullopt
                               : savecheck::numberOf(text.substr(at + kBalance.size()));
      const std::string address = old.value("account", "");
      sets.push_back({{"payouts", key},
                      {{"uid", old.value("uid", uid)},
                       {"amount", old.value("amount", json(0))},
                       {"address", address},
                       {"balance", balance ? json(*balance) : json()},
                       {"time", old.value("filedAt", "")},
                       {"status", blank(address) ? kNeedsAddress : kPending},
                       {"request", text},
                       {"date", old.value("date", "")},
                       {"childDate", old.value("childDate", "")}}});
    }
    // The player's old node goes in the same commit that writes its entries under their new keys,
    // so no reader finds a request in both places or in neither.
    sets.push_back({{"payouts", uid}, json()});
  }
  if (!sets.empty()) {
    commitSets(main, {"payouts"}, std::move(sets));
  }
}

// Gives the entry for a change of status, or throws when it cannot be changed. The caller must
// hold changes() from before this call until its own commit, or the check for a closed entry
// proves nothing by the time the status is written.
json open(Instance& main, const std::string& id) {
  // The id becomes part of a tree path, so it is checked before any read uses it.
  if (!tree::keyProblem(id).empty()) {
    throw HttpError(400, "\"" + id + "\" is no pay-out id");
  }
  // An old request is found under its own key only once it has been moved, so this comes before
  // the read.
  upgrade(main);
  json e = main.read({"payouts", id}, {}).value;
  if (!e.is_object() || !e.contains("status")) {
    throw HttpError(404, "no pay-out " + id);
  }
  if (closed(e)) {
    throw HttpError(409, "pay-out " + id + " is " + e.value("status", "") + " already (by " +
                             e.value("by", "?") + " at " + e.value("at", "?") + ")");
  }
  return e;
}

json withId(const std::string& id, json e) {
  e["id"] = id;
  return e;
}

} // namespace

// Cuts the text at its fixed separators. In "Withdrawal of 10000 by u1 to Acct: abc  - Bal: 500",
// " by " is found at 19, " to Acct: " at 25 and the balance mark at 38, which leaves the amount
// 10000, uid "u1" and account "abc".
std::optional<Request> parseRequest(const std::string& text, std::string* problem) {
  auto fail = [&](const std::string& why) -> std::optional<Request> {
    if (problem) {
      *problem = why;
    }
    return std::nullopt;
  };
  if (text.rfind(kHead, 0) != 0) {
    return fail("\"info2\" is no pay-out request");
  }
  const auto by = text.find(kBy, kHead.size());
  const auto to = by == std::string::npos ? by : text.find(kTo, by + kBy.size());
  // Searched from the end, so an account that itself holds "  - Bal: " stays whole.
  const auto balance = text.rfind(kBalance);
  // The balance mark must not begin before the account does, or the account's length below would
  // wrap around. Starting exactly there is allowed and means an empty account, which entry() files
  // as "needs address".
  if (to == std::string::npos || balance == std::string::npos || balance < to + kTo.size()) {
    return fail("\"info2\" is no pay-out request");
  }
  // The client formats the amount as a number, so "10000" and "10000.0" are the same request.
  double tokens = 0;
  const char* first = text.data() + kHead.size();
  const char* last = text.data() + by;
  const auto [end, ec] = std::from_chars(first, last, tokens);
  // The number has to fill the whole span up to " by ", so "10000x" is turned down although its
  // start parses.
  if (ec != std::errc() || end != last || std::trunc(tokens) != tokens ||
      std::find(std::begin(kAmounts), std::end(kAmounts), static_cast<std::int64_t>(tokens)) ==
          std::end(kAmounts)) {
    return fail("the request asks for " + text.substr(kHead.size(), by - kHead.size()) +
                " tokens; the cash-out buttons take 10000, 20000, 50000 or 100000");
  }
  Request r;
  r.tokens = static_cast<std::int64_t>(tokens);
  r.uid = text.substr(by + kBy.size(), to - by - kBy.size());
  r.account = text.substr(to + kTo.size(), balance - to - kTo.size());
  return r;
}

// upgrade() builds the same nine members by hand for old entries, so a member added here is needed
// there as well.
json entry(const std::string& text, const Request& request, double balance, const std::string& date,
           const std::string& childDate, const std::string& time) {
  return {{"uid", request.uid},
          {"amount", request.tokens},
          {"address", request.account},
          {"balance", balance},
          {"time", time},
          {"status", blank(request.account) ? kNeedsAddress : kPending},
          {"request", text},
          {"date", date},
          {"childDate", childDate}};
}

// Files the outcome under the text's key, so the same text sent again replaces its earlier outcome
// and takes a new time instead of using another place.
void remember(json& ledger, const std::string& text, json outcome, std::int64_t now) {
  json& requests = ledger["payoutRequests"];
  if (!requests.is_object()) {
    requests = json::object();
  }
  outcome["at"] = now;
  requests[textKey(text)] = std::move(outcome);
  // A 17th request pushes out the one with the smallest "at"; an outcome without a time counts as
  // 0 and goes first.
  while (requests.size() > kRemembered) {
    auto oldest = requests.begin();
    for (auto it = requests.begin(); it != requests.end(); ++it) {
      if (it.value().value("at", std::int64_t{0}) < oldest.value().value("at", std::int64_t{0})) {
        oldest = it;
      }
    }
    requests.erase(oldest);
  }
}

bool known(const json& ledger, const std::string& text) {
  // A ledger that is not an object, or holds no requests yet, simply knows nothing: find() then
  // gives end().
  const auto requests = ledger.find("payoutRequests");
  return requests != ledger.end() && requests->is_object() && requests->contains(textKey(text));
}

json list(Instance& main, const std::string& status) {
  if (!status.empty() && status != kPending && status != kNeedsAddress && status != kPaid &&
      status != kRefused) {
    throw HttpError(400, "a pay-out is \"pending\", \"needs address\", \"paid\" or \"refused\", "
                         "not \"" +
                             status + "\"");
  }
  // The lock is needed even for listing, because upgrade() may rewrite the queue.
  std::lock_guard lock(changes());
  upgrade(main);
  json out = json::array();
  const json all = main.read({"payouts"}, {}).value;
  if (all.is_object()) {
    // Ids rise with the time they were filed.
    for (const auto& [id, e] : all.items()) {
      if (e.is_object() && (status.empty() || e.value("status", json()) == status)) {
        out.push_back(withId(id, e));
      }
    }
  }
  return out;
}

std::string table(const json& entries) {
  if (entries.empty()) {
    return "no pay-outs\n";
  }
  return admin::textTable({{"id", "ID"},
                           {"status", "STATUS"},
                           {"uid", "UID"},
                           {"amount", "TOKENS"},
                           {"address", "ADDRESS"},
                           {"balance", "BALANCE AFTER"},
                           {"time", "FILED (UTC)"},
                           {"by", "BY"},
                           {"at", "AT (UTC)"},
                           {"reason", "REASON"}},
                          entries);
}

json markPaid(Instance& main, const std::string& id, const std::string& by, std::int64_t now) {
  std::lock_guard lock(changes());
  json e = open(main, id);
  // A "refund" mark on an entry still open means a refusal credited the tokens but stopped before
  // writing its status. Paying now would give the player both, so only another refuse() may close
  // it.
  if (e.contains("refund")) {
    throw HttpError(409, "pay-out " + id +
                             " was refunded already; run payouts refuse again to finish it");
  }
  const std::string at = savecheck::utcText(now);
  commitSets(main, {"payouts", id},
             {{{"payouts", id, "status"}, kPaid},
              {{"payouts", id, "by"}, by},
              {{"payouts", id, "at"}, at}});
  // The answer is patched to match the commit rather than read again; the lock keeps other status
  // changes out meanwhile.
  e["status"] = kPaid;
  e["by"] = by;
  e["at"] = at;
  return withId(id, e);
}

json refuse(Instance& main, const std::string& id, const std::string& reason, const std::string& by,
            std::int64_t now) {
  if (blank(reason)) {
    throw HttpError(400, "a refusal needs a reason");
  }
  std::lock_guard lock(changes());
  json e = open(main, id);
  const std::string uid = e.value("uid", "");
  const auto amount = savecheck::numberOf(e.value("amount", json()));
  // This also stops moved entries that had no amount, since upgrade() files those with 0.
  if (!amount || *amount <= 0) {
    throw HttpError(409, "pay-out " + id + " holds no amount to give back");
  }
  // The refund's mark sits in the entry and is written in the credit's own commit: a refusal cut
  // short before its status is written pays nothing the second time.
  const json credit = credits::credit(main, uid, *amount, credits::Kind::Refund, now,
                                      tree::Path{"payouts", id, "refund"});
  const std::string at = savecheck::utcText(now);
  std::vector<std::pair<tree::Path, json>> sets = {{{"payouts", id, "status"}, kRefused},
                                                   {{"payouts", id, "by"}, by},
                                                   {{"payouts", id, "at"}, at},
                                                   {{"payouts", id, "reason"}, reason}};
  // The entry points to the player's transaction only when the credit answers with one.
  if (credit.contains("transaction")) {
    sets.push_back({{"payouts", id, "refundEntry"}, credit["transaction"]});
  }
  // The status comes after the credit on purpose. If this commit fails, the entry stays open with
  // its refund mark: markPaid() turns it down, and a second refuse() passes open() and ends here
  // again.
  commitSets(main, {"payouts", id}, std::move(sets));
  return withId(id, main.read({"payouts", id}, {}).value);
}

} // namespace zv::server::payouts
