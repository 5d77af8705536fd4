/*
 * Plays the rewarded videos and the stage skip as a guest, by script and without a window, then
 * checks the dumped state. Each test gets a folder of its own for the script and the stored data,
 * so it starts as a first run with nothing earned. play() puts the steps of a first run before the
 * test's own text; the last test writes its script itself because it needs other assets and a
 * longer wait. Expectations inside a script fail the run, so the exit code is checked as well as
 * the state.
 */
#include "run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace zv::e2e {
namespace {

// Rewarded videos as a guest meets them in the game.
class EconomyE2eTest : public ::testing::Test {
protected:
  void SetUp() override { dir = freshDir("economy"); }
  void TearDown() override { std::filesystem::remove_all(dir); }

  RunResult play(const std::string& text) {
    const auto file = dir / "economy.script";
    // The start-up, then the language picker and the tutorial of a first run come first.
    std::ofstream(file) << kStartUp << "click english\nclick skipTutorial\nwait 4\n" << text;
    return runGame({"--headless", "--seed", "3", "--data-dir", (dir / "data").string(), "--script",
                    file.string()});
  }

  std::filesystem::path dir;
};

// The countdown starts at 5, so waiting 5.5 takes the video just past its end. The state is dumped
// after the award is closed, when the five apples must be on the account and the video counted.
TEST_F(EconomyE2eTest, GreenAppleVideoWatchedToTheEndPaysFiveWhenTheAwardCloses) {
  RunResult r = play("click greenRewardButton\n"
                     "expect active adVideoPanel\n"
                     "expect text adCountdown Reward in 5\n"
                     "wait 5.5\n"
                     "expect hidden adVideoPanel\n"
                     "expect active greenAwardPanel\n"
                     "expect text greenAwardText +5\n"
                     "click greenAwardClose\n"
                     "expect hidden greenAwardPanel\n"
                     "dump\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto state = nlohmann::json::parse(r.out)["state"];
  EXPECT_EQ(state["NetworkScript"]["greenApples"], 5);
  EXPECT_EQ(state["NetworkScript"]["watched"], 1);
  EXPECT_EQ(state["ZolvaneGameCode"]["adInterval"], 0);
}

// Closes the video after 2 of its 5 seconds. The further wait of 4 goes past the moment it would
// have ended, so a reward still paid by a running countdown would be noticed.
TEST_F(EconomyE2eTest, AVideoClosedEarlyPaysNothing) {
  RunResult r = play("click greenRewardButton\n"
                     "wait 2\n"
                     "click adClose\n"
                     "wait 4\n"
                     "expect hidden greenAwardPanel\n"
                     "dump\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto state = nlohmann::json::parse(r.out)["state"];
  EXPECT_EQ(state["NetworkScript"]["greenApples"], 0);
  EXPECT_EQ(state["NetworkScript"]["watched"], 0);
}

// The question closes as soon as the video is chosen, but the stage moves on only once the video
// has played, hence the wait before the stage is read.
TEST_F(EconomyE2eTest, SkipVideoPassesTheStage) {
  RunResult r = play("click single\n"
                     "wait 1\n"
                     "click skipButton\n"
                     "expect active skipStagePanel\n"
                     "click skipAd\n"
                     "expect hidden skipStagePanel\n"
                     "wait 5.5\n"
                     "expect text stageText STAGE 2\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

// A new guest does not have the hundred apples, so the click has to be refused: the panel stays
// open, the stage stays at 1 and the notice gives the reason.
TEST_F(EconomyE2eTest, SkipWithCoinsNeedsAHundred) {
  RunResult r = play("click single\n"
                     "wait 1\n"
                     "click skipButton\n"
                     "click skipCoin\n"
                     "expect active skipStagePanel\n"
                     "expect text stageText STAGE 1\n"
                     "dump\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto state = nlohmann::json::parse(r.out)["state"];
  EXPECT_EQ(state["FruitUI"]["lastNotice"], "You don't have up to 100 apples");
}

} // namespace
} // namespace zv::e2e

namespace zv::e2e {
namespace {

TEST_F(EconomyE2eTest, WithEveryLoadFailingNoVideoIsOfferedAndLoadsAreRetried) {
  const auto assets = dir / "assets";
  // Copies the whole asset folder, so that the ads settings are the one difference and the folder
  // other tests use is left alone. The environment variable passed below points the game at the
  // copy.
  std::filesystem::copy(ZOLVANE_ASSETS_DIR, assets, std::filesystem::copy_options::recursive);
  // Replaces the copied settings altogether. A rate of 1 makes every load fail.
  std::ofstream(assets / "ads.json", std::ios::trunc) << R"({"adFailureRate": 1})";
  const auto file = dir / "failing.script";
  // Waits 10 where play() waits 4, which leaves time for repeated loads; the retry counter must
  // have reached at least 2 by the dump.
  std::ofstream(file) << kStartUp
                      << "click english\nclick skipTutorial\nwait 10\n"
                         "click greenRewardButton\n"
                         "expect hidden adVideoPanel\n"
                         "dump\n";
  RunResult r =
      runGame({"--headless", "--data-dir", (dir / "data").string(), "--script", file.string()},
              {"ZOLVANE_ASSETS=" + assets.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto state = nlohmann::json::parse(r.out)["state"];
  EXPECT_EQ(state["FruitUI"]["lastNotice"], "Reward is not Ready");
  EXPECT_GE(state["ZolvaneGameCode"]["retryAttempt2"].get<int>(), 2);
  EXPECT_EQ(state["NetworkScript"]["greenApples"], 0);
}

} // namespace
} // namespace zv::e2e
