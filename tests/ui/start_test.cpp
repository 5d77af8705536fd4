/*
 * Boots the real scene and checks what the start screen shows, what a language pick changes, what
 * is read back from stored settings and what the menu's periodic tick does. Tests that need a
 * second run write into a data folder, either through the UI or with a Settings object, then boot
 * again on the same folder and read the results from class-wide fields and label texts. The tick
 * tests instead move the engine's clock forward, since the tick's effects appear only once enough
 * time has passed.
 */
#include "ui_fixture.h"

namespace zv::testing {
namespace {

using StartTest = UiFixture;

TEST_F(StartTest, AFirstRunIsEnglishAndAsksForTheLanguageOverTheMenu) {
  EXPECT_EQ(FruitUI::currency, "english");
  EXPECT_EQ(Strings::play, "Play");
  EXPECT_EQ(textOf("menutext1"), "Play");
  EXPECT_EQ(textOf("menutext2"), "Leaderboard");
  EXPECT_EQ(textOf("menutext3"), "Exit");
  EXPECT_TRUE(FruitUI::isNew);
  EXPECT_TRUE(shows("menuPanel"));
  EXPECT_TRUE(shows("currencyPanel"));
  EXPECT_FALSE(shows("tutorialPanel"));
  EXPECT_EQ(textOf("tokenText"), "+ 1");
  EXPECT_EQ(textOf("tipsText").rfind("Tip: ", 0), 0u);
  // Drops the five characters of "Tip: ", so that the rest can be looked up in the list. Any tip
  // in the list passes, so the test does not depend on which one was chosen.
  const std::string tip = textOf("tipsText").substr(5);
  EXPECT_NE(std::find(FruitUI::tips.begin(), FruitUI::tips.end(), tip), FruitUI::tips.end());
  EXPECT_EQ(engine->settings().getInt("spear1"), 1);
  EXPECT_EQ(FruitUI::thisLeaderboard, int(FruitUI::Leaderboard::All_Time_Scores));
}

TEST_F(StartTest, PickingALanguageOnAFirstRunOpensTheTutorial) {
  click("german");
  EXPECT_EQ(FruitUI::currency, "german");
  EXPECT_EQ(engine->settings().getString("language"), "german");
  EXPECT_FALSE(shows("currencyPanel"));
  EXPECT_TRUE(shows("tutorialPanel"));
  EXPECT_FALSE(FruitUI::isNew);
  EXPECT_EQ(textOf("menutext1"), "Abspielen");
  EXPECT_EQ(ui->curImage2->picture, "german");
  engine->frame();
  EXPECT_TRUE(TutorialScript::loaded);
  EXPECT_EQ(textOf("skipText"), Strings::skip);
  // Without this check the line above would also pass if both sides still held the English text.
  EXPECT_NE(Strings::skip, "Skip >>");
  // A later pick only changes the language, and the open tutorial's texts.
  click("curImage");
  EXPECT_TRUE(shows("currencyPanel"));
  click("english");
  EXPECT_TRUE(shows("tutorialPanel"));
  EXPECT_EQ(textOf("skipText"), "Skip >>");
  EXPECT_EQ(ui->curImage2->picture, "english");
  click("skipTutorial");
  EXPECT_FALSE(shows("tutorialPanel"));
  click("curImage");
  click("french");
  EXPECT_FALSE(shows("tutorialPanel"));
  EXPECT_EQ(textOf("menutext1"), "Jouer");
}

TEST_F(StartTest, ThePickedLanguageReadsOnTheMenuOfTheNextRun) {
  const auto dir = useDataDir();
  boot(720, 1280, dir);
  click("german");
  engine.reset();
  // The second boot gets the same path. Calling useDataDir() again would empty the folder and lose
  // the stored pick.
  boot(720, 1280, dir);
  EXPECT_EQ(FruitUI::currency, "german");
  EXPECT_FALSE(FruitUI::isNew);
  EXPECT_FALSE(shows("currencyPanel"));
  EXPECT_FALSE(shows("tutorialPanel"));
  EXPECT_EQ(textOf("menutext1"), "Abspielen");
  EXPECT_EQ(textOf("menutext2"), "Leaderboard");
  EXPECT_EQ(textOf("menutext3"), "Ausgang");
}

TEST_F(StartTest, AStoredKeyTheTableDoesNotKnowFallsBackToEnglish) {
  const auto dir = useDataDir();
  {
    // The inner block ends this Settings object before the engine boots on the same folder, and
    // flush() comes first so that the values are in the file by then.
    Settings s(dir / "settings.json");
    s.setString("language", "klingon");
    s.flush();
  }
  boot(720, 1280, dir);
  EXPECT_EQ(FruitUI::currency, "english");
  EXPECT_EQ(textOf("menutext1"), "Play");
  EXPECT_FALSE(FruitUI::isNew);
}

TEST_F(StartTest, TheStoredSpearIsEquippedAndNothingBelowOne) {
  struct Case {
    bool stored;
    int value;
    int equipped;
  };
  // With nothing stored the value is unused and spear 1 is equipped. A stored 0 or -4 is raised to
  // 1, while 7 is kept and gives "Spears/spear7".
  for (const Case c : {Case{false, 0, 1}, Case{true, 0, 1}, Case{true, -4, 1}, Case{true, 7, 7}}) {
    // Empties the folder in each round, so the case with nothing stored cannot see a value from
    // another round.
    const auto dir = useDataDir();
    if (c.stored) {
      Settings s(dir / "settings.json");
      s.setInt("currentSpear", c.value);
      s.flush();
    }
    boot(720, 1280, dir);
    const std::string picture = "Spears/spear" + std::to_string(c.equipped);
    EXPECT_EQ(FruitUI::equippedItem, c.equipped) << c.value;
    ASSERT_NE(FruitUI::currentSpear, nullptr);
    EXPECT_EQ(FruitUI::currentSpear->name, picture);
    EXPECT_EQ(ui->selectedItemImage->picture, picture);
    EXPECT_EQ(ui->selectedItemprice->text, "EQUIPPED");
    EXPECT_EQ(ui->peachIcon->picture, "blank");
    // The next round deletes this folder before it reaches boot(), so the engine using it has to
    // go first.
    engine.reset();
  }
}

TEST_F(StartTest, StoredMarksAreReadBack) {
  const auto dir = useDataDir();
  {
    Settings s(dir / "settings.json");
    s.setString("language", "italian");
    s.setString("hasRated", "true");
    // Only the stored text differs from hasRated above: "true" reads back as true, "yes" as false.
    s.setString("hasShared", "yes");
    s.setInt("leaderboardGuide", 1);
    s.setInt("version", 104);
    s.setString("consent", "no");
    s.flush();
  }
  boot(720, 1280, dir);
  EXPECT_TRUE(FruitUI::hasRated);
  EXPECT_FALSE(FruitUI::hasShared);
  EXPECT_TRUE(FruitUI::leaderboardGuide);
  EXPECT_EQ(FruitUI::newVersion, 104);
  EXPECT_EQ(FruitUI::consent, "no");
  EXPECT_EQ(textOf("menutext1"), "Giocare");
}

TEST_F(StartTest, APickWhileLoadingOnlyRefreshesTheMenuLabels) {
  // A text no language has, so finding "Play" afterwards proves that the label was written again.
  ui->menutext1->text = "stale";
  // While the load panel is up, a pick must not change or store the language, close the picker or
  // end the first run.
  ui->loadPanel->setActive(true);
  ui->selectCurrency("german");
  EXPECT_EQ(FruitUI::currency, "english");
  EXPECT_EQ(Strings::play, "Play");
  EXPECT_EQ(textOf("menutext1"), "Play");
  EXPECT_FALSE(engine->settings().hasKey("language"));
  EXPECT_TRUE(shows("currencyPanel"));
  EXPECT_TRUE(FruitUI::isNew);
  EXPECT_FALSE(shows("tutorialPanel"));
}

TEST_F(StartTest, TheTickRunsEveryOneAndAHalfSecondsAndShowsTheRewardButtonAtTheFirst) {
  EXPECT_FALSE(shows("greenRewardButton"));
  // Set before the first tick, yet the cash labels must keep showing "0" until that tick copies
  // the value.
  NetworkScript::myCash = 12.5f;
  std::vector<double> ticks;
  double lastSeen = -1;
  // Ticks are due at 1.5, 3.0, 4.5 and 6.0 seconds. Stopping at 6.2 leaves room for the fourth and
  // stays well short of a fifth at 7.5.
  while (engine->time() < 6.2) {
    engine->frame();
    // A tick is noticed by a change in lastUpdate. The test for a value above zero keeps the
    // starting value from counting as one.
    if (ui->lastUpdate != lastSeen && ui->lastUpdate > 0) {
      lastSeen = ui->lastUpdate;
      ticks.push_back(engine->time());
      if (ticks.size() == 1) {
        EXPECT_TRUE(shows("greenRewardButton"));
        EXPECT_EQ(textOf("cashTextMenu"), "12.5");
        EXPECT_EQ(textOf("cashTextGame"), "12.5");
      }
    } else if (ticks.empty()) {
      EXPECT_FALSE(shows("greenRewardButton")) << engine->time();
      EXPECT_EQ(textOf("cashTextMenu"), "0") << engine->time();
    }
  }
  ASSERT_EQ(ticks.size(), 4u);
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    // A tick can only happen on a frame, so it may land up to one 60th of a second away from its
    // due time.
    EXPECT_NEAR(ticks[i], 1.5 * double(i + 1), 1.0 / 60 + 1e-6) << i;
  }
}

TEST_F(StartTest, TheTickShowsTheNameAndStoresTheGamesPlayed) {
  // 1.6 seconds passes the first tick at 1.5. The 1.5 added below brings the clock to about 3.1,
  // past the second at 3.0.
  engine->advance(1.6);
  EXPECT_EQ(textOf("profileName"), "Guest");
  FruitUI::userName = "ann";
  Game::gamesPlayed = 9;
  engine->advance(1.5);
  EXPECT_EQ(textOf("profileName"), "ann");
  EXPECT_EQ(engine->settings().getInt("gamesPlayed"), 9);
}

TEST_F(StartTest, AJoinFinishedInTheBackgroundStartsTheGameAtTheNextTick) {
  click("english");
  ui->closeTutorial();
  ui->loadPanel->setActive(true);
  // Sets by hand the flag that a finished join leaves behind. The next tick has to clear it, swap
  // the panels and start the game exactly once.
  FruitUI::startGame = true;
  engine->advance(1.6);
  EXPECT_FALSE(FruitUI::startGame);
  EXPECT_FALSE(shows("loadPanel"));
  EXPECT_FALSE(shows("menuPanel"));
  EXPECT_TRUE(shows("UIPanel"));
  EXPECT_EQ(count("(Test) Game Restarting"), 1);
}

} // namespace
} // namespace zv::testing
