// The tournaments of NetworkScript: the catalogue and the player's entries, player counts, the
// attempt and result records, bids with their list and counter, and the winners' records.

#include "backend/identity.h"
#include "backend/ledger.h"
#include "backend/network_script.h"
#include "backend/play_state.h"
#include "backend/record_values.h"
#include "backend/top_list.h"
#include "backend/tournament_rules.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/widgets.h"
#include "platform/services/functions.h"
#include "platform/services/game_services.h"
#include "platform/settings/settings.h"

#include <ctime>

namespace zv {
namespace {

using services::Json;

// Reads the tournaments and reports what the player does in them. The player's entries come first:
// retreiveTournaments() raises myTournamentsReady, and the tick then starts the catalogue read,
// which applies those entries to each listed tournament and raises tournamentReady. Joining,
// bidding and scoring work on PlayState::selectedTournament; the attempt goes to a server
// function, while the bid list, bid counter and tally are changed by transactions in the
// competition database. Results are left in NetworkScript's fields, with ready flags beside them.
constexpr const char* kNoTournaments = "There are no available tournaments at the moment.";

// The children of a node in the order the database gives them.
std::vector<Json> childrenOf(const Json& node) {
  std::vector<Json> out;
  // Without this test a lone text or number would count as its own single child, since the json
  // library iterates a scalar that way. For an object the loop yields the values without their
  // keys.
  if (node.is_array() || node.is_object()) {
    for (const auto& child : node) {
      out.push_back(child);
    }
  }
  return out;
}

void showNoTournaments() {
  NetworkScript::transactions = {kNoTournaments};
  NetworkScript::transactionReady = NetworkScript::isEmpty = true;
}

} // namespace

void NetworkScript::getTournaments() {
  tournCount = 0;
  if (!reference.valid()) {
    return;
  }
  reference.child("tournaments")
      .getValue([g = guard()](const services::Result<services::Snapshot>& r) {
        if (g.expired()) {
          return;
        }
        if (!r.done()) {
          logError("tournaments: " + r.error);
          return;
        }
        for (const Json& child : childrenOf(r.value.value)) {
          // A missing or unreadable "valid" gives an empty optional, which never equals "true", so
          // that child is not counted.
          if (backend::textOf(backend::member(child, "valid")) == "true") {
            tournCount += 1;
          }
        }
      });
}

void NetworkScript::retreiveTournaments() {
  // The two lists are cleared and filled together, because applyEntries() pairs them by position;
  // adding to one alone would shift the counts onto other tournaments.
  myTournaments.clear();
  myPlays.clear();
  myTournamentsReady = false;
  if (!reference.valid()) {
    return;
  }
  const std::string path = "users/" + backend::Identity::userID + "/tournaments";
  reference.child(path).getValue(
      [g = guard(), path](const services::Result<services::Snapshot>& r) {
        if (g.expired()) {
          return;
        }
        // After a failure the ready flag stays down, so the tick does not start the catalogue read
        // with entries that were never loaded.
        if (!r.done()) {
          logError(path + ": " + r.error);
          return;
        }
        const std::vector<Json> entries = childrenOf(r.value.value);
        if (entries.empty()) {
          logInfo("No previous Tournaments");
        }
        for (const Json& entry : entries) {
          const std::string id = backend::textOf(backend::member(entry, "id")).value_or("");
          const std::string status = backend::textOf(backend::member(entry, "status")).value_or("");
          int plays = backend::numberOf<int>(backend::member(entry, "plays")).value_or(0);
          if (status == "won") {
            // Ten is above the limit of three plays in applyEntries(), so a won tournament counts
            // as used whatever number was stored.
            plays = 10;
          }
          myTournaments.push_back(id);
          myPlays.push_back(plays);
        }
        // Raised for an empty list too: a player without entries still needs the catalogue.
        myTournamentsReady = true;
      });
}

void NetworkScript::finalizeTournamentRetreive() {
  tournaments.clear();
  // Lowering myTournamentsReady here keeps tickTournaments() from starting this read again on each
  // tick.
  tournamentReady = myTournamentsReady = false;
  tournCount = 0;
  // Numbers the reads so that only the latest reply is used. If read 2 starts before reply 1
  // arrives, reply 1 finds the counter at 2 and returns; otherwise both would append and each
  // tournament would be listed twice.
  const int read = ++catalogueRead;
  if (!reference.valid()) {
    return;
  }
  reference.child("tournaments")
      .getValue([this, g = guard(), read](const services::Result<services::Snapshot>& r) {
        if (g.expired() || read != catalogueRead) {
          return;
        }
        if (!r.done()) {
          logError("tournaments: " + r.error);
          return;
        }
        // One clock reading serves the whole catalogue, so all its children are judged at the same
        // moment.
        const std::time_t now = wallClock().seconds();
        for (const Json& child : childrenOf(r.value.value)) {
          std::string problem;
          auto entry = backend::catalogueEntry(child, problem);
          // Tested before the empty result, because a broken child gives no entry either. A
          // problem drops the whole list and raises no ready flag, while a child that is merely
          // not valid is passed over.
          if (!problem.empty()) {
            logError("tournaments: a child is broken, " + problem);
            tournaments.clear();
            tournCount = 0;
            return;
          }
          if (!entry) {
            continue;
          }
          auto t = std::make_shared<Tournament>(std::move(*entry));
          if (backend::timeLeft(*t, now).ended) {
            t->hasEnded = true;
            // Only a draw has winners to show; another type would say none are chosen forever.
            if (t->type == "bid") {
              winnerReady = true;
              // The pointer is shared with the list, so the selection stays alive when a later
              // read clears `tournaments`, and the entries applied below reach it too. If several
              // draws have ended, the last one in the catalogue stays selected.
              backend::PlayState::selectedTournament = t;
            }
          }
          backend::applyEntries(*t, myTournaments, myPlays);
          tournaments.push_back(std::move(t));
          tournCount += 1;
        }
        if (tournaments.empty()) {
          showNoTournaments();
        } else {
          tournamentReady = true;
        }
      });
}

void NetworkScript::tickTournaments() {
  if (myTournamentsReady) {
    finalizeTournamentRetreive();
  }
  if (tournamentSize) {
    tournamentSize->text = std::to_string(tournCount);
  }
}

void NetworkScript::retreivePlayers(const std::shared_ptr<Tournament>& t) {
  t->ready = false;
  t->curPlayers.clear();
  if (!referenceList.valid()) {
    return;
  }
  // Held weakly so that a pending read does not keep a dropped tournament alive; the callback
  // returns if it is gone.
  const std::weak_ptr<Tournament> weak = t;
  referenceList.child("competitors/" + t->id)
      .getValue([weak, id = t->id](const services::Result<services::Snapshot>& r) {
        auto tournament = weak.lock();
        if (!tournament) {
          return;
        }
        if (!r.done()) {
          logError("competitors/" + id + ": " + r.error);
          return;
        }
        const std::size_t n = childrenOf(r.value.value).size();
        for (std::size_t i = 0; i < n; ++i) {
          // Only the number of children matters here: three of them give "Player0", "Player1" and
          // "Player2", not the names stored in the database.
          tournament->curPlayers.push_back("Player" + std::to_string(i));
        }
        tournament->ready = true;
      });
}

void NetworkScript::updateTournament(const std::string& id, const std::string& status, int score) {
  services::Functions* functions = engine().services().functions;
  if (!functions) {
    logError("uploadTournaments: no server functions in this run");
    return;
  }
  const Json data = {
      {"id", id},
      {"stat", status},
      {"plays", score},
      {"date", backend::timeText(wallClock().seconds(), false, "%Y/%m/%d %H:%M:%S")}};
  functions->call("uploadTournaments", data, [](const services::Result<Json>& r) {
    if (r.done()) {
      logInfo(r.value.dump());
    } else {
      logError("Update Tournament Function Error: " + r.error);
    }
  });
}

void NetworkScript::joinTournament(const std::string& id) {
  const auto t = backend::PlayState::selectedTournament;
  if (!t) {
    return;
  }
  // Other types count one more attempt here and report it. A bid's `plays` is its running total,
  // so it is sent as it stands.
  if (t->type != "bid") {
    t->plays += 1;
    updateTournament(id, "none", t->plays);
    return;
  }
  updateTournament(id, "none", t->plays);
  // The local minimum spares a transaction that has little chance: with 40 remembered, a total of
  // 40 is not posted and 41 is. The bid counter below goes up in both cases.
  if (minBid1 < t->plays) {
    uploadBid(id);
  } else {
    logInfo("Not up to Minimum Bid, Wont Bother Posting ");
  }
  updateBids(id);
  subscribeTournament(id);
  settings().setInt("minBid1", minBid1);
}

void NetworkScript::uploadBid(const std::string& id) {
  const auto t = backend::PlayState::selectedTournament;
  const int total = t ? t->plays : 0;
  // Copied now, along with the total, because the work below is deferred and the player or the
  // selected tournament could differ by the time it runs.
  const backend::OwnEntry own{backend::Identity::userName, backend::Identity::userID,
                              backend::Identity::photoUrl};
  invoke(0, [this, id, total, own] {
    minBid1 = total;
    if (!referenceList.valid()) {
      return;
    }
    referenceList.child("competitors/" + id + "/top")
        .runTransaction([total, own](const Json& current) {
          // The database may run this function again on a newer list, so it works from `current`
          // and the captured copies alone.
          const backend::MergeResult merged = backend::mergeTopList(
              current, own, total, backend::kBidListCap, backend::kBidCeiling, "bid");
          // Assigned afresh on each run, so a repeated transaction leaves the minimum of its last
          // run.
          minBid1 = backend::bidListMinimum(merged, total);
          using backend::MergeOutcome;
          if (merged.outcome == MergeOutcome::Updated) {
            logInfo(own.userName + " your Bid has been updated on Top Tournament");
          } else if (merged.outcome == MergeOutcome::Added) {
            logInfo(own.userName + " your Bid has been added to Top Tournament");
          } else if (merged.outcome == MergeOutcome::NotUpToMinimum) {
            logInfo(own.userName + " your Bid is not up to Top minimum");
          }
          // The outcomes that change nothing commit the same entries again instead of aborting the
          // transaction.
          return std::optional<Json>(merged.list);
        });
  });
}

void NetworkScript::updateBids(const std::string& id) {
  if (!referenceList.valid()) {
    return;
  }
  referenceList.child("competitors/" + id + "/bids").runTransaction([](const Json& current) {
    return std::optional<Json>(backend::bidCountStep(current));
  });
}

void NetworkScript::uploadScore(const std::string& id, const std::string& status) {
  const auto t = backend::PlayState::selectedTournament;
  updateTournament(id, status, t ? t->plays : 0);
  if (!referenceList.valid()) {
    return;
  }
  // The status is copied into the function because the transaction may run after uploadScore() has
  // returned.
  referenceList.child("competitors/" + id).runTransaction([status](const Json& current) {
    if (!current.is_array()) {
      logInfo("First On the List");
    }
    return std::optional<Json>(backend::tallyStep(current, status));
  });
}

void NetworkScript::SetWinner(const std::string& id, int index) {
  // A blank id would leave the path at the users node itself instead of one player's record.
  if (!reference.valid() || backend::trim(id).empty()) {
    return;
  }
  reference.child("users/" + id).getValue([index](const services::Result<services::Snapshot>& r) {
    if (!r.done()) {
      logError("Error Retreiving Winner");
      return;
    }
    if (!r.value.exists()) {
      logInfo("No User ID found!");
      return;
    }
    const Json& record = r.value.value;
    const std::string name = backend::textOf(backend::member(record, "name")).value_or("");
    const std::string photo = backend::textOf(backend::member(record, "photoUrl")).value_or("");
    // The index counts from 1, so 2 picks position 1, the second winner's fields. The range test
    // keeps the array access in bounds, and any other index is ignored.
    std::string* names[] = {&winner1Name, &winner2Name, &winner3Name};
    std::string* photos[] = {&winner1Photo, &winner2Photo, &winner3Photo};
    if (index >= 1 && index <= 3) {
      *names[index - 1] = name;
      *photos[index - 1] = photo;
    }
  });
}

void NetworkScript::refundFee(int fee, const std::string& name) {
  // Both copies of the balance are raised before the refund is recorded: 20 coins and a fee of 5
  // leave 25 in each.
  coins += fee;
  me.coins = coins;
  const std::string key = backend::transactionKey(wallClock().seconds(), backend::transactionId());
  finalizeUpdateData(key, std::to_string(fee) + " Apples given back: Tournament '" + name +
                              "' could not start");
  show(loadPanel, false);
  if (NetworkScreen* s = screen()) {
    s->showNotice("The tournament could not start: your " + std::to_string(fee) +
                  " Apples were given back");
  }
}

} // namespace zv
