// Strings: the texts of the chosen language, set from the language table.

#include "ui/strings.h"

#include "backend/network_script.h"
#include "platform/engine/decimal.h"
#include "ui/fruit_ui.h"
#include "ui/language_table.h"

#include <array>
#include <utility>

namespace zv {

// Copies the texts of the language that belongs to FruitUI::currency. A currency without a table
// entry leaves the present texts untouched. Since these are copies, a later change of currency or
// inviteReward shows only after another call.
void Strings::setLanguage() {
  const ui::LanguageTexts* l = ui::languageTexts(FruitUI::currency);
  if (!l) {
    return;
  }
  const float reward = 2 * NetworkScript::inviteReward;
  // The invitation text names twice the invite reward, and a reward of 0 falls back to 600. With
  // an inviteReward of 250, the number placed between prefix and suffix in invite1 is 500.
  const std::string n = decimalText(reward == 0 ? 600.0f : reward);
  infoText = l->infoText;
  welcome = l->welcome;
  next = l->next;
  tap = l->tap;
  skip = l->skip;
  tutorial0 = l->tutorial0;
  tutorial1 = l->tutorial1;
  tutorial2 = l->tutorial2;
  tutorial3 = l->tutorial3;
  tutorial4 = l->tutorial4;
  tutorial5 = l->tutorial5;
  tutorial5b = l->tutorial5b;
  tutorial6 = l->tutorial6;
  tutorial6b = l->tutorial6b;
  tutorial7 = l->tutorial7;
  tutorial7b = l->tutorial7b;
  tutorial8 = l->tutorial8;
  tutorial9 = l->tutorial9;
  tutorial9b = l->tutorial9b;
  invite1 = std::string(l->invitePrefix) + n + l->inviteSuffix;
  invite2 = l->invite2;
  invite3 = l->invite3;
  withdrawal1 = l->withdrawal1;
  withdrawal2 = l->withdrawal2;
  withdrawal3 = l->withdrawal3;
  withdrawal4 = l->withdrawal4;
  play = l->play;
  leaderboard = l->leaderboard;
  exit = l->exit;
  earn = l->earn;
  bidText = l->bidText;
  bidText2 = l->bidText2;
  surveyText = l->surveyText;
  // The loop runs over FruitUI::tips, so each language must supply at least that many tips.
  for (std::size_t i = 0; i < FruitUI::tips.size(); ++i) {
    FruitUI::tips[i] = l->tips[i];
  }
}

namespace {
// Every field by its key, in table order.
const std::array<std::pair<const char*, std::string*>, 33>& fields() {
  using S = Strings;
  // Built once and holding pointers to the static fields, so clearing or reading through it always
  // reaches the current texts. The size must match the entries: a spare slot would hold a null
  // pointer, which resetClassState and snapshot would follow.
  static const std::array<std::pair<const char*, std::string*>, 33> all = {{
      {"infoText", &S::infoText},
      {"welcome", &S::welcome},
      {"next", &S::next},
      {"tap", &S::tap},
      {"skip", &S::skip},
      {"tutorial0", &S::tutorial0},
      {"tutorial1", &S::tutorial1},
      {"tutorial2", &S::tutorial2},
      {"tutorial3", &S::tutorial3},
      {"tutorial4", &S::tutorial4},
      {"tutorial5", &S::tutorial5},
      {"tutorial5b", &S::tutorial5b},
      {"tutorial6", &S::tutorial6},
      {"tutorial6b", &S::tutorial6b},
      {"tutorial7", &S::tutorial7},
      {"tutorial7b", &S::tutorial7b},
      {"tutorial8", &S::tutorial8},
      {"tutorial9", &S::tutorial9},
      {"tutorial9b", &S::tutorial9b},
      {"invite1", &S::invite1},
      {"invite2", &S::invite2},
      {"invite3", &S::invite3},
      {"withdrawal1", &S::withdrawal1},
      {"withdrawal2", &S::withdrawal2},
      {"withdrawal3", &S::withdrawal3},
      {"withdrawal4", &S::withdrawal4},
      {"play", &S::play},
      {"leaderboard", &S::leaderboard},
      {"exit", &S::exit},
      {"earn", &S::earn},
      {"bidText", &S::bidText},
      {"bidText2", &S::bidText2},
      {"surveyText", &S::surveyText},
  }};
  return all;
}
} // namespace

// Empties each text listed in fields(); the tips belong to FruitUI and are not touched. A new
// field must be added to that list to be cleared here and to appear in snapshot.
void Strings::resetClassState() {
  for (auto& [name, field] : fields()) {
    field->clear();
  }
}

// Returns copies, so later language changes do not alter a snapshot already taken. The JSON object
// sorts its keys by name, so the table order is not kept.
nlohmann::json Strings::snapshot() {
  nlohmann::json out = nlohmann::json::object();
  for (auto& [name, field] : fields()) {
    out[name] = *field;
  }
  return out;
}

} // namespace zv
