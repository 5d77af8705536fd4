// Reading a competition list into the rows of the leaderboard screen, a tournament's standings
// or the best score a "top" tournament's game plays against.

#include "backend/network_script.h"

#include "backend/play_state.h"
#include "backend/record_values.h"
#include "backend/top_list.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace zv {
namespace {

using services::Json;

// Loads one competition list into the shared `users` rows, for one of two purposes chosen by
// `ready`. The request clears the rows and ready flags, picks a path and reads asynchronously; the
// callback turns each entry into a row here, then either raises a ready flag for the screen or
// sorts the rows and sets topScore and startGame for a game. An entry without a usable score gives
// no row, while missing texts become empty strings.
std::optional<User> rowOf(const Json& entry) {
  const auto score = backend::numberOf<std::int32_t>(backend::member(entry, "score"));
  if (!score) {
    return std::nullopt;
  }
  auto text = [&](const char* key) {
    return backend::textOf(backend::member(entry, key)).value_or("");
  };
  return User(text("id"), text("userName"), "", text("photo"), *score);
}

} // namespace

// The day boards carry a day number in their path: with curDay 7, today's scores are at
// "leaderboards/leaderboard_day_7". A view that matches no case ends at the all-time list.
std::string NetworkScript::leaderboardPath(int view) {
  switch (Leaderboard(view)) {
  case Leaderboard::Top_Cashouts:
    return "leaderboard_cashhh";
  case Leaderboard::Todays_Scores:
    return "leaderboards/leaderboard_day_" + std::to_string(curDay);
  case Leaderboard::Todays_Apples:
    return "leaderboards/apple_leaderboard_day_" + std::to_string(curDay);
  case Leaderboard::Yesterdays_Apples:
    return "leaderboards/apple_leaderboard_day_" + std::to_string(yesterday);
  case Leaderboard::All_Time_Scores:
    break;
  }
  return "leaderboard";
}

void NetworkScript::retreiveLeaderboardData(const std::string& id, bool ready) {
  users.clear();
  leaderboardReady = tournLeaderboardReady = leaderboardEmpty = false;
  const std::string path = id.empty() ? leaderboardPath(thisLeaderboard) : "competitors/" + id;
  // Numbers the request so that only the newest reply counts. If read 4 is still pending when read
  // 5 starts, the reply to 4 sees 5 here and leaves `users` alone, so rows of two lists never mix.
  const int read = ++leaderboardRead;
  // A "top" game waits for this read with its fee paid: a read that fails gives the fee back.
  auto failed = [this, ready, id] {
    // The selection is looked up when the failure happens, so the fee goes back only while the
    // same tournament is still selected.
    const auto t = backend::PlayState::selectedTournament;
    if (!ready && !id.empty() && t && t->id == id) {
      refundFee(t->fee, t->name);
    }
  };
  if (!referenceList.valid()) {
    logError("leaderboard " + path + ": no competition database");
    failed();
    return;
  }
  referenceList.child(path).getValue([this, g = guard(), read, path, id, ready,
                                      failed](const services::Result<services::Snapshot>& r) {
    if (g.expired() || read != leaderboardRead) {
      return;
    }
    if (!r.done()) {
      logError("leaderboard " + path + ": " + r.error);
      failed();
      return;
    }
    if (!r.value.exists() && !ready) {
      startGame = true;
    }
    const std::vector<Json> entries = backend::listOf(r.value.value);
    // One unusable entry abandons the list: no ready flag is raised, and the rest is not read.
    for (const Json& entry : entries) {
      auto row = rowOf(entry);
      if (!row) {
        logError("leaderboard " + path + ": an entry's score is not a whole number");
        failed();
        return;
      }
      users.push_back(std::move(*row));
    }
    if (ready) {
      (id.empty() ? leaderboardReady : tournLeaderboardReady) = true;
    } else {
      // Scores 40, 90, 75 become 90, 75, 40, which makes topScore 90. Rows read for the screen
      // keep the list's own order.
      std::stable_sort(users.begin(), users.end(),
                       [](const User& a, const User& b) { return a.score > b.score; });
      // No one has played yet: nothing to beat.
      topScore = users.empty() ? 0 : users.front().score;
      startGame = true;
    }
    // The placeholder row is for the general boards only; leaderboardEmpty tells it from a real
    // entry.
    if (entries.empty() && id.empty() && ready) {
      leaderboardEmpty = true;
      users.emplace_back("", kNoUsers, "", "", 0);
      leaderboardReady = true;
    }
  });
  if (curDay != wallClock().utc().tm_mday) {
    if (NetworkScreen* s = screen()) {
      s->showNotice("Restart game to reset for New Day");
    }
  }
}

} // namespace zv
