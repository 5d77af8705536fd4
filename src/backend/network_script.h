#pragma once

// The back-end client behaviour (NetworkScript) and NetworkScreen, the interface it shows
// notices and awards through.

#include "competition/user.h"
#include "platform/engine/behaviour.h"

#include <string>
#include <vector>

namespace zv {

class BehaviourRegistry;

// What the back-end client puts on the screen. The screen controller
// implements it; the client finds it among the scene's behaviours, so the
// back end needs nothing from the layers above it.
class NetworkScreen {
public:
  virtual ~NetworkScreen() = default;
  // A short notice, "" never.
  virtual void showNotice(const std::string& text) = 0;
  // The cash award panel with `message`, and the coin sound.
  virtual void showCashAward(const std::string& message) = 0;
};

// The back-end client. So far it holds the player-record mirror a game reads
// and writes; the service calls come with the back-end client proper.
class NetworkScript : public Behaviour {
public:
  const char* typeName() const override { return "NetworkScript"; }
  void start() override;
  void onDestroy() override;

  // Wallet and record mirror (class-wide).
  static inline int coins = 0;
  static inline int greenApples = 0;
  static inline int money = 0;
  static inline float myCash = 0;
  static inline int myGames = 0;
  static inline int myHighScore = 0;
  static inline bool blocked = false;
  static inline int b_strike = 0;
  static inline int curDay = 0;
  static inline User me;
  static inline int rewardDay = 0;
  static inline int watched = 0;
  // The last cash award, waiting for the next message pass.
  static inline float cashIncrease = 0;
  static inline std::string awardMessage;
  static inline std::string messageToast;
  // Rows of the list being shown; for a "top" tournament, its best rows.
  static inline std::vector<User> users;
  // Copies of the shared info node: the message of the day and the cash
  // tokens paid per validated invite.
  static inline std::string message;
  static inline float inviteReward = 0;

  // Puts every class-wide field back to its value at class set-up.
  static void resetClassState();

  // The live instance in the scene, or nullptr.
  static NetworkScript* instance();

  // Probe of the connectivity address; true when online.
  static bool CheckForInternetConnection(int num);
  // Probe, optionally save, and switch the pick-ups of play on or off.
  void CheckConnection(int update);
  void updateApples();
  void checkError();
  // Too many short games in a row: block new games from the server's day on.
  void botStrike();
  void uploadScore(const std::string& id, const std::string& status);
  void uploadHighScore(const std::string& id);
  // A cash award with its transaction entry; `text` follows " cash tokens"
  // and starts with a blank.
  void giveCash(float amount, const std::string& text);
  // A cash token picked up in play; saved with the next save.
  void giveMoney(float amount);
  // Saves the record with one transaction entry.
  void finalizeUpdateData(const std::string& childDate, const std::string& info);
  void checkSurveyPend();
  // Hand-offs the screen controller's tick runs on the main thread.
  void finalizeLogin();
  void checkLoad();
  // The message pass: the waiting notice and the waiting cash award, shown
  // through the scene's NetworkScreen.
  void checkMessage();

  // A cash award is waiting for the next message pass.
  bool award = false;
};

namespace backend {
void registerBehaviours(BehaviourRegistry& registry);
} // namespace backend

} // namespace zv
