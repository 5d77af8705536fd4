/*
 * Checks the table of interface texts, first for gaps in any language and then for fixed wordings.
 * The first test walks the table's own lists of keys and fields, so a language or field added to
 * those lists is covered without a change here. The second compares seven languages with texts
 * written out in the test.
 */
#include "ui/language_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zv::ui {
namespace {

TEST(LanguageTableTest, EveryLanguageFillsEveryText) {
  for (auto key : languageKeys()) {
    const LanguageTexts* l = languageTexts(key);
    ASSERT_NE(l, nullptr) << key;
    for (const TextField& f : textFields()) {
      // The field is reached through a member pointer, which lets one loop read every listed text.
      const char* text = l->*f.member;
      // Has to stop the test here, since building a std::string from null on the next line is
      // undefined.
      ASSERT_NE(text, nullptr) << key << " " << f.name;
      EXPECT_NE(std::string(text), "") << key << " " << f.name;
    }
    // A set drops duplicates, so a size of 5 means five different tips.
    std::set<std::string> tips;
    for (const char* tip : l->tips) {
      ASSERT_NE(tip, nullptr) << key;
      tips.insert(tip);
    }
    EXPECT_EQ(tips.size(), 5u) << key;
    EXPECT_STREQ(l->leaderboard, "Leaderboard") << key;
  }
  EXPECT_EQ(languageTexts("klingon"), nullptr);
  // Keys are case-sensitive: "english" is found, "English" is not.
  EXPECT_EQ(languageTexts("English"), nullptr);
}

TEST(LanguageTableTest, FixedWordsHoldInEveryLanguage) {
  struct Want {
    const char* key;
    const char* prefix;
    const char* suffix;
    const char* play;
    const char* exit;
    const char* earn;
  };
  // Each prefix ends with a space and each suffix starts with one, so an amount put between them
  // needs no spaces of its own.
  const Want want[] = {
      {"english", "Get ", " cash tokens for every 2 friends you invite !!!", "Play", "Exit",
       "EARN MORE!"},
      {"french", "Obtenez ", " cash pour 2 amis que vous invitez !!!", "Jouer", "sortir",
       "GAGNE PLUS!"},
      {"german", "Holen Sie sich ", " Bargeld für jeweils 2 Freunde, die Sie einladen !!!",
       "Abspielen", "Ausgang", "VERDIENEN SIE MEHR!"},
      {"spanish", "¡Consigue ", " efectivo por cada 2 amigos que invitas!", "Tocar", "Salida",
       "¡GANAR MAS!"},
      {"italian", "Ottieni ", " contanti per ogni 2 amici che inviti !!!", "Giocare", "Uscita",
       "GUADAGNA DI PIÙ!"},
      {"portugese", "Ganhe ", " em dinheiro para cada 2 amigos que você convidar !!!", "Toque",
       "Saída", "GANHAR MAIS!"},
      {"filipino", "Kumuha ng ", " cash para sa bawat 2 kaibigan na iniimbitahan mo !!!", "Maglaro",
       "Exit", "KUMITA PA PA!"},
  };
  for (const auto& w : want) {
    const LanguageTexts* l = languageTexts(w.key);
    ASSERT_NE(l, nullptr) << w.key;
    EXPECT_STREQ(l->invitePrefix, w.prefix);
    EXPECT_STREQ(l->inviteSuffix, w.suffix);
    EXPECT_STREQ(l->play, w.play);
    EXPECT_STREQ(l->exit, w.exit);
    EXPECT_STREQ(l->earn, w.earn);
  }
}

} // namespace
} // namespace zv::ui
