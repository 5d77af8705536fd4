#pragma once

// Strings, the class-wide texts the panels show in the chosen language.

#include <string>

#include <nlohmann/json.hpp>

namespace zv {

// The texts of the selected language, one class-wide field per key. Panels
// copy them into their labels when they open.
class Strings {
public:
  static inline std::string infoText;
  static inline std::string welcome;
  static inline std::string next;
  static inline std::string tap;
  static inline std::string skip;
  static inline std::string tutorial0;
  static inline std::string tutorial1;
  static inline std::string tutorial2;
  static inline std::string tutorial3;
  static inline std::string tutorial4;
  static inline std::string tutorial5;
  static inline std::string tutorial5b;
  static inline std::string tutorial6;
  static inline std::string tutorial6b;
  static inline std::string tutorial7;
  static inline std::string tutorial7b;
  static inline std::string tutorial8;
  static inline std::string tutorial9;
  static inline std::string tutorial9b;
  static inline std::string invite1;
  static inline std::string invite2;
  static inline std::string invite3;
  static inline std::string withdrawal1;
  static inline std::string withdrawal2;
  static inline std::string withdrawal3;
  static inline std::string withdrawal4;
  static inline std::string play;
  static inline std::string leaderboard;
  static inline std::string exit;
  static inline std::string earn;
  static inline std::string bidText;
  static inline std::string bidText2;
  static inline std::string surveyText;

  // Fills every text and the screen controller's tips for FruitUI::currency.
  // An unknown or empty key leaves everything as it was.
  static void setLanguage();

  // Every text back to empty, as at class set-up.
  static void resetClassState();
  // Every text by key, for the dump.
  static nlohmann::json snapshot();
};

} // namespace zv
