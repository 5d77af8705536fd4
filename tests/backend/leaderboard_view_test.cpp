// The leaderboard screen against a real server: lists that players wrote through their own
// client, read back by the game into rows with their order, headings, prize bands, time text,
// placeholder and pictures.

#include "backend_fixture.h"

#include "platform/engine/layout.h"

#include "backend/top_list.h"
#include "platform/engine/main_queue.h"
#include "platform/engine/wall_clock.h"
#include "ui/list_view_script.h"

#include <httplib.h>

#include <ctime>

namespace zv::testing {
namespace {

using Json = nlohmann::json;
using View = FruitUI::Leaderboard;

// Players with a client of their own: each signs up and merges its own entry into a list, the
// only change the server lets a player make.
class Writers {
public:
  explicit Writers(const services::ServicesConfig& config) : services_(config, queue_) {}

  // A new player with one entry on each of `lists` (path, score).
  void add(const std::string& email, const std::string& name,
           const std::vector<std::pair<std::string, int>>& lists, const std::string& photo = "") {
    std::optional<services::Result<services::AuthUser>> made;
    services_.auth().createUser(email, "password123", name, [&](const auto& r) { made = r; });
    ASSERT_TRUE(drainUntil([&] { return made.has_value(); }));
    ASSERT_TRUE(made->done()) << made->error;
    const std::string uid = made->value.uid;
    for (const auto& [path, score] : lists) {
      const Json entry = {{"userName", name}, {"id", uid}, {"photo", photo}, {"score", score}};
      std::optional<services::Result<services::TransactionOutcome>> done;
      services_.competitionDatabase().child(path).runTransaction(
          [entry](const Json& current) -> std::optional<Json> {
            Json list = Json::array();
            for (const Json& e : backend::listOf(current)) {
              list.push_back(e);
            }
            list.push_back(entry);
            return list;
          },
          [&](const auto& r) { done = r; });
      ASSERT_TRUE(drainUntil([&] { return done.has_value(); }));
      ASSERT_TRUE(done->done() && done->value.committed) << path << ": " << done->error;
    }
  }

private:
  bool drainUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (queue_.drain() == 0) {
        if (std::chrono::steady_clock::now() > until) {
          return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    return true;
  }

  MainQueue queue_;
  services::Services services_;
};

// What a placed row shows.
struct Row {
  std::string rank, name, name2, score, score2, money, trophy, scoreicon, avatar;
  bool moneyShown = false;
};

class LeaderboardView : public BackendFixture {
protected:
  void SetUp() override {
    BackendFixture::SetUp();
    // The pictures the rows name, so a row shows which one it was given.
    for (const char* name : {"blank", "green_apples", "star", "gold", "silver", "bronze"}) {
      addPicture(name);
    }
  }

  void TearDown() override {
    engine->wallClock().reset();
    BackendFixture::TearDown();
  }

  // The game signed in as a player of its own, at the menu.
  void signedIn() {
    startUp();
    signUp(uniqueName("viewer"), uniqueEmail("viewer"), "password123");
    ASSERT_TRUE(pumpUntil([&] { return net->validAuth && net->savesWaiting() == 0; }))
        << "the sign-in never completed";
    closeWhatSignInOpened();
  }

  // A new player's first sign-in leaves award panels over the menu; a new day's opens the
  // leaderboard on yesterday's winners.
  void closeWhatSignInOpened() {
    for (GameObject* o :
         {ui->cashPanel, ui->awardPanel, ui->greenAwardPanel, ui->freeSpinDialog, ui->infoPanel}) {
      show(o, false);
    }
    if (showing(ui->leaderboardPanel)) {
      ui->closeLeaderboard();
    }
  }

  static std::string day(int d) { return std::to_string(d); }
  static std::string listOf(View view) { return NetworkScript::leaderboardPath(int(view)); }

  // Presses the switch button and the view's button, as a player would.
  void openView(const char* button) {
    click("switchButton");
    click(button);
  }

  // Opens a view and waits for the n rows of its own read (each read removes the rows before).
  bool load(const std::function<void()>& open, std::size_t n) {
    const int before = net->leaderboardRead;
    open();
    return pumpUntil(
        [&] {
          return net->leaderboardRead > before && ZolvaneGameCode::leaderboardItems.size() == n;
        },
        15);
  }

  static std::string pictureOf(const Image* i) { return i ? i->picture : "<none>"; }

