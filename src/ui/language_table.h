#pragma once

// The language table: the texts of one language by key.

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace zv {
class GameObject;
}

namespace zv::ui {

// Every text of one language, in the order of the fields of Strings. The
// invite text is split around the reward, which is filled in at run time.
struct LanguageTexts {
  const char* key;
  const char* infoText;
  const char* welcome;
  const char* next;
  const char* tap;
  const char* skip;
  const char* tutorial0;
  const char* tutorial1;
  const char* tutorial2;
  const char* tutorial3;
  const char* tutorial4;
  const char* tutorial5;
  const char* tutorial5b;
  const char* tutorial6;
  const char* tutorial6b;
  const char* tutorial7;
  const char* tutorial7b;
  const char* tutorial8;
  const char* tutorial9;
  const char* tutorial9b;
  const char* invitePrefix;
  const char* inviteSuffix;
  const char* invite2;
  const char* invite3;
  const char* withdrawal1;
  const char* withdrawal2;
  const char* withdrawal3;
  const char* withdrawal4;
  const char* play;
  const char* leaderboard;
  const char* exit;
  const char* earn;
  const char* bidText;
  const char* bidText2;
  const char* surveyText;
  std::array<const char*, 5> tips;
};

// A text field of the table by name, to walk every text of a language.
struct TextField {
  const char* name;
  const char* LanguageTexts::*member;
};
const std::array<TextField, 34>& textFields();

// The seven language keys, as stored and as the flags are named.
const std::array<std::string_view, 7>& languageKeys();

// nullptr for a key that is not one of the seven.
const LanguageTexts* languageTexts(std::string_view key);

// --- The scene's labels in every language (language_labels.cpp) ---

// One wording of the scene's labels, titles, captions or input hints in the seven languages, in
// the order of languageKeys(). In one language no two of them read the same.
using LabelTexts = std::array<const char*, 7>;
std::span<const LabelTexts> labelTexts();

// `text`, shown in the language `from`, in the language `to`: through the label table, then the
// texts of the language table; a text still in English is found as well. A text neither table
// has (a name, a number) comes back as it is.
std::string translated(std::string_view text, std::string_view from, std::string_view to);
// Every label and input hint under `top` (itself included), from `from` into `to`.
void translateLabels(GameObject& top, std::string_view from, std::string_view to);

// The game-over card's words in one language.
struct CardTexts {
  const char* key;
  const char* gameOver;
  const char* newBest;
  const char* best;
};
// English for a key that is not one of the seven.
const CardTexts& cardTexts(std::string_view key);

} // namespace zv::ui
