#pragma once

// A tournament of the catalogue as the game reads it. Plain data, no behaviour.

#include <optional>
#include <string>
#include <vector>

namespace zv {

struct Picture;

// One tournament of the catalogue with the player's standing in it.
struct Tournament {
  std::string name;
  std::string id;
  std::string type;
  std::string info;
  std::string goal;
  // The drawn winners' uids of a "bid" tournament, none for the other types.
  std::optional<std::string> winner1ID;
  std::optional<std::string> winner2ID;
  std::optional<std::string> winner3ID;
  int fee = 0;
  float prize = 0;
  int max = 0;
  int day = 0;
  int hour = 0;
  int time = 0;
  int amount = 0;
  int shots = 0;
  int spears = 0;
  int plays = 0;
  float speed = 0;
  // The end as UTC seconds, where the catalogue gives it; else `day` and `hour` (UTC) decide.
  std::optional<long long> ends;
  bool used = false;
  bool hasEnded = false;
  bool ready = false;
  std::vector<std::string> curPlayers;
  const Picture* icon = nullptr;
};

} // namespace zv