  std::vector<Row> rows() const {
    std::vector<Row> out;
    for (GameObject* o : ZolvaneGameCode::leaderboardItems) {
      auto* s = o->get<ListViewScript>();
      out.push_back({s->indexText->text, s->name->text, s->name2->text, s->score->text,
                     s->score2->text, s->moneyText->text, pictureOf(s->trophy),
                     pictureOf(s->scoreicon), pictureOf(s->avatar), s->moneyIco->activeSelf()});
    }
    return out;
  }
};

// Every view reads its own list, sorts it and lays its rows out in its own way.
TEST_F(LeaderboardView, EachViewShowsItsListInOrder) {
  signedIn();
  const int today = NetworkScript::curDay;
  const int yesterday = NetworkScript::yesterday;
  Writers w(config());
  // Three players with a different order on every list, so a view reading the wrong one shows.
  const std::string all = "leaderboard", cash = "leaderboard_cashhh",
                    scores = "leaderboards/leaderboard_day_" + day(today),
                    apples = "leaderboards/apple_leaderboard_day_" + day(today),
                    old = "leaderboards/apple_leaderboard_day_" + day(yesterday);
  w.add(uniqueEmail("ann"), "ann", {{all, 300}, {cash, 1500}, {scores, 20}, {apples, 5}, {old, 7}});
  w.add(uniqueEmail("bob"), "bob",
        {{all, 100}, {cash, 250000}, {scores, 30}, {apples, 6}, {old, 9}});
  w.add(uniqueEmail("cy"), "cy", {{all, 200}, {cash, 900}, {scores, 10}, {apples, 4}, {old, 8}});

  struct Case {
    const char* button;
    View view;
    const char* heading;
    std::vector<std::string> order;
    std::vector<std::string> scores;
    bool cashLayout;
    bool green;
  };
  const Case cases[] = {
      {"allTimeScoresButton",
       View::All_Time_Scores,
       "TOP HIGHSCORES",
       {"ann", "cy", "bob"},
       {"300", "200", "100"},
       false,
       false},
      {"todaysScoresButton",
       View::Todays_Scores,
       "TODAYS HIGHSCORES",
       {"bob", "ann", "cy"},
       {"30", "20", "10"},
       false,
       false},
      {"topCashButton",
       View::Top_Cashouts,
       "TOP EARNERS",
       {"bob", "ann", "cy"},
       {"250,000", "1,500", "900"},
       true,
       false},
      {"todaysApplesButton",
       View::Todays_Apples,
       "TODAYS LEADERBOARD",
       {"bob", "ann", "cy"},
       {"6", "5", "4"},
       false,
       true},
      {"yesterdaysApplesButton",
       View::Yesterdays_Apples,
       "YESTERDAYS WINNERS",
       {"bob", "cy", "ann"},
       {"9", "8", "7"},
       false,
       true},
  };
  ZolvaneGameCode::isGreen = true;
  auto* game = ZolvaneGameCode::instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heading);
    ASSERT_TRUE(showing(game->menuPanel));
    // The menu's leaderboard button opens the view last chosen.
    ASSERT_TRUE(load([&] { game->leaderboard->get<Button>()->click(); }, 3));
    ASSERT_TRUE(shows("leaderboardPanel"));
    EXPECT_FALSE(showing(game->menuPanel));
    show(ui->infoPanel, false);
    ASSERT_TRUE(load([&] { openView(c.button); }, 3));
    EXPECT_EQ(FruitUI::thisLeaderboard, int(c.view));
    EXPECT_EQ(textOf("leaderboardHeadText"), c.heading);
    EXPECT_FALSE(shows("switchPanel"));
    const auto got = rows();
    for (std::size_t i = 0; i < got.size(); ++i) {
      const Row& r = got[i];
      EXPECT_EQ(r.rank, std::to_string(i + 1));
      const bool nameInSecondSlot = c.cashLayout || c.green;
      EXPECT_EQ(nameInSecondSlot ? r.name2 : r.name, c.order[i]) << i;
      EXPECT_EQ(nameInSecondSlot ? r.name : r.name2, "") << i;
      EXPECT_EQ(c.cashLayout ? r.score2 : r.score, c.scores[i]) << i;
      EXPECT_EQ(r.scoreicon, c.green ? "green_apples" : c.cashLayout ? "blank" : "star") << i;
      if (!c.green) {
        const char* trophies[] = {"gold", "silver", "bronze"};
        EXPECT_EQ(r.trophy, trophies[i]) << i;
      }
    }
    if (c.view != View::Todays_Apples) {
      EXPECT_EQ(textOf("timeText"), "TOP 3");
    }
    click("close");
    EXPECT_FALSE(shows("leaderboardPanel"));
    EXPECT_TRUE(showing(game->menuPanel));
  }
}

// Every suite below has a server of its own: the lists of one do not reach another.
using PrizeBands = LeaderboardView;

// The green-apple views pay by band: sizes 1, 1, 1, 2, 5 from the info node, and nothing below
// its minimum of 10.
TEST_F(PrizeBands, GreenAppleRowsShowTheirPrizeBand) {
  const std::pair<const char*, const char*> info[] = {
      {"win_gold", "1"},   {"win_silver", "1"}, {"win_bronze", "1"}, {"win_extra1", "2"},
      {"win_extra2", "5"}, {"minimum", "10"},   {"gold", "5"},       {"silver", "3"},
      {"bronze", "2"},     {"extra1", "1"},     {"extra2", "0.5"}};
  for (const auto& [key, value] : info) {
    admin("infoSet", {{"key", key}, {"value", value}});
  }
  signedIn();
  Writers w(config());
  const std::string today = listOf(View::Todays_Apples);
  for (int i = 0; i < 11; ++i) {
    w.add(uniqueEmail("band"), "band" + std::to_string(i + 1), {{today, 100 - i}});
  }
  const std::string old = listOf(View::Yesterdays_Apples);
  w.add(uniqueEmail("first"), "first", {{old, 20}});
  w.add(uniqueEmail("second"), "second", {{old, 9}});

  ZolvaneGameCode::isGreen = true;
  ASSERT_TRUE(load([&] { ui->switchTodaysApples(); }, 11));
  struct Band {
    int fromRank, toRank;
    bool paid;
    const char* amount;
    const char* trophy;
  };
  const Band bands[] = {{1, 1, true, "5", "gold"},     {2, 2, true, "3", "silver"},
                        {3, 3, true, "2", "bronze"},   {4, 5, true, "1", "blank"},
                        {6, 10, true, "0.5", "blank"}, {11, 11, false, "", "blank"}};
  const auto got = rows();
  for (const Band& b : bands) {
    for (int r = b.fromRank; r <= b.toRank; ++r) {
      const Row& row = got[std::size_t(r - 1)];
      EXPECT_EQ(row.name2, "band" + std::to_string(r));
      EXPECT_EQ(row.moneyShown, b.paid) << "rank " << r;
      EXPECT_EQ(row.money, b.amount) << "rank " << r;
      EXPECT_EQ(row.trophy, b.trophy) << "rank " << r;
    }
  }

  ASSERT_TRUE(load([&] { ui->showYesterdaysApples(); }, 2));
  const auto winners = rows();
  EXPECT_TRUE(winners[0].moneyShown);
  EXPECT_EQ(winners[0].money, "5");
  EXPECT_FALSE(winners[1].moneyShown) << "9 green apples are below the minimum";
  EXPECT_EQ(winners[1].money, "");
  EXPECT_EQ(winners[1].trophy, "blank");
}

using TopCashouts = LeaderboardView;

// Of 40 cash-outs the view keeps the best 25, and its time text counts them.
TEST_F(TopCashouts, ShowTheBestTwentyFiveOfForty) {
  signedIn();
  Writers w(config());
  for (int i = 1; i <= 40; ++i) {
    w.add(uniqueEmail("cash"), "cash" + std::to_string(i), {{"leaderboard_cashhh", i * 1000}});
  }
  ASSERT_TRUE(load([&] { ui->switchTopCashouts(); }, 25));
  EXPECT_EQ(textOf("timeText"), "TOP 25");
  const auto got = rows();
  EXPECT_EQ(got.front().name2, "cash40");
  EXPECT_EQ(got.front().score2, "40,000");
  EXPECT_EQ(got.back().name2, "cash16");
  EXPECT_EQ(got.back().rank, "25");
  // Rows of an earlier load are gone before the next one's are placed.
  ASSERT_TRUE(load([&] { ui->switchTopCashouts(); }, 25));
  ASSERT_TRUE(pumpUntil([&] {
    std::size_t n = 0;
    engine->scene().root().visit([&](GameObject& o) { n += o.get<ListViewScript>() ? 1 : 0; });
    return n == 25;
  })) << "the first load's rows were left on the screen";
}

// A list longer than its view is dragged through: up shows the rows further down, and the view
// stops at the last one.
TEST_F(TopCashouts, ALongListIsDraggedThrough) {
  signedIn();
  // The sign-in's survey prompt would take the drag; the player closes it first.
  GameObject* prompt = engine->scene().findAny("surveyDialog");
  ASSERT_TRUE(pumpUntil([&] { return prompt->activeSelf(); }));
  click("surveyDialogClose");
  Writers w(config());
  for (int i = 1; i <= 15; ++i) {
    w.add(uniqueEmail("long"), "long" + std::to_string(i), {{"leaderboard_cashhh", i * 1000}});
  }
  // Other tests of this run may have added theirs: at least these fifteen.
  const int before = net->leaderboardRead;
  ui->switchTopCashouts();
  ASSERT_TRUE(pumpUntil([&] {
    return net->leaderboardRead > before && ZolvaneGameCode::leaderboardItems.size() >= 15;
  }));
  GameObject* view = engine->scene().findAny("listScroll");
  ASSERT_NE(view, nullptr);
  auto* scroll = view->get<ScrollRect>();
  ASSERT_GT(scrollTravel(*view), 0) << "fifteen rows fit the view";
  EXPECT_EQ(scroll->verticalPosition, 0);
  auto& in = engine->input();
  in.touchDown({360, 300});
  engine->frame();
  for (int y = 300; y <= 2300; y += 100) {
    in.touchMove({360, float(y)});
    engine->frame();
  }
  in.touchUp();
  engine->frame();
  EXPECT_EQ(scroll->verticalPosition, 1) << "a long drag up reaches the end";
  in.touchDown({360, 900});
  engine->frame();
  in.touchMove({360, 850});
  engine->frame();
  in.touchUp();
  EXPECT_GT(scroll->verticalPosition, 0);
  EXPECT_LT(scroll->verticalPosition, 1) << "down moves back";
  // A new list opens at its top.
  const int again = net->leaderboardRead;
  ui->switchTopCashouts();
  ASSERT_TRUE(pumpUntil([&] {
    return net->leaderboardRead > again && ZolvaneGameCode::leaderboardItems.size() >= 15;
  }));
  EXPECT_EQ(scroll->verticalPosition, 0);
}

using EmptyList = LeaderboardView;

// No one won yesterday: one placeholder row, with no rank, score, picture or prize.
TEST_F(EmptyList, YesterdaysWinnersShowThePlaceholder) {
  signedIn();
  ZolvaneGameCode::isGreen = true;
  ASSERT_TRUE(load([&] { ui->showYesterdaysApples(); }, 1));
  EXPECT_TRUE(NetworkScript::leaderboardEmpty);
  const Row r = rows().front();
  EXPECT_EQ(r.name, "No Users On This List Yet");
  EXPECT_EQ(r.rank, "");
  EXPECT_EQ(r.score, "");
  EXPECT_EQ(r.name2, "");
  EXPECT_EQ(r.avatar, "blank");
  EXPECT_EQ(r.scoreicon, "blank");
  EXPECT_FALSE(r.moneyShown);
}

using TimeText = LeaderboardView;

// Hours left of the server's day, minutes in its last hour, "ENDED" once the device's day is
// another; Todays_Apples keeps it when its rows come.
TEST_F(TimeText, CountsDownTheServersDay) {
  struct Case {
    int hour, minute;
    bool sameDay;
    const char* text;
  };
  const Case cases[] = {{23, 10, true, "50 MINS LEFT"},
                        {22, 10, true, "2 HRS LEFT"},
                        {0, 0, true, "24 HRS LEFT"},
                        {23, 10, false, "ENDED"}};
  for (const Case& c : cases) {
    std::tm utc{};
    utc.tm_mday = 14;
    utc.tm_hour = c.hour;
    utc.tm_min = c.minute;
    EXPECT_EQ(FruitUI::timeLeftText(c.sameDay ? 14 : 13, utc), c.text);
  }

  signedIn();
  Writers w(config());
  w.add(uniqueEmail("apple"), "apple", {{listOf(View::Todays_Apples), 12}});
  // The device on the server's day, at 22:10 UTC.
  std::time_t now = std::chrono::system_clock::to_time_t(server->clockNow());
  std::tm at = *std::gmtime(&now);
  ASSERT_EQ(at.tm_mday, NetworkScript::curDay);
  at.tm_hour = 22;
  at.tm_min = 10;
  engine->wallClock().set(std::chrono::system_clock::from_time_t(timegm(&at)));
  ZolvaneGameCode::isGreen = true;
  ASSERT_TRUE(load([&] { ui->switchTodaysApples(); }, 1));
  EXPECT_EQ(textOf("timeText"), "2 HRS LEFT");
  EXPECT_FALSE(logged("Restart game to reset for New Day"));

  // A device already on the next day is told so, and the read still goes ahead.
  engine->wallClock().set(std::chrono::system_clock::from_time_t(timegm(&at) + 3 * 3600));
  ASSERT_TRUE(load(
      [&] {
        ui->switchAllTimeScores();
        EXPECT_EQ(textOf("timeText"), "ENDED");
      },
      1));
  EXPECT_TRUE(logged("Restart game to reset for New Day"));
  EXPECT_EQ(textOf("timeText"), "TOP 1");
}

using GreenOff = LeaderboardView;

// With the green-apple day list off, its button only says so.
TEST_F(GreenOff, TodaysApplesIsNotAvailable) {
  signedIn();
  ZolvaneGameCode::isGreen = false;
  ASSERT_TRUE(load([&] { ui->switchAllTimeScores(); }, 1));
  const std::string heading = textOf("leaderboardHeadText");
  openView("todaysApplesButton");
  EXPECT_TRUE(logged("Green Apple Leaderboard is not Available"));
  EXPECT_EQ(FruitUI::thisLeaderboard, int(View::All_Time_Scores));
  EXPECT_EQ(textOf("leaderboardHeadText"), heading);
  EXPECT_EQ(net->leaderboardRead, 1) << "no list was read";
  EXPECT_EQ(ZolvaneGameCode::leaderboardItems.size(), 1u);
}

using RowPictures = LeaderboardView;

// A row's picture comes from its address; one that cannot be downloaded is logged and the row
// keeps its default picture.
TEST_F(RowPictures, AreDownloadedIntoTheirRow) {
  static const char kPng[] =
      "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00"
      "\x00\x01\x08\x06\x00\x00\x00\xf4\x22\x7f\x8a\x00\x00\x00\x0e\x49\x44\x41\x54\x78\x9c\x63"
      "\xf8\xcf\xc0\xf0\x1f\x04\x01\x10\xf8\x03\xfd\x4e\x95\xc1\x6f\x00\x00\x00\x00\x49\x45\x4e"
      "\x44\xae\x42\x60\x82";
  httplib::Server host;
  host.Get("/pic.png", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(kPng, sizeof kPng - 1), "image/png");
  });
  const int port = host.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { host.listen_after_bind(); });
  const std::string base = "http://127.0.0.1:" + std::to_string(port);

  signedIn();
  Writers w(config());
  w.add(uniqueEmail("pic"), "pic", {{"leaderboard", 50}}, base + "/pic.png");
  w.add(uniqueEmail("gone"), "gone", {{"leaderboard", 40}}, base + "/missing.png");
  w.add(uniqueEmail("none"), "none", {{"leaderboard", 30}}, "  ");
  ASSERT_TRUE(load([&] { ui->switchAllTimeScores(); }, 3));
  ASSERT_TRUE(pumpUntil([&] { return rows()[0].avatar == "photo:" + base + "/pic.png"; }))
      << "the picture never arrived";
  EXPECT_EQ(engine->resources().picture(rows()[0].avatar)->width, 2);
  ASSERT_TRUE(pumpUntil([&] {
    return std::any_of(logs.begin(), logs.end(), [&](const std::string& l) {
      return l.rfind("picture " + base + "/missing.png: ", 0) == 0;
    });
  })) << "the failed download was not logged";
  EXPECT_EQ(rows()[1].avatar, "avatar");
  EXPECT_EQ(rows()[2].avatar, "avatar");
  host.stop();
  serving.join();
}

using Guest = LeaderboardView;

// A guest reads the lists too: the game shows them before anyone signs in.
TEST_F(Guest, SeesTheAllTimeList) {
  startUp();
  Writers w(config());
  w.add(uniqueEmail("g1"), "first", {{"leaderboard", 900}});
  w.add(uniqueEmail("g2"), "second", {{"leaderboard", 800}});
  ASSERT_TRUE(FruitUI::userID.empty());
  ASSERT_TRUE(load([&] { ui->switchAllTimeScores(); }, 2));
  EXPECT_EQ(rows()[0].name, "first");
  EXPECT_EQ(rows()[1].name, "second");
}

} // namespace
} // namespace zv::testing
