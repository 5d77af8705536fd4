#pragma once

// A tournament of the catalogue as the game reads it. Plain data, no behaviour.

#include <string>
#include <vector>

namespace zv {

struct Picture;

// One tournament of the catalogue with the player's standing in it. Only the
// fields a game reads are filled so far; the catalogue fills the rest.
struct Tournament {
  std::string name;
  std::string id;
  std::string type;
  std::string info;
  std::string goal;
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
  bool used = false;
  bool hasEnded = false;
  bool ready = false;
  std::vector<std::string> curPlayers;
  const Picture* icon = nullptr;
};

} // namespace zv
