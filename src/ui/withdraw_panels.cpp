// FruitUI's cash-out panel and the transaction history in the list panel, with the history's
// rows (TransactionChild).

#include "platform/engine/decimal.h"
#include "ui/screen_parts.h"
#include "ui/transaction_child.h"

#include <cmath>

namespace zv {

using namespace screen_parts;

void FruitUI::bindWithdraw(Binder& b) {
  b.component(cash1, "cash1");
  b.component(cash2, "cash2");
  b.component(cash3, "cash3");
  b.component(cash4, "cash4");
  b.component(withdrawal1Text, "withdrawal1Text");
  b.component(withdrawal2Text, "withdrawal2Text");
  b.component(withdrawal3Text, "withdrawal3Text");
  b.component(listHead2, "listHead2");
  b.object(withdrawButton, "withdrawButton");
  for (std::size_t i = 0; i < withdrawAmountButtons.size(); ++i) {
    b.object(withdrawAmountButtons[i], "withdraw" + std::to_string(i + 1) + "Button");
  }
  b.object(historyButton, "historyButton");
  b.object(withdrawPanelClose, "withdrawPanelClose");
}

void FruitUI::wireWithdraw() {
  wire(withdrawButton, [this] { openWithdrawPanel(); });
  for (std::size_t i = 0; i < withdrawAmountButtons.size(); ++i) {
    wire(withdrawAmountButtons[i], [i] {
      if (auto* net = NetworkScript::instance()) {
        net->withdrawFunds(int(i) + 1);
      }
    });
  }
  wire(historyButton, [this] { openTransactionList(); });
  wire(withdrawPanelClose, [this] { closeWithdrawPanel(); });
}

std::string FruitUI::getCurrency(float amount) {
  return "$" + decimalText(float(std::round(double(amount) * 100) / 100));
}

void FruitUI::openWithdrawPanel() {
  playButtonSound();
  if (userName.empty()) {
    if (auto* net = NetworkScript::instance()) {
      setText(net->loginText, "Log Into Your Account");
      show(net->userNamePanel, true);
    }
    return;
  }
  show(withdrawPanel, true);
  setText(cash1, getCurrency(funds1));
  setText(cash2, getCurrency(funds2));
  setText(cash3, getCurrency(funds3));
  setText(cash4, getCurrency(funds4));
  setText(withdrawal1Text, Strings::withdrawal1);
  const float paydate = NetworkScript::paydate;
  setText(withdrawal2Text, paydate != 0 ? "(" + Strings::withdrawal4 + decimalText(paydate) + "th)"
                                        : Strings::withdrawal2);
  setText(withdrawal3Text, Strings::withdrawal3);
}

void FruitUI::closeWithdrawPanel() {
  show(withdrawPanel, false);
  openFreeCashPanel();
}

void FruitUI::playCoinSound() {
  sound(Game::Sound::Coins);
}

void FruitUI::openTransactionList() {
  playButtonSound();
  show(listPanel, true);
  setText(listHead, "Transactions");
  setText(listHeadb, "Transactions");
  setText(listHead2, "");
  startRoutine(setupTransactionList());
}

Routine FruitUI::setupTransactionList() {
  if (!NetworkScript::CheckForInternetConnection(1)) {
    co_return;
  }
  Game::resetLeaderboard();
  Game::resetList();
  if (auto* net = NetworkScript::instance()) {
    net->retreiveTransactionHistory();
  }
  co_await WaitSeconds{1};
}

void FruitUI::setTransactionsData() {
  if (!NetworkScript::transactionReady || !showing(listPanel) || !Game::transactionItems.empty()) {
    return;
  }
  NetworkScript::transactionReady = false;
  GameObject* list = scene().findWithTag("ListView2");
  const auto& rows = NetworkScript::transactions;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    scene().instantiate(*transactionChild, list);
  }
  logInfo(std::to_string(rows.size()) + " transactions on the list");
}

void TransactionChild::bind(Binder& b) {
  b.component(info, "transactionChildText");
}

void TransactionChild::start() {
  auto& items = ZolvaneGameCode::transactionItems;
  index = int(items.size());
  const auto& rows = NetworkScript::transactions;
  if (info && std::size_t(index) < rows.size()) {
    info->text = rows[std::size_t(index)];
  }
  items.push_back(&gameObject());
}

} // namespace zv
