#pragma once

// One row of the tournament list (TournamentChildScript): it shows its tournament and opens it.

#include "competition/tournament.h"
#include "platform/engine/behaviour.h"

#include <memory>

namespace zv {

class Image;
class Text;

class TournamentChildScript : public Behaviour {
public:
  const char* typeName() const override { return "TournamentChildScript"; }
  void bind(Binder& b) override;
  void start() override;
  void update() override;
  // Makes the row's tournament the selected one and opens the join panel.
  void joinGame();

  int index = 0;
  std::shared_ptr<Tournament> tournament;
  Text* name = nullptr;
  Text* info = nullptr;
  Text* feeLabel = nullptr;
  Text* fee = nullptr;
  Text* prize = nullptr;
  Text* timeLeft = nullptr;
  Text* position = nullptr;
  Image* icon = nullptr;

private:
  double lastUpdate_ = 0;
};

} // namespace zv
