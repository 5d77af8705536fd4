#pragma once

// RefChildScript, one row of the referral panel.

#include "platform/engine/behaviour.h"

#include <memory>
#include <string>

namespace zv {

class GameObject;
class Image;
class Text;

// A placed invite row: it shows the next invite of NetworkScript::invites when it starts, with a
// star while that invite is still to be paid for.
class RefChildScript : public Behaviour {
public:
  const char* typeName() const override { return "RefChildScript"; }
  void bind(Binder& b) override;
  void start() override;

  int index = 0;
  Text* name = nullptr;
  Text* indexText = nullptr;
  Text* cash = nullptr;
  Image* avatar = nullptr;
  GameObject* star = nullptr;

private:
  void showPicture(const std::string& url);
  // A download answering after the row is gone does nothing.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

} // namespace zv
