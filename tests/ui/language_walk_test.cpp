// Every label of the scene reads in the chosen language: a walk over the whole scene in each of
// the seven, and the label table's own rules.

#include "ui_fixture.h"

#include <fstream>
#include <map>
#include <set>

namespace zv::testing {
namespace {

std::size_t column(std::string_view key) {
  const auto& keys = ui::languageKeys();
  return std::size_t(std::find(keys.begin(), keys.end(), key) - keys.begin());
}

// Every wording of both tables: its text in each language.
std::vector<std::array<std::string, 7>> allWordings() {
  std::vector<std::array<std::string, 7>> out;
  for (const ui::LabelTexts& l : ui::labelTexts()) {
    std::array<std::string, 7> w;
    std::copy(l.begin(), l.end(), w.begin());
    out.push_back(w);
  }
  for (const ui::TextField& f : ui::textFields()) {
    std::array<std::string, 7> w;
    for (std::size_t i = 0; i < 7; ++i) {
      w[i] = ui::languageTexts(ui::languageKeys()[i])->*f.member;
    }
    out.push_back(w);
  }
  return out;
}

class LanguageWalkTest : public UiFixture {
protected:
  // The labels and input hints of the whole scene, live and template, shown or not, that read
  // a wording of another language where `key` has its own.
  std::vector<std::string> untranslated(std::string_view key) {
    const std::size_t want = column(key);
    const auto wordings = allWordings();
    std::vector<std::string> found;
    auto check = [&](const GameObject& o, const std::string& text) {
      for (const auto& w : wordings) {
        if (text == w[want]) {
          return;
        }
      }
      for (const auto& w : wordings) {
        for (std::size_t i = 0; i < 7; ++i) {
          if (text == w[i]) {
            found.push_back(o.name + " reads \"" + text + "\" (" +
                            std::string(ui::languageKeys()[i]) + "), not \"" + w[want] + "\"");
            return;
          }
        }
      }
    };
    for (GameObject* top : {&engine->scene().root(), &engine->scene().templates()}) {
      top->visit([&](GameObject& o) {
        if (auto* t = o.get<Text>()) {
          check(o, t->text);
        }
        if (auto* f = o.get<InputField>()) {
          check(o, f->placeholder);
        }
      });
    }
    return found;
  }
};

TEST_F(LanguageWalkTest, EveryLabelReadsInTheLanguagePickedFromAnyOther) {
  ASSERT_TRUE(runUntil([&] { return !showing(object("loadPanel")); }, 15));
  // English first, then each language from the one before, and back to English.
  for (const char* key :
       {"english", "french", "german", "spanish", "italian", "portugese", "filipino", "english"}) {
    SCOPED_TRACE(key);
    ui->selectCurrency(key);
    engine->frame();
    ASSERT_EQ(FruitUI::currency, key);
    for (const std::string& fault : untranslated(key)) {
      ADD_FAILURE() << fault;
    }
  }
  EXPECT_EQ(textOf("moreGamesLabel"), "GAMES");
}

TEST_F(LanguageWalkTest, AStoredLanguageIsReadFromTheStart) {
  const auto dir = useDataDir();
  std::ofstream(dir / "settings.json") << R"({"language": "spanish"})";
  boot(720, 1280, dir);
  for (const std::string& fault : untranslated("spanish")) {
    ADD_FAILURE() << fault;
  }
  EXPECT_EQ(textOf("privacyButtonLabel"), "PRIVACIDAD");
  EXPECT_EQ(textOf("profileName"), "Invitado");
}

TEST(LabelTableTest, EveryWordingIsWholeAndReadsOneWayBackInEachLanguage) {
  for (const ui::LabelTexts& l : ui::labelTexts()) {
    for (const char* text : l) {
      ASSERT_NE(text, nullptr) << l[0];
      EXPECT_NE(std::string(text), "") << l[0];
    }
  }
  // A label moves from one language to the next by its wording: a label wording that reads like
  // another wording in one language could not be told apart from it.
  const auto wordings = allWordings();
  const std::size_t labels = ui::labelTexts().size();
  for (std::size_t i = 0; i < 7; ++i) {
    std::map<std::string, std::string> seen;
    for (std::size_t n = 0; n < wordings.size(); ++n) {
      const auto& w = wordings[n];
      auto it = seen.find(w[i]);
      EXPECT_TRUE(it == seen.end() || it->second == w[0])
          << ui::languageKeys()[i] << ": \"" << w[i] << "\" is both \"" << it->second << "\" and \""
          << w[0] << "\"";
      // The language table's own wordings may share one (its play and its first tutorial page
      // read the same in Filipino); only the label table's are kept to tell apart.
      if (n < labels) {
        seen.emplace(w[i], w[0]);
      }
    }
  }
}

TEST(LabelTableTest, TranslatedFindsAWordingFromItsLanguageOrFromEnglish) {
  struct Case {
    const char* text;
    const char* from;
    const char* to;
    const char* want;
  };
  const Case cases[] = {
      {"CLOSE", "english", "german", "SCHLIESSEN"},
      {"FERMER", "french", "italian", "CHIUDI"},
      // A label the code wrote in English while another language was chosen.
      {"CLOSE", "french", "spanish", "CERRAR"},
      // The language table's texts too.
      {"Jouer", "french", "german", "Abspielen"},
      // Names and numbers stay as they are.
      {"FACEBOOK", "english", "french", "FACEBOOK"},
      {"+300", "english", "filipino", "+300"},
      // An unknown language changes nothing.
      {"CLOSE", "english", "klingon", "CLOSE"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::translated(c.text, c.from, c.to), c.want) << c.text << " " << c.to;
  }
}

} // namespace
} // namespace zv::testing
