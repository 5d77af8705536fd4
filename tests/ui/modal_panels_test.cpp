// Every panel that opens over another is modal on the real scene: what lies under it cannot be
// clicked or tapped, its own buttons work, and the back key closes the top panel first.

#include "app/driver.h"

#include "ui_fixture.h"

#include <functional>
#include <sstream>

namespace zv::testing {
namespace {

class ModalPanelsTest : public UiFixture {
protected:
  void SetUp() override {
    UiFixture::SetUp();
    pastFirstRun();
  }

  // A first run asks for the language; these tests start past it.
  void pastFirstRun() {
    ui->selectCurrency("english");
    ui->closeTutorial();
    ASSERT_TRUE(runUntil([&] { return engine->scene().topModal() == nullptr; }, 15))
        << "a panel is still open: " << engine->scene().topModal()->name;
  }

  // Runs a script through the test driver; what it printed on failure goes to `err`.
  int script(const std::string& text) {
    err.str("");
    std::ostringstream out;
    app::ScriptDriver driver(
        *engine, {[&] { engine->frame(); }, [&](double s) { engine->advance(s); }}, out, err);
    std::istringstream in(text);
    return driver.run(in, "t.script");
  }

  void startGame() {
    game->singlePlayer();
    engine->frame();
    show(object("tutPanel"), false);
  }

