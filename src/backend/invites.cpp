// Referrals: codes of new players (cleaned so that they are safe as keys of invites/<code>, and
// made free of other players' codes), the invite a new player records, and the inviter's check
// that lists its invites and pays for them.

#include "backend/invites.h"

#include "backend/network_script.h"
#include "backend/record_values.h"

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/widgets.h"
#include "platform/services/functions.h"
#include "platform/services/game_services.h"

#include <algorithm>
#include <memory>
#include <string_view>

namespace zv {
namespace backend {
namespace {

// `text` without what a key may not hold, and without bytes of non-ASCII letters.
std::string keptOnly(const std::string& text) {
  std::string kept;
  for (unsigned char c : text) {
    // Bytes 0x20 to 0x7e pass, so spaces stay while control characters and DEL go: "a.b/c d"
    // becomes "abc d".
    if (c >= 0x20 && c < 0x7f &&
        std::string_view(".$#[]/").find(char(c)) == std::string_view::npos) {
      kept += char(c);
    }
  }
  return kept;
}

} // namespace

std::string cleanCode(const std::string& text) {
  // Filtering comes before trimming because a dropped character can leave a space at the end: "Ab
  // #" becomes "ab " and then "ab". Generated codes and typed ones both pass through here, so they
  // can be compared as plain strings.
  return trim(lower(keptOnly(text)));
}

std::string referralCode(const std::string& name, const std::string& uid) {
  const std::string n = keptOnly(name);
  // The inner trim removes a space the cut may end on, which would otherwise sit in the middle of
  // the code. With uid "abcdefghij", the name "Anna B" is cut to "Anna ", trimmed to "Anna", and
  // gives "annacdefg".
  std::string code = trim(n).size() > 5 ? trim(n.substr(0, 5)) : n;
  // Takes up to five characters of the uid from its third on. The min keeps the start within the
  // string, since substr throws when it begins past the end; a uid of two characters or fewer adds
  // nothing.
  code += uid.substr(std::min<std::size_t>(2, uid.size()), 5);
  return cleanCode(code);
}

// Expects the answer of a query on users, an object whose keys are user ids. The emptiness test
// must come first, as an empty object has no first key to read.
std::optional<std::string> codeOwner(const services::Json& found) {
  if (!found.is_object() || found.empty()) {
    return std::nullopt;
  }
  return found.begin().key();
}

// The limits are exclusive: an average of exactly 1000 earns 150, and exactly 350 earns 20.
float inviteRewardFor(float average) {
  if (average > 1000) {
    return 200;
  }
  if (average > 700) {
    return 150;
  }
  if (average > 450) {
    return 100;
  }
  if (average > 350) {
    return 50;
  }
  return 20;
}

// Builds an object keyed by id, in row order: ids a and b give {"a":{"id":"a"},"b":{"id":"b"}},
// and no rows give {}.
std::string invitesPayload(const std::vector<User>& rows) {
  std::string text = "{";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) {
      text += ",";
    }
    // Each id goes through dump so that quotes and backslashes in it are escaped in the
    // hand-joined text.
    text += nlohmann::json(rows[i].id).dump() + ":" + nlohmann::json{{"id", rows[i].id}}.dump();
  }
  return text + "}";
}

} // namespace backend

