/*
 * Drives the game's share buttons, page links and screenshots, then checks what reached the share
 * sheet, the clipboard, the URL opener and the data folder. Most tests press a button through the
 * fixture and read the request kept by the local sheet; one swaps in a spy to see the screen at
 * the moment of sharing. The LinkSettings tests need no game and check how addresses are loaded
 * from a file.
 */
#include "share_fixture.h"

#include <fstream>
#include <unistd.h>

namespace zv::testing {
namespace {

// Compares bytes 1 to 3 of the header with "PNG". A missing file or one shorter than 8 bytes
// leaves the stream failed and gives false.
bool isPng(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  char head[8] = {};
  in.read(head, 8);
  return in && std::string(head + 1, 3) == "PNG";
}

class ShareTest : public ShareFixture {
protected:
  // A missing share fails the test but still returns an empty request, so the caller's comparisons
  // can go on without dereferencing an empty optional. ASSERT macros cannot be used here because
  // they need a void function.
  const ShareRequest& lastShare() {
    const auto& last = services.share->last();
    EXPECT_TRUE(last.has_value());
    static const ShareRequest none;
    return last ? *last : none;
  }
};

// Nothing is pressed here: both pictures and both log lines come from the run in SetUp.
TEST_F(ShareTest, AFirstRunLeavesBothPicturesInTheDataFolder) {
  EXPECT_TRUE(isPng(dataDir / "zolvane_highscore.png"));
  EXPECT_TRUE(isPng(dataDir / "zolvane_leaderboard.png"));
  EXPECT_EQ(count("Screenshot Captured"), 2);
}

struct ShareCase {
  const char* name;
  std::function<void()> press;
  const char* subject;
  const char* text;
  const char* title;
  // An empty string means that the share carries no picture.
  const char* file;
};

TEST_F(ShareTest, EveryShareHasItsTextsEndingWithTheStorePage) {
  const std::vector<ShareCase> cases = {
      {"score", [this] { click("share"); }, "Fam! I challenge you to beat my high score in Zolvane",
       "Fam! I challenge you to beat my high score in Zolvane\nIt ain't easy being the best :)\n\n",
       "Share your score with friends...", "zolvane_highscore.png"},
      {"leaderboard",
       [this] {
         ui->openLeaderboardShareDialog();
         click("shareDialogConfirm");
       },
       "Check out my leaderboard position in Zolvane",
       "Yo! Check out my leaderboard position in Zolvane\nDo you think you can beat my "
       "score?.\n\n",
       "Share your leaderboard position with friends...", "zolvane_leaderboard.png"},
      {"invitation",
       [this] {
         ui->shareButton();
         click("shareConfirm");
       },
       "Yo, you have to play this game!",
       "Hey, So I just recently started playing this fun new game called Zolvane!\nYou should "
       "check it out!\n\n",
       "Share Zolvane with friends...", ""},
  };
  // click fails on an object that is not showing, so the panel has to be active before the first
  // case presses its button.
  game->gameOverPanel->setActive(true);
  for (const auto& c : cases) {
    c.press();
    const ShareRequest& r = lastShare();
    EXPECT_EQ(r.subject, c.subject) << c.name;
    EXPECT_EQ(r.text, c.text + storePage()) << c.name;
    EXPECT_EQ(r.title, c.title) << c.name;
    EXPECT_EQ(clipboard, r.text) << c.name;
    if (*c.file) {
      EXPECT_EQ(r.file, dataDir / c.file) << c.name;
    } else {
      EXPECT_TRUE(r.file.empty()) << c.name;
    }
  }
}

TEST_F(ShareTest, AScoreShareTakesAFreshPictureOfTheScreen) {
  const auto file = dataDir / "zolvane_highscore.png";
  // SetUp has already left a picture under this name, and without removing it an old file would
  // satisfy the check.
  std::filesystem::remove(file);
  game->shareScore();
  EXPECT_TRUE(isPng(file));
  EXPECT_EQ(lastShare().file, file);
}

// Records what the screen showed when the sheet opened.
class SpySheet : public ShareSheet {
public:
  // Reads the state inside the call, because by the time click returns a further frame has run and
  // the dialog could have closed later than the share.
  void share(const ShareRequest& request) override {
    dialogShowing = FruitUI::instance()->shareDialog->activeSelf();
    bonus = FruitUI::bonus;
    last = request;
  }
  // Starts as true so that the test's EXPECT_FALSE also fails if share is never called.
  bool dialogShowing = true;
  int bonus = -1;
  ShareRequest last;
};

TEST_F(ShareTest, TheLeaderboardPromptIsGoneBeforeTheSheetOpens) {
  SpySheet spy;
  shareThrough(&spy);
  ui->openLeaderboardShareDialog();
  ASSERT_TRUE(shows("shareDialog"));
  click("shareDialogConfirm");
  EXPECT_FALSE(spy.dialogShowing);
  EXPECT_EQ(spy.last.file, dataDir / "zolvane_leaderboard.png");
}

TEST_F(ShareTest, TheLeaderboardPromptClosesWithoutSharing) {
  ui->openLeaderboardShareDialog();
  click("shareDialogClose");
  EXPECT_FALSE(shows("shareDialog"));
  EXPECT_FALSE(services.share->last().has_value());
}

TEST_F(ShareTest, TheLocalSheetTakesTheFocusAwayAndGivesItBack) {
  // The focus change must not happen within this call; it arrives during later frames, which
  // runUntil drives for up to one second of game time.
  game->shareScore();
  EXPECT_FALSE(logged("Focus lost")) << "not from inside the button's handler";
  runUntil([this] { return logged("Focus gained"); }, 1);
  const auto lost = std::find(logs.begin(), logs.end(), "Focus lost");
  const auto gained = std::find(logs.begin(), logs.end(), "Focus gained");
  ASSERT_NE(lost, logs.end());
  ASSERT_NE(gained, logs.end());
  EXPECT_LT(lost, gained);
}

TEST_F(ShareTest, AScreenshotStaysInsideTheDataFolder) {
  const auto outside =
      dataDir.parent_path() / ("zv_share_escape_" + std::to_string(::getpid()) + ".png");
  std::filesystem::remove(outside);
  // Tries a path that climbs out of the folder, an empty name, the parent itself and a name in a
  // subfolder. All four must be refused.
  for (const std::string& name : {"../" + outside.filename().string(), std::string(),
                                  std::string(".."), std::string("sub/x.png")}) {
    // logged searches the whole log, and the first run has already written this line, so old
    // entries must go before each attempt.
    logs.clear();
    game->takeScreenshot(name);
    EXPECT_FALSE(logged("Screenshot Captured")) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(outside));
  // A refused name must not leave a newly created folder behind either.
  EXPECT_FALSE(std::filesystem::exists(dataDir / "sub"));
}

TEST_F(ShareTest, EachPageButtonOpensItsAddress) {
  const std::vector<std::pair<const char*, std::string>> table = {
      {"rate", storePage()},
      {"moreGames", "https://pages.test/developer"},
      {"facebookButton", "https://pages.test/facebook"},
      {"instagramButton", "https://pages.test/instagram"},
      {"privacyButton", "https://pages.test/privacy"},
      {"termsButton", "https://pages.test/terms"}};
  ASSERT_TRUE(game->menuPanel->activeInHierarchy());
  for (const auto& [button, url] : table) {
    // Cleared for each button so that the comparison proves exactly one address was opened by this
    // press.
    opened.clear();
    click(button);
    EXPECT_EQ(opened, std::vector<std::string>{url}) << button;
  }
  EXPECT_EQ(FruitUI::bonus, 0) << "rating from the menu pays nothing";
}

// Each entry is judged alone: the http and https addresses survive, while a file address, an empty
// text, a number and an absent key all end up empty without spoiling the others.
TEST(LinkSettings, OnlyWebAddressesAreKept) {
  const auto file = std::filesystem::temp_directory_path() /
                    ("zv_share_links_" + std::to_string(::getpid()) + ".json");
  std::ofstream(file) << R"({"storePageUrl": "https://s.test/?id=",
    "developerPageUrl": "http://d.test/", "privacyPolicyUrl": "file:///etc/passwd",
    "termsUrl": "", "facebookPageUrl": 12})";
  const app::LinkSettings s = app::loadLinkSettings(file);
  std::filesystem::remove(file);
  EXPECT_EQ(s.storePageUrl, "https://s.test/?id=");
  EXPECT_EQ(s.developerPageUrl, "http://d.test/");
  EXPECT_EQ(s.privacyPolicyUrl, "");
  EXPECT_EQ(s.termsUrl, "");
  EXPECT_EQ(s.facebookPageUrl, "");
  EXPECT_EQ(s.instagramPageUrl, "");
}

TEST(LinkSettings, TheShippedStorePageTakesTheIdentifier) {
  const app::LinkSettings s = app::loadLinkSettings(app::servicesFile());
  const std::string page = s.storePageUrl + AppPaths::identifier();
  EXPECT_EQ(page.rfind("https://", 0), 0u);
  EXPECT_NE(page.find("=" + AppPaths::identifier()), std::string::npos) << page;
}

} // namespace
} // namespace zv::testing
