/*
 * Runs the game through its command line and judges it by exit code, standard output and error
 * text. The fixture makes a folder for each test and deletes it afterwards; scripts and stored
 * data both live there, so runs within one test can build on each other's data. A script's `dump`
 * prints JSON on standard output, which the tests parse. In these tests 2 stands for input refused
 * up front, such as a bad option or script line, and 1 for a script step that fails while running.
 */
#include "run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace zv::e2e {
namespace {

class CliTest : public ::testing::Test {
protected:
  void SetUp() override { dir = freshDir("cli"); }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string script(const std::string& text) {
    // Each call writes over the same file, so only the latest script exists. The stream is a
    // temporary and closes at the end of its statement, which puts the text on disk before the
    // game is started.
    const auto file = dir / "test.script";
    std::ofstream(file) << text;
    return file.string();
  }
  // The data folder is the same on every call, so a second run in a test finds what the first one
  // stored. Extra options go after the fixed ones.
  RunResult headless(const std::string& scriptText, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--headless", "--data-dir", (dir / "data").string(),
                                     "--script", script(scriptText)};
    args.insert(args.end(), more.begin(), more.end());
    return runGame(args);
  }

  std::filesystem::path dir;
};

TEST_F(CliTest, HelpVersionAndBadOptions) {
  RunResult v = runGame({"--version"});
  EXPECT_EQ(v.exitCode, 0);
  EXPECT_EQ(v.out, "zolvane " ZOLVANE_VERSION "\n");

  RunResult h = runGame({"--help"});
  EXPECT_EQ(h.exitCode, 0);
  EXPECT_NE(h.out.find("--script FILE"), std::string::npos);

  RunResult bad = runGame({"--size", "big"});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.err.find("--size needs WIDTHxHEIGHT"), std::string::npos) << bad.err;

  RunResult missing = runGame({"--headless", "--script", (dir / "none.script").string()});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_NE(missing.err.find("cannot read the script"), std::string::npos) << missing.err;
}

TEST_F(CliTest, ScriptExitCodesNameTheLine) {
  RunResult bad = headless("dump\n\n# a comment\nwiat 2\n");
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.err.find("test.script:4: unknown command \"wiat\""), std::string::npos) << bad.err;
  EXPECT_EQ(bad.out, "") << "nothing runs before a bad line is found";

  RunResult failed = headless("wait 1\nexpect active noSuchPanel\ndump\n");
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_NE(failed.err.find("test.script:2: expected \"noSuchPanel\" to show"), std::string::npos)
      << failed.err;
  EXPECT_EQ(failed.out, "");

  RunResult ok = headless("wait 2.5\ndump\n", {"--seed", "7"});
  ASSERT_EQ(ok.exitCode, 0) << ok.err;
  const auto j = nlohmann::json::parse(ok.out);
  EXPECT_NEAR(j["time"].get<double>(), 2.5, 1e-9);
  EXPECT_TRUE(j["active"].is_array());
  EXPECT_TRUE(j["state"].is_object());
}

TEST_F(CliTest, ClickCoverSettleAndClock) {
  // A first run asks for the language over the menu: the menu's buttons are not pressed through.
  RunResult covered = headless(std::string(kStartUp) + "click single\n");
  EXPECT_EQ(covered.exitCode, 1);
  EXPECT_NE(covered.err.find("test.script:3: cannot click: \"single\" is covered by currencyPanel"),
            std::string::npos)
      << covered.err;

  RunResult clock = headless("clock 2028-02-29T23:59:58Z\nsettle\nclock now\n");
  ASSERT_EQ(clock.exitCode, 0) << clock.err;
  // Compares only as far as "2028-0" because the clock is set two seconds before midnight on 29
  // February. Settling may carry it into March, and both 02 and 03 fit.
  EXPECT_NE(clock.err.find("clock: the game's wall clock reads 2028-0"), std::string::npos)
      << clock.err;

  // 2028 is a leap year, but its February still ends on the 29th. The date is refused before the
  // script runs, so the code is 2 although `settle` comes first.
  RunResult bad = headless("settle\nclock 2028-02-30T00:00:00Z\n");
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.err.find("test.script:2: \"2028-02-30T00:00:00Z\" is not a UTC time"),
            std::string::npos)
      << bad.err;
}

