/*
 * Drives the tutorial panel in a running scene through simulated taps and button clicks, then
 * reads back page numbers, texts and visible objects. Page turning is checked by tap, by held
 * finger and by the next button, along with what blocks a turn: the opening lock, the language
 * picker and a press on the skip button. Tests that need both decks boot once per green setting
 * and set the static flags after the boot, before opening the panel.
 */
#include "ui_fixture.h"

namespace zv::testing {
namespace {

class TutorialTest : public UiFixture {
protected:
  // The base call must come first: it boots the scene and fills in the ui pointer used below.
  void SetUp() override {
    UiFixture::SetUp();
    // A returning player's start: the language is known, the picker closed.
    ui->currencyPanel->setActive(false);
    FruitUI::isNew = false;
  }
  int page() const { return ui->tutorial->currentPage(); }
  void open() {
    click("tutorialButton");
    engine->frame();
  }
  // Just past the three-second lock, so the next tap counts.
  void waitOutTheLock() { engine->advance(3.05); }
};

TEST_F(TutorialTest, TapsInTheFirstThreeSecondsAreIgnored) {
  open();
  EXPECT_TRUE(TutorialScript::loaded);
  EXPECT_EQ(page(), 0);
  EXPECT_EQ(textOf("welcomeText"), "Welcome");
  EXPECT_EQ(textOf("tutorial0Text"), Strings::tutorial0);
  // Taps land about 0, 0.5, 1, 1.5 and 2 seconds in. The loop ends near 2.5, and the 0.6 after it
  // brings the total past 3.
  for (int i = 0; i < 5; ++i) {
    tap();
    engine->advance(0.5);
  }
  EXPECT_EQ(page(), 0);
  engine->advance(0.6);
  tap();
  EXPECT_EQ(page(), 1);
}

TEST_F(TutorialTest, PagesFollowInOrderAndTheGreenPageOnlyWhenTheGreenBoardIsOn) {
  for (bool green : {true, false}) {
    boot();
    // The boot loaded a new scene, so the picker closed in SetUp has to be closed again here.
    ui->currencyPanel->setActive(false);
    Game::isGreen = green;
    ASSERT_TRUE(Game::isNew);
    open();
    waitOutTheLock();
    std::vector<int> seen = {page()};
    // The limit of 12 ends the loop even if the panel never closes; the longer deck needs ten
    // taps.
    for (int i = 0; i < 12 && shows("tutorialPanel"); ++i) {
      tap();
      // The tap on the last page closes the panel, so there is no further page to record.
      if (shows("tutorialPanel")) {
        seen.push_back(page());
      }
    }
    // Without the green board page 5 drops out but later pages keep their numbers: 4 is followed
    // by 6.
    const std::vector<int> want = green ? std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}
                                        : std::vector<int>{0, 1, 2, 3, 4, 6, 7, 8, 9};
    EXPECT_EQ(seen, want) << "green " << green;
    EXPECT_FALSE(shows("tutorialPanel"));
    EXPECT_FALSE(Game::isNew);
    EXPECT_TRUE(ui->tutorial->p0->activeSelf()) << "ready for the next opening";
    // Opened again: page 0, and the first tap counts.
    open();
    EXPECT_EQ(page(), 0);
    tap();
    EXPECT_EQ(page(), 1);
  }
}

TEST_F(TutorialTest, AHeldFingerTurnsOnePage) {
  open();
  waitOutTheLock();
  engine->input().touchDown({360, 900});
  // The finger stays down for 30 frames, yet only the initial press may count as a turn.
  for (int i = 0; i < 30; ++i) {
    engine->frame();
  }
  EXPECT_EQ(page(), 1);
  engine->input().touchUp();
  // Gives the release a frame of its own, so the following tap is a new press.
  engine->frame();
  tap();
  EXPECT_EQ(page(), 2);
}

TEST_F(TutorialTest, SkippingKeepsThePageAndShowsTheMessageOfTheDay) {
  open();
  waitOutTheLock();
  for (int i = 0; i < 3; ++i) {
    tap();
  }
  ASSERT_EQ(page(), 3);
  click("skipTutorial");
  EXPECT_FALSE(shows("tutorialPanel"));
  EXPECT_FALSE(shows("messageDialog")) << "no message of the day";
  EXPECT_TRUE(Game::isNew) << "skipping leaves the player new";
  open();
  EXPECT_EQ(page(), 3);
  // Set between the two skips: the same click that showed no dialog before must show one now.
  NetworkScript::message = "Double apples today!";
  click("skipTutorial");
  EXPECT_TRUE(shows("messageDialog"));
  EXPECT_EQ(textOf("messageText"), "Double apples today!");
}

TEST_F(TutorialTest, PressingTheSkipButtonDoesNotTurnThePage) {
  open();
  waitOutTheLock();
  GameObject* skip = object("skipTutorial");
  const Vec3 at = skip->position();
  // The press is split from the click so the page can be checked while the finger is still down on
  // the button.
  engine->input().touchDown(at.xy());
  engine->frame();
  EXPECT_EQ(page(), 0);
  engine->input().touchUp();
  skip->get<Button>()->click();
  engine->frame();
  EXPECT_FALSE(shows("tutorialPanel"));
  open();
  EXPECT_EQ(page(), 0);
}

TEST_F(TutorialTest, NothingTurnsWhileTheLanguagePickerShows) {
  open();
  waitOutTheLock();
  ui->openCurrencyPanel();
  tap();
  tap();
  EXPECT_EQ(page(), 0);
  click("spanish");
  EXPECT_EQ(textOf("welcomeText"), Strings::welcome);
  EXPECT_EQ(ui->curImage2->picture, "spanish");
  // Choosing a language lets taps through again, and the two made under the picker were not saved
  // up.
  tap();
  EXPECT_EQ(page(), 1);
}

TEST_F(TutorialTest, TheNextButtonTurnsThePageAndTheDotsMarkIt) {
  for (bool green : {true, false}) {
    SCOPED_TRACE(green);
    boot();
    ui->currencyPanel->setActive(false);
    ZolvaneGameCode::isGreen = green;
    ZolvaneGameCode::isNew = true;
    open();
    // The button is pressed on purpose: no lock on it.
    std::vector<int> seen;
    for (int i = 0; i < 10 && shows("tutorialPanel"); ++i) {
      seen.push_back(page());
      const GameObject* row = object("tutDots");
      int marked = -1;
      int dots = 0;
      // The index counts inactive dots too, so it matches page numbers: with green off, page 6 is
      // marked at child 6 although only nine dots are active.
      for (std::size_t d = 0; d < row->children().size(); ++d) {
        const GameObject& dot = *row->children()[d];
        if (!dot.activeSelf()) {
          continue;
        }
        ++dots;
        // A dot wider than 24 is the marked one; -1 means none has been found yet.
        if (dot.size.x > 24) {
          EXPECT_EQ(marked, -1) << "one dot marked";
          marked = int(d);
        }
      }
      EXPECT_EQ(dots, green ? 10 : 9);
      EXPECT_EQ(marked, page());
      // Every page shows its own picture.
      EXPECT_TRUE(shows("p" + std::to_string(page()) + "Picture"));
      click("nextButton");
      engine->frame();
    }
    const std::vector<int> deck = green ? std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}
                                        : std::vector<int>{0, 1, 2, 3, 4, 6, 7, 8, 9};
    EXPECT_EQ(seen, deck);
    EXPECT_FALSE(shows("tutorialPanel"));
    EXPECT_FALSE(ZolvaneGameCode::isNew);
  }
}

} // namespace
} // namespace zv::testing
