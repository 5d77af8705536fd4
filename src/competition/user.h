#pragma once

// A player row of a leaderboard or invite list. Plain data, no behaviour.

#include <string>

namespace zv {

// One player row of a leaderboard or invite list.
struct User {
  std::string name;
  std::string id;
  std::string refID;
  std::string referredBy;
  std::string email;
  std::string photoUrl;
  int score = 0;
  int coins = 0;
  float cash = 0;
  int games = 0;

  User() = default;
  User(std::string id_, std::string name_, std::string email_, std::string photoUrl_, int score_)
      : name(std::move(name_)), id(std::move(id_)), email(std::move(email_)),
        photoUrl(std::move(photoUrl_)), score(score_) {}
};

} // namespace zv
