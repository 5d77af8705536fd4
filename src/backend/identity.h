#pragma once

// Who is signed in: owned by the back end, where sign-in fills it.

#include <string>

namespace zv::backend {

// The screen controller and the game read these under their own names
// (FruitUI::email, GameScreen::userName and the rest are references to them).
struct Identity {
  static inline std::string userName;
  static inline std::string email;
  static inline std::string userID;
  static inline std::string photoUrl;
  static inline std::string refID;
};

} // namespace zv::backend
