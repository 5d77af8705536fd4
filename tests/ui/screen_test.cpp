/*
 * Boots the real scene through the fixture and checks what its panels show, where they lie on the
 * screen and how they change from frame to frame. A test typically writes class-wide fields of
 * FruitUI or NetworkScript, or calls the controller, then runs frames and reads the objects back.
 * Those fields belong to no single engine, so a test that needs another start boots again or drops
 * the engine first. Positions are compared in screen pixels through onScreen, and listRead plays
 * the part of the back end handing over a leaderboard.
 */
#include "ui_fixture.h"

#include <nlohmann/json.hpp>

#include <sstream>

namespace zv::testing {
namespace {

using ScreenTest = UiFixture;

// Any focus change, gained or lost, uses up the waiting bonus and sets it back to 0. Codes 1 and 2
// open the award panel with 300 and set hasRated or hasShared; 11 and 22 only bring up a notice
// and leave both flags false.
TEST_F(ScreenTest, FocusChangesGrantTheBonusWaitingOnce) {
  struct Case {
    int bonus;
    bool focused;
    bool award;
    const char* notice;
  };
  const Case cases[] = {{1, false, true, nullptr},
                        {2, true, true, nullptr},
                        {11, false, false, "Already used Rate bonus"},
                        {22, true, false, "Already used Share bonus"}};
  for (const Case& c : cases) {
    // Both boots of a case use this directory, so the second start can find what the first one
    // stored.
    const auto dir = useDataDir();
    boot(720, 1280, dir);
    FruitUI::bonus = c.bonus;
    engine->setFocus(c.focused);
    engine->frame();
    EXPECT_EQ(FruitUI::bonus, 0) << c.bonus;
    EXPECT_EQ(shows("awardPanel"), c.award) << c.bonus;
    if (c.award) {
      EXPECT_EQ(textOf("awardText"), "+300");
      EXPECT_EQ(FruitUI::award, 300);
    }
    EXPECT_EQ(FruitUI::hasRated, c.bonus == 1) << c.bonus;
    EXPECT_EQ(FruitUI::hasShared, c.bonus == 2) << c.bonus;
    EXPECT_EQ(engine->settings().getString("hasRated") == "true", c.bonus == 1);
    EXPECT_EQ(engine->settings().getString("hasShared") == "true", c.bonus == 2);
    EXPECT_EQ(FruitUI::lastNotice(), c.notice ? c.notice : "") << c.bonus;
    if (c.notice) {
      EXPECT_TRUE(shows("notice"));
      EXPECT_EQ(textOf("noticeText"), c.notice);
    }
    // The bonus went with the first change: the next one shows nothing.
    ui->awardPanel->setActive(false);
    // Focus flips the other way, so this is a real second change whichever way the case began.
    engine->setFocus(!c.focused);
    engine->frame();
    EXPECT_FALSE(shows("awardPanel")) << c.bonus;
    if (c.notice) {
      // Still one after two focus changes: the notice was not given again.
      EXPECT_EQ(count(c.notice), 1) << c.bonus;
    }
    // The first engine is gone before the directory is booted again, so the flags are checked
    // across a restart.
    engine.reset();
    boot(720, 1280, dir);
    EXPECT_EQ(FruitUI::hasRated, c.bonus == 1) << "stored, " << c.bonus;
    EXPECT_EQ(FruitUI::hasShared, c.bonus == 2) << "stored, " << c.bonus;
    engine.reset();
  }
}

// An object's rectangle on the screen, in pixels.
struct Rect {
  // The y axis points up, so bottom is the smaller number and top the larger.
  float left, bottom, right, top;
};

Rect onScreen(const GameObject& o) {
  // The offsets move the corners away from the plain size: a width of 100 with offsetMin.x of 10
  // puts the left edge at -40 instead of -50. Only two opposite corners are mapped, which
  // describes an object that is not turned.
  const Vec2 low = o.transformPoint({-o.size.x / 2 + o.offsetMin.x, -o.size.y / 2 + o.offsetMin.y});
  const Vec2 high = o.transformPoint({o.size.x / 2 + o.offsetMax.x, o.size.y / 2 + o.offsetMax.y});
  return {low.x, low.y, high.x, high.y};
}

TEST_F(ScreenTest, TheLeaderboardIsACentredColumnThatFollowsTheScreen) {
  struct Case {
    int width;
    int height;
  };
  // The sizes run from narrow and tall to wider than high, because the column has to fit both the
  // width and the height.
  for (const Case& c : {Case{720, 1280}, Case{1080, 1920}, Case{720, 1560}, Case{600, 800},
                        Case{1280, 720}, Case{600, 1280}}) {
    boot(c.width, c.height);
    ui->leaderboardPanel->setActive(true);
    engine->frame();
    engine->frame();
    std::ostringstream where;
    where << c.width << "x" << c.height;
    const float w = float(c.width);
    const float h = float(c.height);
    // The panel covers the screen exactly: nothing under it shows at an edge.
    const Rect panel = onScreen(*ui->leaderboardPanel);
    EXPECT_NEAR(panel.left, 0, 0.5f) << where.str();
    EXPECT_NEAR(panel.bottom, 0, 0.5f) << where.str();
    EXPECT_NEAR(panel.right, w, 0.5f) << where.str();
    EXPECT_NEAR(panel.top, h, 0.5f) << where.str();
    // The list: centred, on the screen, between the view buttons and CLOSE / SHARE.
    const Rect list = onScreen(*ui->leaderboard);
    EXPECT_NEAR((list.left + list.right) / 2, w / 2, 0.5f) << where.str();
    EXPECT_GE(list.left, 0) << where.str();
    EXPECT_LE(list.right, w) << where.str();
    const Rect row = onScreen(*object("switchButton"));
    const Rect closeButton = onScreen(*object("close"));
    const Rect share = onScreen(*object("leaderboardShare"));
    EXPECT_LT(list.top, row.bottom) << where.str();
    EXPECT_GT(list.bottom, std::max(closeButton.top, share.top)) << where.str();
    // It takes the height the screen gives: no more than a button's room to either row.
    const float room = closeButton.top - closeButton.bottom;
    // The room is the height of the CLOSE button. Together with the checks above, each gap must be
    // more than nothing and less than one button.
    EXPECT_LT(row.bottom - list.top, room) << where.str();
    EXPECT_LT(list.bottom - closeButton.top, room) << where.str();
    // The scroll view and its content lie inside the list, as wide as each other.
    const Rect view = onScreen(*ui->listScroll);
    // The comparisons are strict on all four sides, so the list keeps a visible border around the
    // scroll view.
    EXPECT_GT(view.left, list.left) << where.str();
    EXPECT_LT(view.right, list.right) << where.str();
    EXPECT_GT(view.bottom, list.bottom) << where.str();
    EXPECT_LT(view.top, list.top) << where.str();
    const Rect content = onScreen(*ui->listView);
    EXPECT_NEAR(content.left, view.left, 0.5f) << where.str();
    EXPECT_NEAR(content.right, view.right, 0.5f) << where.str();
    // CLOSE and SHARE: one row, centred as a pair.
    EXPECT_NEAR((closeButton.left + share.right) / 2, w / 2, 0.5f) << where.str();
    EXPECT_NEAR(closeButton.bottom, share.bottom, 0.5f) << where.str();
    EXPECT_LT(closeButton.right, share.left) << where.str();
  }
}

TEST_F(ScreenTest, AHiddenLeaderboardIsLeftAlone) {
  boot(720, 1000);
  engine->frame();
  // With the panel hidden a frame leaves both sizes as they were, even on a screen 1000 high; the
  // fitting tested above applies to a shown panel.
  EXPECT_EQ(ui->leaderboard->size, (Vec2{640, 1000}));
  EXPECT_EQ(ui->listScroll->size, (Vec2{640, 800}));
}

// The list the back end read, as it leaves it for the screen's tick.
void listRead(const std::vector<User>& users, bool empty) {
  // The users and the empty flag are in place before leaderboardReady goes up, so a tick that sees
  // the flag finds the whole list.
  NetworkScript::users = users;
  NetworkScript::leaderboardEmpty = empty;
  NetworkScript::leaderboardReady = true;
}

TEST_F(ScreenTest, TheConnectingNoticeGoesOnceTheListIsRead) {
  // In the first round the connecting notice is still up when the list arrives and must go. In the
  // second "Saved" has taken its place and must stay, so the notice may only be closed when it is
  // the connecting one.
  for (bool another : {false, true}) {
    boot();
    ui->leaderboardPanel->setActive(true);
    FruitUI::showMessage(NetworkScript::kConnecting);
    engine->frame();
    ASSERT_TRUE(shows("notice"));
    if (another) {
      FruitUI::showMessage("Saved");
      engine->frame();
    }
    listRead({User("a", "Ann", "", "", 7)}, false);
    // One tick places the rows, well inside the notice's own two seconds.
    engine->advance(1.6);
    // The row proves that the list was taken in, so the notice check below does not pass or fail
    // merely because the tick had not come.
    ASSERT_EQ(Game::leaderboardItems.size(), 1u) << another;
    EXPECT_EQ(shows("notice"), another) << "only the connecting notice goes";
  }
}

TEST_F(ScreenTest, TheEmptyListsPlaceholderIsCentredInItsRow) {
  for (auto [w, h] : {std::pair{720, 1280}, std::pair{1280, 720}}) {
    boot(w, h);
    ui->leaderboardPanel->setActive(true);
    listRead({User("", NetworkScript::kNoUsers, "", "", 0)}, true);
    engine->advance(1.6);
    ASSERT_EQ(Game::leaderboardItems.size(), 1u);
    const GameObject* row = Game::leaderboardItems.front();
    const GameObject* text = row->findChild("name");
    EXPECT_EQ(text->get<Text>()->text, NetworkScript::kNoUsers);
    // Centre alignment places the words within their box, and the checks below place the box
    // within the row and the screen; both are needed for the words to look centred.
    EXPECT_EQ(text->get<Text>()->align, TextAlign::Center);
    const Rect r = onScreen(*row);
    const Rect t = onScreen(*text);
    EXPECT_NEAR((t.left + t.right) / 2, (r.left + r.right) / 2, 0.5f) << w << "x" << h;
    EXPECT_NEAR((t.left + t.right) / 2, w / 2.0f, 0.5f) << w << "x" << h;
    EXPECT_LE(t.right - t.left, r.right - r.left + 0.5f);
  }
}

TEST_F(ScreenTest, TheCarouselScrollsFastThenSlowAndStopsAtTheEnd) {
  ui->marketPanel->setActive(true);
  auto* scroll = ui->spearView->get<ScrollRect>();
  ASSERT_NE(scroll, nullptr);
  for (bool right : {true, false}) {
    // Each direction starts from the middle, far enough from either end to pass through the fast
    // and the slow part.
    scroll->horizontalPosition = 0.5f;
    (right ? FruitUI::scrollingRight : FruitUI::scrollingLeft) = true;
    int frames = 0;
    int slow = 0;
    // The limit ends the loop if the flag is never cleared. From 0.5 it takes about 9 fast steps
    // to 0.95, about 5 slow ones to 1, and one frame that finds the end.
    while ((right ? FruitUI::scrollingRight : FruitUI::scrollingLeft) && frames < 100) {
      const float p = scroll->horizontalPosition;
      engine->frame();
      ++frames;
      const float step = scroll->horizontalPosition - p;
      // The position before the frame decides the step: moving right, 0.90 is still fast and 0.97
      // is slow.
      const bool fast = right ? p < 0.95f : p > 0.05f;
      const bool atEnd = right ? p >= 1 : p <= 0;
      if (atEnd) {
        EXPECT_EQ(step, 0) << "the frame that finds the end only stops";
      } else if (fast) {
        EXPECT_NEAR(step, right ? 0.05f : -0.05f, 1e-5) << p;
      } else {
        EXPECT_NEAR(step, right ? 0.01f : -0.01f, 1e-5) << p;
        ++slow;
      }
      // The flag may only drop in a frame that began at the end; a frame that merely reaches the
      // end leaves it set for one more.
      if (!(right ? FruitUI::scrollingRight : FruitUI::scrollingLeft)) {
        EXPECT_TRUE(atEnd) << "cleared before the end, at " << p;
      }
    }
    EXPECT_LT(frames, 100);
    EXPECT_GE(slow, 1);
    // Rounding can leave the position a hair short of the end, and one more slow step then carries
    // it past by almost 0.01, so the tolerance is just over one step.
    EXPECT_NEAR(scroll->horizontalPosition, right ? 1.0f : 0.0f, 0.0101f);
  }
}

TEST_F(ScreenTest, ANoticeAskedForBeforeTheControllerStartsShowsWhenItDoes) {
  // With the engine gone there is no controller, yet showMessage must still keep the text for the
  // one to come.
  engine.reset();
  freshRun();
  FruitUI::showMessage("early notice");
  EXPECT_EQ(FruitUI::lastNotice(), "early notice");
  // The engine is built by hand here because the notice has to be asked for between the fresh
  // state and the loading of the scene. The behaviours are registered before the scene loads, and
  // the first frame shows the waiting notice.
  engine = std::make_unique<Engine>(EngineOptions{});
  app::registerBehaviours(engine->behaviours());
  engine->scene().loadDirectory(ZOLVANE_ASSETS_DIR "/scene");
  engine->frame();
  EXPECT_TRUE(shows("notice"));
  EXPECT_EQ(textOf("noticeText"), "early notice");
  EXPECT_EQ(engine->state().snapshot()["FruitUI"]["lastNotice"], "early notice");
}

TEST_F(ScreenTest, ANoticeStaysTwoSecondsFadesAndTheNextReplacesIt) {
  // Past the connection check at start, whose own notice would replace these.
  engine->advance(3.1);
  FruitUI::showMessage("first");
  engine->frame();
  EXPECT_EQ(count("first"), 1);
  // Later waits are worked out from the engine's own time, so that frame rounding does not add up.
  const double shownAt = engine->time();
  auto* text = object("noticeText")->get<Text>();
  engine->advance(1.9);
  EXPECT_TRUE(shows("notice"));
  EXPECT_EQ(text->color.a, 1);
  // A second notice replaces the first and starts its own two seconds.
  FruitUI::showMessage("second");
  engine->frame();
  const double secondAt = engine->time();
  EXPECT_EQ(text->text, "second");
  // Now 2.6 seconds after the first notice, when it would be gone, but only about 0.7 seconds
  // after the second.
  engine->advance(shownAt + 2.6 - engine->time());
  EXPECT_TRUE(shows("notice")) << "the first notice's time does not hide the second";
  // At 2.25 seconds the second notice is past its two full seconds and in the middle of its fade,
  // so its alpha lies strictly between 0 and 1. The 0.3 seconds after that bring it to 2.55, when
  // it is hidden.
  engine->advance(secondAt + 2.25 - engine->time());
  EXPECT_TRUE(shows("notice"));
  EXPECT_GT(text->color.a, 0);
  EXPECT_LT(text->color.a, 1);
  engine->advance(0.3);
  EXPECT_FALSE(shows("notice"));
}

TEST_F(ScreenTest, TheMessageDialogShowsItsTextAndOkClosesIt) {
  ui->showMessageDialog("Server says hello");
  EXPECT_TRUE(shows("messageDialog"));
  EXPECT_EQ(textOf("messageText"), "Server says hello");
  // A second message while the dialog is open replaces the text, and a single OK then closes it.
  ui->showMessageDialog("Replaced");
  EXPECT_EQ(textOf("messageText"), "Replaced");
  click("ok2");
  EXPECT_FALSE(shows("messageDialog"));
}

TEST_F(ScreenTest, EveryPanelExistsHiddenAndScaledToTheScreen) {
  boot(720, 1000);
  const float h = 1000;
  struct Scaled {
    const char* name;
    float scale;
  };
  // Two panels have a scale of their own. At a height of 1000, marketPanel gets 0.703125 and
  // leaderboardPanel about 0.7032, while the panels added below get 0.78125.
  std::vector<Scaled> scaled = {{"marketPanel", h / 1280 * 0.9f}, {"leaderboardPanel", h / 1422}};
  for (const char* name :
       {"marketPanel2", "leaderboardPanel2", "userNamePanel", "messageDialog", "cashPanel",
        "extraLifePanel", "loadPanel", "updatePanel", "listPanel", "joinPanel", "bidPanel",
        "resultPanel", "currencyPanel", "awardPanel", "greenAwardPanel", "tutorialPanel",
        "winnerPanel", "consentPanel", "expiredPanel"}) {
    scaled.push_back({name, h / 1280});
  }
  for (const Scaled& s : scaled) {
    GameObject* p = object(s.name);
    ASSERT_NE(p, nullptr) << s.name;
    EXPECT_FLOAT_EQ(p->localScale().x, s.scale) << s.name;
    EXPECT_FLOAT_EQ(p->localScale().y, s.scale) << s.name;
  }
  const char* hidden[] = {
      "messageDialog",    "loadPanel",         "loadPanel1",      "userNamePanel",
      "verDialog",        "expiredPanel",      "consentPanel",    "updatePanel",
      "tutorialPanel",    "tutPanel",          "extraLifePanel",  "resultPanel",
      "skipStagePanel",   "awardPanel",        "greenAwardPanel", "cashPanel",
      "spinPanel",        "freeSpinDialog",    "marketPanel",     "marketPanel2",
      "freeSpearDialog",  "withdrawPanel",     "listPanel",       "freeCashPanel",
      "leaderboardPanel", "leaderboardPanel2", "infoPanel",       "leaderboardGuidePanel",
      "joinPanel",        "bidPanel",          "winnerPanel",     "winner2Panel",
      "winner3Panel",     "refPanel",          "invitePanel",     "ratePanel",
      "ratePanel2",       "sharePanel",        "shareDialog",     "surveyDialog",
      "preSurveyDialog",  "greenRewardButton"};
  for (const char* name : hidden) {
    // Existence is asserted first, so that a missing panel is not mistaken for a hidden one.
    ASSERT_NE(object(name), nullptr) << name;
    EXPECT_FALSE(shows(name)) << name;
  }
  EXPECT_TRUE(shows("menuPanel"));
  for (const char* name : {"gridViewChild", "transactionChild", "listViewChild", "tournamentChild",
                           "tournamentLeaderboardChild", "refChild"}) {
    // Templates are looked up with findTemplate, apart from the objects of the live scene.
    EXPECT_NE(engine->scene().findTemplate(name), nullptr) << name;
  }
}

TEST_F(ScreenTest, ShellPanelsOpenAndCloseWithTheirButton) {
  for (const char* name : {"withdrawPanel", "refPanel"}) {
    object(name)->setActive(true);
    // The close button is found by name: the panel's name followed by "Close", such as
    // refPanelClose. Renaming either one breaks the pair.
    click(std::string(name) + "Close");
    EXPECT_FALSE(shows(name)) << name;
  }
}

TEST_F(ScreenTest, TheDumpHoldsTheClassWideFields) {
  FruitUI::userName = "ann";
  FruitUI::bonus = 11;
  // No frame runs between writing the fields and taking the snapshot, so the dump must read their
  // current values.
  const auto state = engine->state().snapshot();
  EXPECT_EQ(state["FruitUI"]["userName"], "ann");
  EXPECT_EQ(state["FruitUI"]["bonus"], 11);
  EXPECT_EQ(state["FruitUI"]["currency"], "english");
  EXPECT_EQ(state["FruitUI"]["spearPrices"].size(), 24u);
  EXPECT_EQ(state["Strings"]["play"], "Play");
  EXPECT_EQ(state["TutorialScript"]["loaded"], false);
}

TEST_F(ScreenTest, TheVerifiedBadgeAndTheExpiredPanel) {
  ui->setBadge();
  EXPECT_EQ(ui->badge->picture, "ver");
  ui->openExpiredPanel();
  EXPECT_TRUE(shows("expiredPanel"));
}

} // namespace
TEST_F(ScreenTest, PanelsStayCentredAndInProportionOnOtherScreens) {
  struct Case {
    int w, h;
  };
  for (auto c : {Case{600, 1000}, Case{1080, 1920}, Case{720, 1280}}) {
    boot(c.w, c.h);
    // The scale follows the height alone: 1000 gives 0.78125, 1280 gives 1 and 1920 gives 1.5. The
    // width only moves the centre, to x = 300 on a screen 600 wide.
    const float k = float(c.h) / 1280;
    for (const char* name :
         {"menuPanel", "gamePanel", "gameOverPanel", "UIPanel", "currencyPanel"}) {
      GameObject* p = object(name);
      ASSERT_NE(p, nullptr) << name;
      EXPECT_NEAR(p->position().x, c.w / 2.0f, 0.5f) << name << " at " << c.w << "x" << c.h;
      EXPECT_NEAR(p->position().y, c.h / 2.0f, 0.5f) << name << " at " << c.w << "x" << c.h;
      EXPECT_NEAR(p->lossyScale().y, k, 1e-4f) << name;
    }
  }
}

} // namespace zv::testing