  std::ostringstream err;
};

TEST_F(ModalPanelsTest, APanelOverOthersTakesEveryClickAndTheBackKeyFirst) {
  struct Case {
    const char* panel;
    // Opens the panel over the menu, or over a game when `inGame`.
    std::function<void(FruitUI&)> open;
    bool inGame;
    // A button under it; none when the panel hides every other.
    const char* under;
    // A button of the panel, and whether pressing it closes the panel.
    const char* own;
    bool ownCloses;
    // Whether the back key closes it (the panel has a close button).
    bool backCloses;
  };
  auto showing = [](const char* name) {
    return [name](FruitUI&) { show(scene().findAny(name), true); };
  };
  const Case cases[] = {
      {"currencyPanel", [](FruitUI& u) { u.openCurrencyPanel(); }, false, "single", "french", true,
       false},
      {"marketPanel", [](FruitUI& u) { u.openMarket(); }, false, "single", "tier2", false, true},
      {"spinPanel", showing("spinPanel"), false, "single", "spinClose", true, true},
      {"freeSpinDialog", [](FruitUI& u) { u.openFreeSpinDialog(); }, false, "single",
       "freeSpinClose", true, true},
      {"freeCashPanel", [](FruitUI& u) { u.openFreeCashPanel(); }, false, "single", "freeCashClose",
       true, true},
      {"awardPanel", [](FruitUI& u) { u.openAwardPanel(10); }, false, "single", "awardClose", true,
       true},
      {"greenAwardPanel", [](FruitUI& u) { u.openGreenAwardPanel(5); }, false, "single",
       "greenAwardClose", true, true},
      {"cashPanel", [](FruitUI& u) { u.showFunds("for a test"); }, false, "single", "cashClose",
       true, true},
      {"messageDialog", [](FruitUI& u) { u.showMessageDialog("Hello"); }, false, "single", "ok2",
       true, true},
      {"updatePanel", showing("updatePanel"), false, "single", "updateButton", false, false},
      {"leaderboardPanel",
       [](FruitUI& u) {
         u.openLeaderboard();
         zv::engine().frame();
         // A guest is asked to sign in over it.
         show(u.userNamePanel, false);
       },
       false, nullptr, "close", true, true},
      {"infoPanel",
       [](FruitUI& u) {
         // Closing the info shows the guide once; this player has seen it.
         FruitUI::leaderboardGuide = true;
         u.openInfo();
       },
       false, "single", "infoClose", true, true},
      {"ratePanel", showing("ratePanel"), false, "single", "ratePanelClose", true, true},
      {"sharePanel", showing("sharePanel"), false, "single", "sharePanelClose", true, true},
      {"userNamePanel", showing("userNamePanel"), false, "single", "userNamePanelClose", true,
       true},
      {"logInDialog", showing("logInDialog"), false, "single", "closeLogInButton", true, true},
      {"signUpDialog", showing("signUpDialog"), false, "single", "closeSignUpButton", true, true},
      {"profileDialog", showing("profileDialog"), false, "single", "closeProfileButton", true,
       true},
      {"verDialog", [](FruitUI& u) { u.openVerDialog(); }, false, "single", "verDialogClose", true,
       true},
      {"expiredPanel", [](FruitUI& u) { u.openExpiredPanel(); }, false, "single",
       "expiredPanelClose", true, true},
      {"consentPanel", [](FruitUI& u) { u.openConsentPanel(); }, false, "single", "consentNoButton",
       false, true},
      {"listPanel", showing("listPanel"), false, "single", "listPanelClose", true, true},
      {"joinPanel", showing("joinPanel"), false, "single", "joinPanelClose", true, true},
      {"bidPanel", showing("bidPanel"), false, "single", "bidPanelClose", true, true},
      {"winnerPanel", showing("winnerPanel"), false, "single", "winnerPanelClose", true, true},
      {"refPanel", showing("refPanel"), false, "single", "refPanelClose", true, true},
      {"invitePanel", showing("invitePanel"), false, "single", "invitePanelClose", true, true},
      {"surveyDialog", showing("surveyDialog"), false, "single", "surveyDialogClose", true, true},
      {"RewardPanel", showing("RewardPanel"), false, "single", "claimButton", true, false},
      {"skipStagePanel", [](FruitUI& u) { u.skipStage(); }, true, "skipButton", "skipClose", true,
       true},
      {"ratePanel2", [](FruitUI& u) { u.showratePanel2(); }, true, "skipButton", "ratePanel2Close",
       true, true},
      {"freeSpearDialog", [](FruitUI& u) { u.giveFreeSpears(); }, true, "skipButton", "freeSpear1",
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.panel);
    boot();
    pastFirstRun();
    if (c.inGame) {
      startGame();
      ASSERT_TRUE(Game::running);
    }
    c.open(*ui);
    engine->frame();
    ASSERT_TRUE(shows(c.panel));
    ASSERT_EQ(engine->scene().topModal()->name, c.panel);
    const bool running = Game::running;

    // Under it: refused, and nothing happens.
    if (c.under) {
      EXPECT_EQ(script(std::string("click ") + c.under + "\n"), app::ScriptDriver::kFailed);
      EXPECT_NE(err.str().find(std::string("is covered by ") + c.panel), std::string::npos)
          << err.str();
    }
    EXPECT_EQ(Game::running, running) << "no game started or stopped under the panel";
    EXPECT_TRUE(shows(c.panel));

    // The back key with a dialog over it closes only the dialog, then (with a close) it.
    if (std::string(c.panel) != "messageDialog") {
      ui->showMessageDialog("On top");
      ASSERT_EQ(script("key back\n"), 0) << err.str();
      EXPECT_FALSE(shows("messageDialog"));
      EXPECT_TRUE(shows(c.panel));
    }
    ASSERT_EQ(script("key back\n"), 0) << err.str();
    EXPECT_EQ(shows(c.panel), !c.backCloses);
    if (!shows(c.panel)) {
      c.open(*ui);
      engine->frame();
    }

    // Its own button works.
    ASSERT_EQ(script(std::string("click ") + c.own + "\n"), 0) << err.str();
    EXPECT_EQ(shows(c.panel), !c.ownCloses);
  }
}

// The game reads its touches itself: a message that comes up during a game kept no tap from it.
TEST_F(ModalPanelsTest, ATapUnderAPanelThrowsNoSpear) {
  startGame();
  ASSERT_TRUE(Game::running);
  engine->advance(1);
  auto waiting = [] {
    for (GameObject* s : Game::spears) {
      if (auto* p = s->get<SpearPhysics>(); p && !p->hasShot) {
        return p;
      }
    }
    return static_cast<SpearPhysics*>(nullptr);
  };
  ASSERT_NE(waiting(), nullptr);
  ui->showMessageDialog("A message of the day");
  engine->frame();
  tap({360, 200});
  EXPECT_NE(waiting(), nullptr) << "the tap went through the dialog to the game";

  ASSERT_EQ(script("click ok2\n"), 0) << err.str();
  tap({360, 200});
  EXPECT_EQ(waiting(), nullptr) << "with the dialog closed the tap throws";
}

TEST_F(ModalPanelsTest, TheFirstStartLanguagePanelHoldsTheMenuAtEverySize) {
  struct Size {
    int width;
    int height;
  };
  for (Size s :
       {Size{720, 1280}, Size{1080, 1920}, Size{720, 1560}, Size{600, 800}, Size{1280, 720}}) {
    SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
    boot(s.width, s.height);
    ASSERT_TRUE(shows("currencyPanel"));
    EXPECT_EQ(script("click single\n"), app::ScriptDriver::kFailed);
    EXPECT_NE(err.str().find("\"single\" is covered by currencyPanel"), std::string::npos)
        << err.str();
    EXPECT_FALSE(Game::running);
    ASSERT_EQ(script("click english\n"), 0) << err.str();
    EXPECT_FALSE(shows("currencyPanel"));
  }
}

} // namespace
} // namespace zv::testing
