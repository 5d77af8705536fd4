/*
 * Drives the rate and share offers from button press to payout on the real scene. A press opens an
 * offer's panel, confirming it leaves the game with a code in FruitUI::bonus, and the change of
 * focus turns that code into coins or a notice. The code is gone once focus has changed, so it has
 * to be caught at the moment of leaving: by the recording sheet for shares and by the fixture's
 * URL opener for the store page.
 */
#include "share_fixture.h"

namespace zv::testing {
namespace {

// Passes shares on to the local sheet and keeps the bonus code each found.
class RecordingSheet : public ShareSheet {
public:
  explicit RecordingSheet(ShareSheet& inner) : inner_(inner) {}
  void share(const ShareRequest& request) override {
    // Read before the inner sheet runs, because the focus change that sheet sets off uses the code
    // up.
    bonuses.push_back(FruitUI::bonus);
    inner_.share(request);
  }
  std::vector<int> bonuses;

private:
  ShareSheet& inner_;
};

class OffersTest : public ShareFixture {
protected:
  void SetUp() override {
    ShareFixture::SetUp();
    // The base SetUp has to run first: it builds the engine and the local sheet that is wrapped
    // here.
    recorder = std::make_unique<RecordingSheet>(*services.share);
    shareThrough(recorder.get());
  }

  // Owned here while the engine is handed a plain pointer; TearDown destroys the engine before the
  // fixture's members go.
  std::unique_ptr<RecordingSheet> recorder;
};

// One row per offer: due is the code carried out by the first press, used the code of a later one,
// and setting the key that reads "true" once the bonus is paid.
struct Offer {
  const char* name;
  const char* panel;
  const char* confirm;
  int due;
  int used;
  const char* setting;
  const char* usedNotice;
  // The share sheet takes the focus by itself; the store page is a browser
  // the test has to leave for.
  bool isShare;
};

const Offer kOffers[] = {
    {"rate", "ratePanel", "rateConfirm", 1, 11, "hasRated", "Already used Rate bonus", false},
    {"share", "sharePanel", "shareConfirm", 2, 22, "hasShared", "Already used Share bonus", true},
};

TEST_F(OffersTest, TheFirstPressPaysThreeHundredAndASecondOnlySaysItIsUsed) {
  for (const Offer& o : kOffers) {
    SCOPED_TRACE(o.name);
    // An ASSERT in here only leaves the lambda, so the checks after the call still run.
    auto pressAndLeave = [&] {
      if (o.isShare) {
        ui->shareButton();
      } else {
        ui->rateButton();
      }
      ASSERT_TRUE(shows(o.panel));
      click(o.confirm);
      EXPECT_FALSE(shows(o.panel));
      if (o.isShare) {
        ASSERT_FALSE(recorder->bonuses.empty());
        runUntil([this] { return logged("Focus gained"); }, 1);
      } else {
        ASSERT_EQ(opened.back(), storePage());
        engine->setFocus(false);
        engine->frame();
        engine->setFocus(true);
      }
      // Without this, the second press would find the first one's "Focus gained" and stop waiting
      // too early.
      logs.clear();
    };
    auto codeWhenLeaving = [&] {
      return o.isShare ? recorder->bonuses.back() : bonusWhenOpened.back();
    };
    // Taken anew for each offer, since the rate row has already added its 300 when the share row
    // starts.
    const int coins = NetworkScript::coins;

    pressAndLeave();
    EXPECT_EQ(codeWhenLeaving(), o.due);
    EXPECT_EQ(FruitUI::bonus, 0);
    EXPECT_TRUE(shows("awardPanel"));
    EXPECT_EQ(textOf("awardText"), "+300");
    EXPECT_EQ(settings().getString(o.setting), "true");
    click("awardClose");
    EXPECT_EQ(NetworkScript::coins, coins + 300);

    // The same press now carries 11 instead of 1, or 22 instead of 2, and the total stays at coins
    // + 300.
    pressAndLeave();
    EXPECT_EQ(codeWhenLeaving(), o.used);
    EXPECT_FALSE(shows("awardPanel"));
    EXPECT_EQ(FruitUI::lastNotice(), o.usedNotice);
    EXPECT_EQ(NetworkScript::coins, coins + 300);
  }
}

TEST_F(OffersTest, TheRatePromptAfterAGameStopsOnceTheRateBonusIsUsed) {
  ui->showratePanel2();
  ASSERT_TRUE(shows("ratePanel2"));
  click("ratePanel2Close");
  EXPECT_FALSE(shows("ratePanel2"));

  ui->showratePanel2();
  click("rate2Confirm");
  EXPECT_FALSE(shows("ratePanel2"));
  // A single entry shows that closing the prompt opened nothing and that confirming it left with
  // code 1.
  EXPECT_EQ(bonusWhenOpened, std::vector<int>{1});
  // Losing the focus is enough to mark the rating as used; the focus need not come back.
  engine->setFocus(false);
  ASSERT_TRUE(FruitUI::hasRated);

  ui->showratePanel2();
  EXPECT_FALSE(shows("ratePanel2"));
}

TEST_F(OffersTest, TheMarketsBonusButtonsOpenTheOffers) {
  game->goToMarket();
  click("rateBonus");
  EXPECT_TRUE(shows("ratePanel"));
  click("ratePanelClose");
  click("shareBonus");
  EXPECT_TRUE(shows("sharePanel"));
}

} // namespace
} // namespace zv::testing