TEST_F(CliTest, HeadlessScreenshotIsAPng) {
  const auto shot = dir / "shot.png";
  RunResult r = headless("frames 2\nscreenshot " + shot.string() + "\n", {"--size", "360x640"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::ifstream in(shot, std::ios::binary);
  // A PNG file begins with an eight-byte signature that has these three letters in its second to
  // fourth bytes. The buffer starts zeroed, so a missing or short file fails the comparison.
  char magic[8] = {};
  in.read(magic, 8);
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");
}

TEST_F(CliTest, ASceneWithAMissingNameDoesNotStart) {
  const auto assets = dir / "assets";
  // An output stream does not create folders, so the path must exist before the scene is written
  // into it.
  std::filesystem::create_directories(assets / "scene");
  std::ofstream(assets / "scene" / "main.json")
      << R"({"objects": [{"name": "menu", "behaviours": ["NoSuchBehaviour"]}]})";
  RunResult r =
      runGame({"--headless", "--data-dir", (dir / "data").string(), "--script", script("dump\n")},
              {"ZOLVANE_ASSETS=" + assets.string()});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("\"NoSuchBehaviour\""), std::string::npos) << r.err;
}

TEST_F(CliTest, AutoplayPrintsOneLinePerGameThenASummary) {
  const std::vector<std::string> args = {"--headless", "--autoplay",           "2", "--seed", "3",
                                         "--data-dir", (dir / "data").string()};
  RunResult a = runGame(args);
  ASSERT_EQ(a.exitCode, 0) << a.err;
  std::istringstream lines(a.out);
  std::vector<nlohmann::json> rows;
  for (std::string line; std::getline(lines, line);) {
    rows.push_back(nlohmann::json::parse(line));
  }
  // Two games and the summary make three lines.
  ASSERT_EQ(rows.size(), 3u) << a.out;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(rows[i]["game"], i + 1);
    EXPECT_GE(rows[i]["stage"].get<int>(), 1);
    EXPECT_GT(rows[i]["spearsThrown"].get<int>(), 0);
  }
  EXPECT_EQ(rows[2]["summary"], true);
  EXPECT_EQ(rows[2]["games"], 2);
  // The first run's stored data goes, so that both runs start from the same state and the seed
  // alone decides the games.
  std::filesystem::remove_all(dir / "data");
  EXPECT_EQ(runGame(args).out, a.out) << "the same seed plays the same games";
}

TEST_F(CliTest, BestsStoredByOneRunAreThereInTheNext) {
  const std::string data = (dir / "data").string();
  RunResult played = runGame({"--headless", "--autoplay", "1", "--data-dir", data});
  ASSERT_EQ(played.exitCode, 0) << played.err;
  // Cuts out the last line, the summary. The output ends with a newline, so the search starts one
  // character before it and finds the newline that ends the line above; the summary begins right
  // after that.
  const auto summary =
      nlohmann::json::parse(played.out.substr(played.out.rfind('\n', played.out.size() - 2) + 1));
  // headless() uses the same data folder as the run above. This run plays no game itself, so the
  // count below stays at 1.
  RunResult next = headless("dump\n");
  ASSERT_EQ(next.exitCode, 0) << next.err;
  const auto game = nlohmann::json::parse(next.out)["state"]["ZolvaneGameCode"];
  EXPECT_EQ(game["highScore"], summary["bestScore"]);
  EXPECT_EQ(game["highStage"], summary["bestStage"]);
  EXPECT_EQ(game["gamesPlayed"], 1);
}

} // namespace
} // namespace zv::e2e