namespace {

using backend::Identity;
using services::Json;
using services::Result;
using services::Snapshot;

bool contains(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// A paid-for invitee's balance counts up to this towards the reward tier.
constexpr float kMostInviteTokens = 9000;
// Balances that arrive once this many are held are left out of the average.
constexpr std::size_t kInviteTokensKept = 100;
// The tier follows the invitees' balances only once this many are known.
constexpr std::size_t kInvitesForTier = 50;

// Codes are looked up by "refID" and the first match wins: a new code is made free of every
// other player's by appending digits.
constexpr int kMostCodeTries = 20;
// A floor rather than an addition: 120 coins become 500, while 800 stay 800.
constexpr int kCodeCoins = 500;

} // namespace

void NetworkScript::generateRefID() {
  me.refID = Identity::refID = backend::referralCode(me.name, Identity::userID);
  // A new player's coins; an older account carried over without a code keeps more.
  coins = me.coins = std::max(coins, kCodeCoins);
  pend = surveyPend = cashout = 0;
  // Set before the claim starts, because claimRefID can finish within the call and
  // registerNewPlayer clears the flag; set afterwards it would stay true.
  claimingCode_ = true;
  claimRefID(me.refID, 0);
}

// Tries one candidate per call and calls itself from the answer when the code is taken. The number
// is appended to the base, not to the last candidate: "annacdefg", "annacdefg1", "annacdefg2".
// After 20 lookups, or with no valid reference, the candidate at hand is accepted without a
// lookup.
void NetworkScript::claimRefID(const std::string& base, int tries) {
  const std::string code = tries == 0 ? base : base + std::to_string(tries);
  if (!reference.valid() || tries >= kMostCodeTries) {
    me.refID = Identity::refID = code;
    registerNewPlayer();
    return;
  }
  reference.child("users").orderByChild("refID").equalTo(code).limitToFirst(1).getValue(
      [this, g = guard(), base, tries, code, uid = Identity::userID](const Result<Snapshot>& r) {
        if (g.expired()) {
          return;
        }
        // Another account signed in meanwhile: this code is not its own.
        if (uid != Identity::userID) {
          claimingCode_ = false;
          return;
        }
        // A failed lookup yields no owner, so the code is accepted and the error only logged;
        // sign-up does not wait for a retry.
        const auto owner = r.done() ? backend::codeOwner(r.value.value) : std::nullopt;
        // A match on the player's own record is no clash, so the same code can be claimed again.
        if (owner && *owner != Identity::userID) {
          claimRefID(base, tries + 1);
          return;
        }
        if (r.failed()) {
          logError("referral code check: " + r.error);
        }
        me.refID = Identity::refID = code;
        registerNewPlayer();
      });
}

void NetworkScript::registerNewPlayer() {
  claimingCode_ = false;
  if (isFB) {
    if (NetworkScreen* s = screen()) {
      s->openInvitePanel();
    }
    return;
  }
  if (bonused) {
    finalizeUpdateData("", "");
    return;
  }
  // Set before the cash is given, so a later pass takes the branch above and the bonus is not
  // given twice.
  bonused = true;
  giveCash(300, " for  registeration bonus");
  // The award opens with the sign-in it belongs to, not a tick later.
  checkMessage();
}

void NetworkScript::activateInvite() {
  inviteRefID = backend::cleanCode(inviteText ? inviteText->text : std::string());
  NetworkScreen* s = screen();
  auto notice = [s](const std::string& text) {
    if (s) {
      s->showNotice(text);
    }
  };
  if (inviteRefID.empty()) {
    notice("No Invite? Close the dialog");
    return;
  }
  if (inviteRefID == Identity::refID) {
    notice("You cannot use your own refferal code");
    return;
  }
  if (!CheckForInternetConnection(1) || !reference.valid()) {
    return;
  }
  showLoadPanel();
  // A copy for the callbacks, since another call may overwrite the member before the answer
  // arrives.
  const std::string code = inviteRefID;
  reference.child("users").orderByChild("refID").equalTo(code).limitToFirst(1).getValue(
      [this, g = guard(), code](const Result<Snapshot>& r) {
        if (g.expired()) {
          return;
        }
        const std::string uid = Identity::userID;
        const auto owner = r.done() ? backend::codeOwner(r.value.value) : std::nullopt;
        if (!owner) {
          if (r.failed()) {
            logError("referral code lookup: " + r.error);
          }
          messageToast = r.failed() ? "The code could not be checked, try again"
                                    : "User not found, ensure the referral code is correct";
          close = true;
          close2 = false;
          return;
        }
        // The earlier test compares with the code held locally; this one goes by the record found,
        // and so also catches an own code that the local value does not match.
        if (*owner == uid) {
          messageToast = "You cannot use your own refferal code";
          close = true;
          close2 = false;
          return;
        }
        const std::string inviter = *owner;
        // Indexing by inviter is valid because codeOwner took that key from this same object; a
        // const JSON object must not be indexed by a missing key.
        const std::string name =
            backend::textOf(backend::member(r.value.value[inviter], "name")).value_or("");
        // The invite and the inviter it names go together: the server takes both or neither.
        reference.update(Json{{"invites/" + code + "/" + uid + "/id", uid},
                              {"users/" + uid + "/referredBy", inviter}},
                         [this, g2 = guard(), inviter, name](const Result<services::Empty>& w) {
                           if (g2.expired()) {
                             return;
                           }
                           close = true;
                           if (!w.done()) {
                             logError("invite: " + w.error);
                             messageToast = "The invite could not be recorded";
                             close2 = false;
                             return;
                           }
                           inviteID = inviter;
                           messageToast = "You were invited by " + name;
                           // Of the outcomes after the lookup, only a recorded invite sets close2
                           // to true; the others set it to false.
                           close2 = true;
                         });
      });
}

// First of three steps linked by `state`: success here sets "check", and checkForNewInvites ends
// with "finalize". A failed read leaves it empty, so the check can be started again.
void NetworkScript::retreiveInvites() {
  if (!state.empty() || !reference.valid() || Identity::userID.empty()) {
    return;
  }
  invites.clear();
  inviteReady = false;
  show(progBar, true);
  reference.child("users/" + Identity::userID + "/invites")
      .getValue([this, g = guard()](const Result<Snapshot>& r) {
        if (g.expired()) {
          return;
        }
        if (!r.done()) {
          logError("used invites: " + r.error);
          messageToast = "Error loading Invites";
          return;
        }
        if (r.value.value.is_object()) {
          for (const auto& [key, child] : r.value.value.items()) {
            const std::string id = backend::textOf(backend::member(child, "id")).value_or(key);
            if (!contains(used, id)) {
              used.push_back(id);
            }
          }
        }
        // Set only once `used` is filled, because the next step tells paid invites from unpaid
        // ones by that list.
        state = "check";
      });
}

void NetworkScript::checkForNewInvites() {
  cashCount = 0;
  state.clear();
  reference.child("invites/" + Identity::refID)
      .getValue([this, g = guard()](const Result<Snapshot>& r) {
        if (g.expired()) {
          return;
        }
        if (!r.done() || !r.value.value.is_object() || r.value.value.empty()) {
          if (r.failed()) {
            logError("invites: " + r.error);
          }
          // With no entries handledOne would never run, so this path has to move on to the last
          // step itself.
          state = "finalize";
          return;
        }
        const std::size_t n = r.value.value.size();
        // Shared, because the callbacks that count with it can outlive this call.
        auto handled = std::make_shared<std::size_t>(0);
        // Continuations come one at a time on the main thread: the last one ends the check.
        auto handledOne = [handled, n] {
          if (++*handled == n) {
            inviteReady = true;
            state = "finalize";
          }
        };
        for (const auto& [key, child] : r.value.value.items()) {
          const std::string id = backend::textOf(backend::member(child, "id")).value_or(key);
          // An invitee confirmed by an earlier check is served from the kept rows, without another
          // read and without adding its balance to inviteTokens again.
          if (contains(retreived, id)) {
            auto row = std::find_if(retreivedUsers.begin(), retreivedUsers.end(),
                                    [&](const User& u) { return u.id == id; });
            if (row != retreivedUsers.end()) {
              if (contains(used, id)) {
                // In these rows email carries the paid mark, "yes" or "no", not an address.
                row->email = "yes";
              } else {
                ++cashCount;
              }
              invites.push_back(*row);
            }
            handledOne();
            continue;
          }
          reference.child("users/" + id)
              .getValue([this, g2 = guard(), id, handledOne](const Result<Snapshot>& u) {
                if (g2.expired()) {
                  return;
                }
                const services::Json& rec = u.value.value;
                // An entry under invites is not enough: the invitee's own record must name this
                // user as referrer. One that fails is not added to `retreived`, so the next check
                // reads it again.
                if (u.done() && rec.is_object() &&
                    backend::textOf(backend::member(rec, "referredBy")) == Identity::userID) {
                  const bool paid = contains(used, id);
                  if (paid && inviteTokens.size() < kInviteTokensKept) {
                    const float cash =
                        backend::numberOf<float>(backend::member(rec, "cash")).value_or(0);
                    // A balance of 25000 counts as 9000, so one rich invitee cannot lift the
                    // average far.
                    inviteTokens.push_back(std::min(cash, kMostInviteTokens));
                  } else if (!paid) {
                    ++cashCount;
                  }
                  retreived.push_back(id);
                  const User row(id, backend::textOf(backend::member(rec, "name")).value_or(""),
                                 paid ? "yes" : "no",
                                 backend::textOf(backend::member(rec, "photoUrl")).value_or(""), 0);
                  invites.push_back(row);
                  retreivedUsers.push_back(row);
                }
                // Runs for failed and rejected records too; otherwise the count would never reach
                // n and the check would not end.
                handledOne();
              });
        }
      });
}

void NetworkScript::finalizeInvites() {
  state.clear();
  show(progBar, false);
  NetworkScreen* s = screen();
  // Below the minimum nothing is marked or paid, and the unpaid invites are counted afresh by the
  // next check.
  if (cashCount >= minReferral) {
    float sum = 0;
    for (float t : inviteTokens) {
      sum += t;
    }
    const std::size_t k = inviteTokens.size();
    // Otherwise inviteReward keeps its present value. Sixty balances averaging 800, with more than
    // fifty used ids, set it to 150.
    if (k > kInvitesForTier && used.size() > kInvitesForTier) {
      inviteReward = backend::inviteRewardFor(sum / float(k));
    }
    // Holds just the ids added by this payout, so that a failure takes back these and leaves
    // earlier ones marked.
    std::vector<std::string> marked;
    for (const User& row : invites) {
      if (!contains(used, row.id)) {
        used.push_back(row.id);
        marked.push_back(row.id);
      }
    }
    // Count and amount are fixed here because cashCount is reset below, possibly before the answer
    // comes. Three invites at 20 pay 60.
    const int count = cashCount;
    const float amount = inviteReward * float(count);
    // The server pays only for invites it has marked as used: the save follows its answer.
    updateInviteFunction(std::nullopt, [this, count, amount, marked](const Result<Json>& r) {
      if (!r.done()) {
        // Not marked: they stay unpaid for the next check.
        std::erase_if(used, [&](const std::string& id) { return contains(marked, id); });
        return;
      }
      giveCash(amount, " for " + std::to_string(count) + " referrals");
    });
    cashCount = 0;
    if (s) {
      s->rebuildTexts();
    }
  }
  // After a payout cashCount is zero, so the full minimum shows again; with a minimum of 5 and 2
  // unpaid invites the text starts "Invite 3".
  inviteLeftMessage = "Invite " + std::to_string(minReferral - cashCount) +
                      (s ? s->inviteCounterText() : std::string());
}

void NetworkScript::updateInvites(const std::optional<std::string>& jsonList) {
  updateInviteFunction(jsonList, {});
}

void NetworkScript::updateInviteFunction(const std::optional<std::string>& jsonList,
                                         services::CallCallback done) {
  services::Functions* functions = engine().services().functions;
  if (!functions) {
    logError("uploadInvites: no server functions in this run");
    return;
  }
  // Without a given list the whole of `invites` is sent, rows already paid included.
  const std::string text = jsonList ? *jsonList : backend::invitesPayload(invites);
  functions->call("uploadInvites", Json{{"json", text}},
                  [g = guard(), done = std::move(done)](const Result<Json>& r) {
                    // This also protects `done`: the callback from finalizeInvites uses the object
                    // without a guard of its own.
                    if (g.expired()) {
                      return;
                    }
                    if (r.done()) {
                      logInfo("uploadInvites: " + r.value.dump());
                    } else {
                      logError("uploadInvites failed: " + r.error);
                    }
                    // Called on failure as well, since finalizeInvites undoes its marks there;
                    // updateInvites passes an empty callback.
                    if (done) {
                      done(r);
                    }
                  });
}

} // namespace zv
