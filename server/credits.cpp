// Credits the server gives: held pending for the client to pay in, or paid in at once when small.
#include "server/credits.h"

#include "server/accounts.h"
#include "server/functions.h"
#include "server/save_check.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>

namespace zv::server::credits {

using nlohmann::json;

namespace {

constexpr double kEps = 0.01;
// What a new player starts with, and what the client puts for nothing pending.
constexpr double kStartingCash = 5;
// The client holds balances in 32 bits and refuses to save a larger number.
constexpr double kLargest = std::numeric_limits<std::int32_t>::max();

// "yyyy/MM/dd HH:mm:ss" or, for keys, "yyyy-MM-dd HH:mm:ss", in UTC.
std::string utc(std::int64_t seconds, const char* form) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, form, &tm);
  return buf;
}

} // namespace

const char* pendingField(Kind kind) {
  return kind == Kind::Prize ? "pendingCash" : "pendSurvey";
}

const char* reason(Kind kind) {
  switch (kind) {
  case Kind::Prize:
    return " for winning competition";
  case Kind::Survey:
    return " for completing Survey";
  case Kind::Refund:
    return " from refused Withdrawal";
  }
  return "";
}

bool nothingPending(double value) {
  return std::fabs(value) < kEps || std::fabs(value - kStartingCash) < kEps;
}

std::string amountText(double value) {
  char buf[64];
  const auto [end, ec] =
      std::to_chars(buf, buf + sizeof buf, static_cast<float>(value), std::chars_format::fixed);
  return ec == std::errc() ? std::string(buf, end) : json(value).dump();
}

std::pair<std::string, json> directEntry(const Instance& main, const std::string& uid, json& ledger,
                                         Kind kind, double amount, double balance, std::int64_t now,
                                         const std::string& taken) {
  auto count = static_cast<std::int64_t>(
      savecheck::numberOf(ledger.value("serverEntries", json())).value_or(0));
  // "S" keeps the number apart from the client's own transaction ids.
  std::string key;
  do {
    key = utc(now, "%Y-%m-%d %H:%M:%S") + " Txn ID:S" + std::to_string(++count);
  } while (key == taken || !main.read({"users", uid, "transactions", key}, {}).value.is_null());
  ledger["serverEntries"] = count;
  return {key,
          {{"date", utc(now, "%Y/%m/%d %H:%M:%S")},
           {"info",
            amountText(amount) + " cash tokens" + reason(kind) + ". Bal: " + amountText(balance)}}};
}

Kind kindNamed(const std::string& name) {
  if (name == "prize") {
    return Kind::Prize;
  }
  if (name == "survey") {
    return Kind::Survey;
  }
  throw HttpError(400, "the kind of a credit is prize or survey, not \"" + name + "\"");
}

double parseAmount(const std::string& text) {
  double amount = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), amount);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(amount) ||
      amount <= 0) {
    throw HttpError(400, "the amount must be a number above 0, not \"" + text + "\"");
  }
  return amount;
}

json credit(Instance& main, const std::string& uid, double amount, Kind kind, std::int64_t now,
            const std::optional<tree::Path>& once) {
  if (!std::isfinite(amount) || amount <= 0) {
    throw HttpError(400, "the amount must be a number above 0");
  }
  if (!tree::keyProblem(uid).empty()) {
    throw HttpError(400, "\"" + uid + "\" is no uid");
  }
  // The ledger read and written in one go, judged again when another server instance's commit
  // overtook it.
  return judged([&]() -> json {
    PlayerLock lock(uid);
    if (once && !main.read(*once, {}).value.is_null()) {
      return {{"uid", uid}, {"already", true}};
    }
    if (main.read({"users", uid}, {}).value.is_null() && !accountExists(main.store(), uid)) {
      throw HttpError(404, "no player " + uid + ": there is neither a record nor an account");
    }
    const char* field = pendingField(kind);
    const bool refund = kind == Kind::Refund;
    const double stored =
        refund ? 0 : savecheck::numberOf(main.read({"users", uid, field}, {}).value).value_or(0);
    const double total = (nothingPending(stored) ? 0 : stored) + amount;
    json out = {{"uid", uid},
                {"kind", refund                ? "refund"
                         : kind == Kind::Prize ? "prize"
                                               : "survey"},
                {"amount", amount}};
    std::vector<std::pair<tree::Path, json>> sets;
    if (total > kPendingFloor && !refund) {
      if (total > kLargest) {
        throw HttpError(400, std::string("\"") + field + "\" would hold " + amountText(total) +
                                 ", more than the game can hold");
      }
      sets.push_back({{"users", uid, field}, total});
      out[field] = total;
      out["paid"] = 0;
    } else {
      // A refund, or too small for the client to pay in: the server pays it into the cash at once.
      json ledger = savecheck::ledgerOf(main, uid);
      const double cash =
          savecheck::numberOf(ledger.value("cash", json())).value_or(kStartingCash) + total;
      if (cash > kLargest) {
        throw HttpError(400,
                        "the cash would be " + amountText(cash) + ", more than the game holds");
      }
      const double paid =
          savecheck::numberOf(ledger.value("directCredits", json())).value_or(0) + total;
      ledger["cash"] = cash;
      ledger["directCredits"] = paid;
      auto entry = directEntry(main, uid, ledger, kind, total, cash, now);
      // A record without readable cash is a new player's: the client starts it at 5 and its first
      // save, sending directCredits 0, is lifted to this cash.
      if (savecheck::numberOf(main.read({"users", uid, "cash"}, {}).value)) {
        sets.push_back({{"users", uid, "cash"}, cash});
      }
      if (!nothingPending(stored)) {
        sets.push_back({{"users", uid, field}, kStartingCash});
      }
      sets.push_back({{"users", uid, "directCredits"}, paid});
      sets.push_back({{"users", uid, "transactions", entry.first}, entry.second});
      sets.push_back({{"ledger", uid}, ledger});
      if (!refund) {
        out[field] = nothingPending(stored) ? stored : kStartingCash;
      }
      out["paid"] = total;
      out["cash"] = cash;
      out["directCredits"] = paid;
      out["transaction"] = entry.first;
    }
    if (once) {
      sets.push_back({*once, amount});
    }
    commitSets(main, {"users", uid}, std::move(sets));
    return out;
  });
}

} // namespace zv::server::credits
