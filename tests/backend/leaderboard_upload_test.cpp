// The game-over uploads against a real server: players landing on the all-time and today's lists
// in order, and the gates that keep an upload from being tried at all.

#include "backend_fixture.h"

#include "backend/top_list.h"

#include <regex>

namespace zv::testing {
namespace {

using Json = nlohmann::json;

class LeaderboardUpload : public BackendFixture {
protected:
  void TearDown() override {
    server->resetClock();
    BackendFixture::TearDown();
  }

  // A player signed up in a fresh run, with the e-mail verified when `verified`.
  std::string player(const std::string& who, bool verified, std::string* mail = nullptr) {
    startGame(config());
    startUp();
    const std::string address = uniqueEmail(who);
    signUp(uniqueName(who), address, "password123");
    EXPECT_TRUE(pumpUntil([&] { return net->validAuth && net->savesWaiting() == 0; }))
        << "the first save never came back";
    if (verified) {
      openVerificationLink(address);
      net->checkVerification();
      EXPECT_TRUE(pumpUntil([] { return NetworkScript::isMailVerfied; }));
    }
    if (mail) {
      *mail = address;
    }
    return FruitUI::userID;
  }

  void openVerificationLink(const std::string& mail) {
    std::string link;
    // The message is sent after the account is made, on its own request.
    pumpUntil([&] {
      const auto outbox = root / "server" / "outbox";
      if (!std::filesystem::exists(outbox)) {
        return false;
      }
      for (const auto& entry : std::filesystem::directory_iterator(outbox)) {
        std::ifstream in(entry.path());
        const std::string body((std::istreambuf_iterator<char>(in)), {});
        std::smatch m;
        if (body.find(mail) != std::string::npos &&
            std::regex_search(body, m,
                              std::regex(R"(https?://[^\s"]*verify-email\?oobCode=[\w\-]+)"))) {
          link = m.str();
        }
      }
      return !link.empty();
    });
    ASSERT_FALSE(link.empty()) << "no verification message for " << mail;
    std::optional<services::Result<services::WebResponse>> opened;
    engine->services().web->get(
        link, [&](const services::Result<services::WebResponse>& r) { opened = r; });
    ASSERT_TRUE(pumpUntil([&] { return opened.has_value(); }));
    ASSERT_TRUE(opened->done()) << opened->error;
  }

  ZolvaneGameCode* game() { return engine->scene().findBehaviour<ZolvaneGameCode>(); }

  // The game-over pass after a game that scored `score`.
  void play(int score) {
    ZolvaneGameCode::score = score;
    game()->uploadScores();
  }

  // The list at `path` as the game's client reads it now, sorted best first. Read two frames
  // after the last pass, so any upload it started has sent its own read before this one.
  std::vector<Json> list(const std::string& path) {
    engine->frame();
    engine->frame();
    std::optional<Json> value;
    net->referenceList.child(path).getValue([&](const services::Result<services::Snapshot>& r) {
      value = r.done() ? r.value.value : Json("read failed: " + r.error);
    });
    EXPECT_TRUE(pumpUntil([&] { return value.has_value(); }));
    std::vector<Json> rows = backend::listOf(value.value_or(Json()));
    std::stable_sort(rows.begin(), rows.end(), [](const Json& a, const Json& b) {
      return a.value("score", 0LL) > b.value("score", 0LL);
    });
    return rows;
  }

  // The score of `uid`'s entry in the list at `path`, -1 when it has none.
  long long scoreOf(const std::string& path, const std::string& uid) {
    for (const Json& row : list(path)) {
      if (row.value("id", "") == uid) {
        return row.value("score", -1LL);
      }
    }
    return -1;
  }

  bool entryReaches(const std::string& path, const std::string& uid, long long score) {
    return pumpUntil([&] { return scoreOf(path, uid) == score; });
  }

  static std::string today() {
    return "leaderboards/leaderboard_day_" + std::to_string(NetworkScript::curDay);
  }
  static std::string todaysApples() {
    return "leaderboards/apple_leaderboard_day_" + std::to_string(NetworkScript::curDay);
  }

