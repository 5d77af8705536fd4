#pragma once

// TransactionChild, one row of the transaction history.

#include "platform/engine/behaviour.h"

namespace zv {

class Text;

// A placed history row: it takes the next text of NetworkScript::transactions when it starts.
class TransactionChild : public Behaviour {
public:
  const char* typeName() const override { return "TransactionChild"; }
  void bind(Binder& b) override;
  void start() override;

  int index = 0;
  Text* info = nullptr;
};

} // namespace zv
