// The leaderboard uploads of NetworkScript: the player's own entry merged into a competition list
// by one transaction per upload, and the local minimums those merges keep for the next game.

#include "backend/identity.h"
#include "backend/network_script.h"
#include "backend/play_state.h"
#include "backend/top_list.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"

#include <functional>

namespace zv {
namespace {

enum class List { AllTime, Today, Green, CashOut, Tournament };

// Entries at or above it are never pushed out.
long long ceilingOf(List list) {
  switch (list) {
  case List::Green:
    return 50000;
  case List::CashOut:
    return 1000000;
  case List::AllTime:
  case List::Today:
  case List::Tournament:
    break;
  }
  return 5000;
}

std::string logText(List list, backend::MergeOutcome outcome) {
  using backend::MergeOutcome;
  struct Texts {
    const char* updated;
    const char* added;
    const char* below;
  };
  Texts t{" your Highscore has been updated on leaderboard",
          " your Highscore has been added to leaderboard", " your Highscore not up to minimum"};
  if (list == List::Today) {
    t = {" your Highscore has been updated on todays leaderboard",
         " your Highscore has been added to todays leaderboard",
         " your Highscore not up to todays minimum"};
  } else if (list == List::Green) {
    t = {" your Green Apples has been updated on todays leaderboard",
         " your Green Apples has been added to todays leaderboard",
         " your Green Apples not up to todays minimum"};
  } else if (list == List::CashOut) {
    t = {" your Withdrawal has been updated on todays leaderboard",
         " your Withdrawal has been added to todays leaderboard",
         " your Withdrawal is not up to todays minimum"};
  }
  switch (outcome) {
  case MergeOutcome::Updated:
    return t.updated;
  case MergeOutcome::Added:
    return t.added;
  case MergeOutcome::NotUpToMinimum:
    return t.below;
  case MergeOutcome::Kept:
    break;
  }
  return "";
}

void keepMinimum(List list, long long minimum) {
  const int m = static_cast<int>(minimum);
  if (list == List::AllTime) {
    NetworkScript::minHighScore = m;
  } else if (list == List::Today) {
    NetworkScript::minTodaysScore = m;
  } else if (list == List::Green) {
    NetworkScript::minApples = m;
  }
}

// The merge as a transaction step: who merges, the cap and the ceiling are fixed here, the value
// is read at every run, and every run starts from nothing the previous one found.
services::TransactionStep mergeStep(List list, std::size_t cap, std::function<double()> value) {
  const backend::OwnEntry own{backend::Identity::userName, backend::Identity::userID,
                              backend::Identity::photoUrl};
  const long long ceiling = ceilingOf(list);
  return [list, own, cap, ceiling, value = std::move(value)](const services::Json& current) {
    const double v = value();
    const backend::MergeResult merged = backend::mergeTopList(current, own, v, cap, ceiling);
    if (merged.minimum) {
      keepMinimum(list, *merged.minimum);
    }
    if (list == List::Today) {
      backend::PlayState::todaysScore = static_cast<int>(v);
    }
    if (merged.outcome != backend::MergeOutcome::Kept) {
      logInfo(own.userName + logText(list, merged.outcome));
    }
    return std::optional<services::Json>(merged.list);
  };
}

// An upload is a deferred task: it starts its transaction on the frame after the call and ends;
// nobody waits for the commit.
Routine upload(services::DatabaseReference lists, std::function<std::string()> path, List list,
               std::function<std::size_t()> cap, std::function<double()> value) {
  co_await NextFrame{};
  // A run given no competition database has no lists to merge into.
  if (!lists.valid()) {
    co_return;
  }
  lists.child(path()).runTransaction(mergeStep(list, cap(), std::move(value)));
}

double gameScore() {
  return backend::PlayState::score;
}

} // namespace

void NetworkScript::uploadHighScore(const std::string& id) {
  if (id.empty()) {
    startRoutine(upload(
        referenceList, [] { return std::string("leaderboard"); }, List::AllTime,
        [this] { return std::size_t(std::max(leaderBoardMax, 0)); }, gameScore));
    return;
  }
  updateTournament(id, "none", backend::PlayState::score);
  startRoutine(upload(
      referenceList, [id] { return "competitors/" + id; }, List::Tournament,
      [] {
        const auto& t = backend::PlayState::selectedTournament;
        return std::size_t(t ? std::max(t->max, 0) : 0);
      },
      gameScore));
}

void NetworkScript::uploadTodaysHighScore() {
  startRoutine(upload(
      referenceList, [] { return "leaderboards/leaderboard_day_" + std::to_string(curDay); },
      List::Today, [this] { return std::size_t(std::max(leaderBoardMax, 0)); }, gameScore));
}

void NetworkScript::uploadTodaysGreenApples() {
  if (curDay != wallClock().utc().tm_mday) {
    return;
  }
  startRoutine(upload(
      referenceList, [] { return "leaderboards/apple_leaderboard_day_" + std::to_string(curDay); },
      List::Green, [this] { return std::size_t(std::max(leaderBoardMax, 0)); },
      [] { return double(greenApples); }));
}

void NetworkScript::uploadCashOut() {
  if (approved != "yes" || !isMailVerfied) {
    return;
  }
  const float total = cashout;
  startRoutine(upload(
      referenceList, [] { return std::string("leaderboard_cashhh"); }, List::CashOut,
      [this] { return std::size_t(std::max(leaderBoardMax, 0)); },
      [total] {
        const NetworkScript* net = instance();
        return double(net ? net->cashout : total);
      }));
}

} // namespace zv