  // Lines of the merges of this run that contain `text`.
  long mergeLines(const std::string& text) const {
    return std::count_if(logs.begin(), logs.end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    });
  }
};

TEST_F(LeaderboardUpload, TwoPlayersLandOnTheAllTimeAndTodaysListsInOrder) {
  struct Player {
    std::string uid;
    std::string name;
    int score;
  };
  std::vector<Player> players;
  for (const auto& [who, score] : {std::pair{"low", 300}, std::pair{"high", 500}}) {
    const std::string uid = player(who, true);
    play(score);
    ASSERT_TRUE(entryReaches("leaderboard", uid, score));
    ASSERT_TRUE(entryReaches(today(), uid, score));
    EXPECT_EQ(ZolvaneGameCode::todaysScore, score);
    EXPECT_EQ(NetworkScript::minHighScore, score) << "the list's lowest is below the score";
    EXPECT_EQ(mergeLines(FruitUI::userName + " your Highscore has been added to leaderboard"), 1);
    EXPECT_EQ(
        mergeLines(FruitUI::userName + " your Highscore has been added to todays leaderboard"), 1);
    players.push_back({uid, FruitUI::userName, score});
  }
  for (const std::string& path : {std::string("leaderboard"), today()}) {
    SCOPED_TRACE(path);
    std::vector<std::string> order;
    for (const Json& row : list(path)) {
      for (const Player& p : players) {
        if (row.value("id", "") == p.uid) {
          EXPECT_EQ(row.value("userName", ""), p.name);
          EXPECT_EQ(row.value("score", 0), p.score);
          order.push_back(p.uid);
        }
      }
    }
    EXPECT_EQ(order, (std::vector<std::string>{players[1].uid, players[0].uid}));
  }
}

TEST_F(LeaderboardUpload, AnUnverifiedPlayerUploadsNothing) {
  const std::string uid = player("unverified", false);
  NetworkScript::greenApples = 120;
  play(400);
  ASSERT_TRUE(pumpUntil([&] { return net->savesWaiting() == 0; })) << "the pass saves first";
  EXPECT_EQ(scoreOf("leaderboard", uid), -1);
  EXPECT_EQ(scoreOf(today(), uid), -1);
  EXPECT_EQ(scoreOf(todaysApples(), uid), -1);
  EXPECT_EQ(mergeLines(" your Highscore "), 0);
  EXPECT_EQ(mergeLines(" your Green Apples "), 0);
}

// One player through the gates in turn; each case says what its pass leaves on the lists.
TEST_F(LeaderboardUpload, ThePassGatesEachUpload) {
  const std::string uid = player("gates", true);
  struct Case {
    const char* what;
    int score;
    int greenApples;
    int watched;
    int myGames;
    bool otherUtcDay;
    bool uploads;
    long long allTime; // the player's entries after the pass, -1 for none
    long long apples;
  };
  const Case cases[] = {
      {"3999 green apples go up", 0, 3999, 0, 0, false, true, -1, 3999},
      {"4000 with 400 videos and 400 games do not", 0, 4000, 400, 400, false, false, -1, 3999},
      {"4000 with 401 videos do", 0, 4000, 401, 400, false, true, -1, 4000},
      {"none on another UTC day than the server's", 0, 4100, 1000, 0, true, false, -1, 4000},
      {"a score of 99000 is never uploaded", 99000, 0, 0, 0, false, false, -1, 4000},
      {"98999 is", 98999, 0, 0, 0, false, true, 98999, 4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NetworkScript::greenApples = c.greenApples;
    NetworkScript::watched = c.watched;
    NetworkScript::myGames = c.myGames;
    engine->wallClock().reset();
    if (c.otherUtcDay) {
      engine->wallClock().set(std::chrono::system_clock::now() + std::chrono::hours(24));
    }
    // The case before's merges have all reported, so what this one logs is its own.
    ASSERT_TRUE(pumpUntil(
        [&] { return app->backend->inFlight().empty() && engine->mainQueue().pending() == 0; }));
    const long before = mergeLines(" your ");
    play(c.score);
    if (c.uploads) {
      EXPECT_TRUE(pumpUntil([&] { return mergeLines(" your ") > before; }));
      EXPECT_TRUE(entryReaches("leaderboard", uid, c.allTime));
      EXPECT_TRUE(entryReaches(todaysApples(), uid, c.apples));
    }
    EXPECT_EQ(scoreOf("leaderboard", uid), c.allTime);
    EXPECT_EQ(scoreOf(todaysApples(), uid), c.apples);
    EXPECT_EQ(mergeLines(" your ") > before, c.uploads);
  }
  engine->wallClock().reset();
}

TEST_F(LeaderboardUpload, ACashOutEntersOnlyForAnApprovedVerifiedPlayer) {
  std::string mail;
  const std::string verified = player("cashv", true, &mail);
  net->cashout = 12.9f;
  net->uploadCashOut();
  EXPECT_EQ(scoreOf("leaderboard_cashhh", verified), -1) << "not approved yet";
  EXPECT_EQ(mergeLines(" your Withdrawal "), 0);

  const std::string unverified = player("cashu", false);
  admin("userSet", {{"uid", unverified}, {"key", "coins"}, {"value", "yes"}});
  admin("userSet", {{"uid", verified}, {"key", "coins"}, {"value", "yes"}});
  NetworkScript::approved = "yes";
  net->cashout = 12.9f;
  net->uploadCashOut();
  EXPECT_EQ(scoreOf("leaderboard_cashhh", unverified), -1) << "approved, but not verified";
  EXPECT_EQ(mergeLines(" your Withdrawal "), 0);

  startGame(config());
  startUp();
  logIn(mail, "password123");
  ASSERT_TRUE(pumpUntil([&] { return net->signed_ && net->savesWaiting() == 0; }));
  ASSERT_EQ(NetworkScript::approved, "yes");
  ASSERT_TRUE(NetworkScript::isMailVerfied);
  net->cashout = 12.9f;
  net->uploadCashOut();
  EXPECT_TRUE(entryReaches("leaderboard_cashhh", verified, 12));
  EXPECT_EQ(mergeLines(FruitUI::userName + " your Withdrawal has been added to todays leaderboard"),
            1);
}

// A day of green apples from upload to payment: the next day the server pays the day's winners,
// and each sees the prize with its entry once, at the next sign-in.
TEST_F(LeaderboardUpload, TheNextDayPaysTheGreenAppleWinnersAtTheirNextSignIn) {
  for (const auto& [key, value] :
       {std::pair{"win_gold", "1"}, std::pair{"win_silver", "1"}, std::pair{"win_bronze", "0"},
        std::pair{"win_extra1", "0"}, std::pair{"win_extra2", "0"}, std::pair{"gold", "50"},
        std::pair{"silver", "30"}, std::pair{"minimum", "10"}, std::pair{"green", "true"}}) {
    admin("infoSet", {{"key", key}, {"value", value}});
  }
  const auto day = [](int d, int hour) {
    return std::chrono::sys_days{std::chrono::year{2027} / 4 / d} + std::chrono::hours{hour};
  };
  server->setClock(day(14, 12));
  struct Winner {
    std::string mail;
    std::string uid;
    int apples;
    float prize;
    float cash = 0;
  };
  std::vector<Winner> winners = {{"", "", 40, 50}, {"", "", 20, 30}};
  for (Winner& w : winners) {
    w.uid = player("green", true, &w.mail);
    // The upload goes only while the server's day is the device's UTC day.
    engine->wallClock().set(day(14, 12));
    NetworkScript::greenApples = w.apples;
    play(0);
    ASSERT_TRUE(entryReaches(todaysApples(), w.uid, w.apples));
    ASSERT_TRUE(pumpUntil([&] { return net->savesWaiting() == 0; }));
    w.cash = NetworkScript::myCash;
  }

  server->setClock(day(15, 0));
  for (Winner& w : winners) {
    SCOPED_TRACE(w.apples);
    EXPECT_EQ(stored("users/" + w.uid + "/pendingCash"), w.prize);
    for (int run = 0; run < 2; ++run) {
      startGame(config());
      startUp();
      logIn(w.mail, "password123");
      ASSERT_TRUE(
          pumpUntil([&] { return net->signed_ && !net->ready && net->savesWaiting() == 0; }));
      EXPECT_FLOAT_EQ(NetworkScript::myCash, w.cash + w.prize) << "run " << run;
    }
    int entries = 0;
    const Json all = stored("users/" + w.uid + "/transactions");
    for (const auto& [key, entry] : all.items()) {
      entries += entry.value("info", "").find(" for winning competition") != std::string::npos;
    }
    EXPECT_EQ(entries, 1);
  }
}

} // namespace
} // namespace zv::testing
