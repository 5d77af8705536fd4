#pragma once

// ItemScript, one look in the spear market's grids.

#include "platform/engine/behaviour.h"

namespace zv {

class Image;
class Text;
struct Picture;

// One look of the spear market's grid.
class ItemScript : public Behaviour {
public:
  const char* typeName() const override { return "ItemScript"; }
  void bind(Binder& b) override;
  void start() override;
  void update() override;

  int index = 0;
  int picNum = 0;
  int price = 0;
  int has = 0;
  Image* image = nullptr;
  Image* back = nullptr;
  Image* peach = nullptr;
  Text* priceText = nullptr;
  const Picture* blank = nullptr;

  // The look picked last is owned.
  static inline bool hasItem = false;

  void selectItem();
};

namespace economy {

// Stored ownership of look n (1 to 24) and the picture it is drawn with.
bool ownsSpear(int look);
const Picture* spearPicture(int look);

} // namespace economy

} // namespace zv
