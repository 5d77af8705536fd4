// Tournaments against a real server: the list with its order, rows and menu count, entering with
// the fee and the attempt record, the tally, bids with their list and counter, and the winners
// panel shown once.

#include "backend_fixture.h"

#include "platform/engine/wall_clock.h"
#include "platform/settings/settings.h"
#include "ui/tournament_child.h"

#include <ctime>

namespace zv::testing {
namespace {

using Json = nlohmann::json;

class TournamentFlow : public BackendFixture {
protected:
  // A signed-up player on a device whose clock reads the 15th at 12:00 UTC of this month.
  std::string player(const std::string& who) {
    std::tm tm = engine->wallClock().utc();
    tm.tm_mday = 15;
    tm.tm_hour = 12;
    tm.tm_min = tm.tm_sec = 0;
    const auto at = std::chrono::system_clock::from_time_t(timegm(&tm));
    engine->wallClock().set(at);
    // The server's clock reads the same instant: it works out each child's "ends".
    char iso[32];
    std::strftime(iso, sizeof iso, "%Y-%m-%dT%H:%M:%SZ", &tm);
    admin("clock", {{"at", iso}});
    startUp();
    signUp(uniqueName(who), uniqueEmail(who), "password123");
    EXPECT_TRUE(pumpUntil([&] { return net->validAuth && net->savesWaiting() == 0; }));
    return FruitUI::userID;
  }

  static std::string uniqueId(const std::string& what) {
    static int n = 0;
    return what + std::to_string(::getpid() % 10000) + "x" + std::to_string(++n);
  }

  // A catalogue child written by the operator; its end is on `day` at 20:00 UTC.
  static void add(const std::string& type, const std::string& id, int day,
                  Json more = Json::object()) {
    Json fields = {
        {"type", type}, {"id", id},    {"name", "cup " + id}, {"day", std::to_string(day)},
        {"hour", "20"}, {"fee", "50"}, {"prize", "10"}};
    fields.update(more);
    admin("tournamentAdd", {{"fields", fields}});
  }

  // The list opened from the menu, until its rows are placed.
  bool listShown() {
    ui->openTournamentList();
    return pumpUntil([] {
      return !ZolvaneGameCode::listItems.empty() &&
             ZolvaneGameCode::listItems.size() == NetworkScript::tournaments.size();
    });
  }

  TournamentChildScript* row(const std::string& id) {
    for (GameObject* o : ZolvaneGameCode::listItems) {
      auto* r = o->get<TournamentChildScript>();
      if (r && r->tournament && r->tournament->id == id) {
        return r;
      }
    }
    return nullptr;
  }

  // Opens a row once its players are counted.
  void open(const std::string& id) {
    TournamentChildScript* r = row(id);
    ASSERT_NE(r, nullptr) << id;
    ASSERT_TRUE(pumpUntil([&] { return r->tournament->ready; }));
    r->joinGame();
    engine->frame();
  }

  // Lines logged that begin with `start`.
  long loggedStarting(const std::string& start) const {
    return std::count_if(logs.begin(), logs.end(),
                         [&](const std::string& l) { return l.rfind(start, 0) == 0; });
  }

  // What the competition database holds at `path`, read through the game's own client.
  Json competition(const std::string& path) {
    std::optional<services::Result<services::Snapshot>> got;
    net->referenceList.child(path).getValue([&](const auto& r) { got = r; });
    EXPECT_TRUE(pumpUntil([&] { return got.has_value(); }));
    return got && got->done() ? got->value.value : Json();
  }
};

TEST_F(TournamentFlow, TheListIsSortedByIdCountsTheValidOnesAndShowsEachRow) {
  player("lister");
  const std::string base = uniqueId("s");
  for (const char* suffix : {"b", "a", "c"}) {
    add("time", base + suffix, 20, {{"info", "plant them all"}});
  }
  add("time", base + "hidden", 20, {{"valid", "false"}});
  ASSERT_TRUE(listShown());
  std::vector<std::string> ids;
  for (GameObject* o : ZolvaneGameCode::listItems) {
    ids.push_back(o->get<TournamentChildScript>()->tournament->id);
  }
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  const auto at = [&](const std::string& id) { return std::find(ids.begin(), ids.end(), id); };
  EXPECT_LT(at(base + "a"), at(base + "b"));
  EXPECT_LT(at(base + "b"), at(base + "c"));
  EXPECT_EQ(at(base + "hidden"), ids.end()) << "a child that is not valid is not listed";

  int valid = 0;
  for (const auto& t : stored("tournaments")) {
    valid += t.value("valid", "") == "true";
  }
  EXPECT_EQ(NetworkScript::tournCount, valid);
  ASSERT_TRUE(pumpUntil([&] { return textOf("tournamentSize") == std::to_string(valid); }));

  TournamentChildScript* r = row(base + "a");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->name->text, "cup " + base + "a");
  EXPECT_EQ(r->info->text, "plant them all");
  EXPECT_EQ(r->feeLabel->text, "Entry Fee:");
  EXPECT_EQ(r->fee->text, "50");
  EXPECT_EQ(r->prize->text, "10");
  EXPECT_EQ(r->timeLeft->text, "5 Days Left");
}

TEST_F(TournamentFlow, EnteringWithExactlyTheFeeRecordsTheAttemptAndTheResultCountsInTheTally) {
  const std::string uid = player("target");
  const std::string id = uniqueId("t");
  add("target", id, 20, {{"amount", "5"}, {"shots", "10"}});
  ASSERT_TRUE(listShown());
  open(id);
  ASSERT_TRUE(ui->joinPanel->activeSelf());
  EXPECT_EQ(textOf("joinName"), "Play 'cup " + id + "' ?");
  EXPECT_TRUE(logged("You have 3 attempts remaining"));

  NetworkScript::coins = 50;
  click("joinPlayButton");
  EXPECT_EQ(NetworkScript::coins, 0);
  EXPECT_EQ(ZolvaneGameCode::gameType, ZolvaneGameCode::GameType::Target);
  ASSERT_TRUE(pumpUntil([&] { return !FruitUI::startGame && !ui->joinPanel->activeSelf(); }))
      << "the controller's tick starts the game and closes the join panel";
  ASSERT_TRUE(pumpUntil([&] { return stored("users/" + uid + "/tournaments/" + id).is_object(); }));
  const Json entry = stored("users/" + uid + "/tournaments/" + id);
  EXPECT_EQ(entry["status"], "none");
  EXPECT_EQ(entry["plays"], 1);

  net->uploadScore(id, "won");
  ASSERT_TRUE(pumpUntil([&] { return competition("competitors/" + id).is_array(); }));
  EXPECT_EQ(competition("competitors/" + id), Json::parse(R"([{"won":"1","lost":"0"}])"));
  ASSERT_TRUE(pumpUntil(
      [&] { return stored("users/" + uid + "/tournaments/" + id + "/status") == "won"; }));

  // A won challenge is used: it can't be entered again.
  ASSERT_TRUE(listShown());
  open(id);
  EXPECT_TRUE(logged("You have reached the maximum attempt for this challenge"));
  EXPECT_FALSE(ui->joinPanel->activeSelf());
}

TEST_F(TournamentFlow, BidsAreCheckedAddUpInOneEntryAndCountEachBid) {
  player("bidder");
  const std::string id = uniqueId("b");
  add("bid", id, 20);
  ASSERT_TRUE(listShown());
  open(id);
  ASSERT_TRUE(ui->bidPanel->activeSelf());
  EXPECT_EQ(textOf("bidPlaceHolder"), "(Min. 50 Apples)");
  EXPECT_EQ(textOf("bidTimeLeft"), "5 Days");
  NetworkScript::coins = 200;
  struct Case {
    const char* typed;
    const char* notice;
  };
  for (const Case& c : {Case{"abc", "Enter a valid Number"}, Case{"49", "Minimum bid is 50 apples"},
                        Case{"300", "You dont have enough apples"}}) {
    type("newBid", c.typed);
    click("bidButton");
    EXPECT_TRUE(logged(c.notice)) << c.typed;
    EXPECT_EQ(NetworkScript::coins, 200) << c.typed;
  }
  NetworkScript::minBid1 = 0;
  type("newBid", "50");
  click("bidButton");
  EXPECT_EQ(NetworkScript::coins, 150);
  ASSERT_TRUE(pumpUntil([&] {
    return competition("competitors/" + id + "/bids") == Json::parse(R"([{"count":"1"}])");
  }));
  type("newBid", "70");
  click("bidButton");
  EXPECT_TRUE(logged("Your Total Bid is 120 Apples"));
  EXPECT_EQ(textOf("bid"), "120");
  ASSERT_TRUE(pumpUntil([&] {
    return competition("competitors/" + id + "/bids") == Json::parse(R"([{"count":"2"}])");
  }));
  // The counter and the list are two writes: the list may land second.
  ASSERT_TRUE(pumpUntil([&] {
    const Json top = competition("competitors/" + id + "/top");
    return top.size() == 1 && top[0]["bid"] == 120;
  })) << competition("competitors/" + id + "/top").dump();
  const Json list = competition("competitors/" + id + "/top");
  EXPECT_EQ(list[0]["id"], FruitUI::userID);
  EXPECT_EQ(NetworkScript::minBid1, 120);
}

TEST_F(TournamentFlow, AnEndedDrawShowsItsWinnersOnceAndTheMarkWaitsForADraw) {
  const std::string uid = player("winner");
  const std::string drawn = uniqueId("w");
  const std::string undrawn = uniqueId("u");
  add("bid", drawn, 20);
  ASSERT_TRUE(listShown());
  open(drawn);
  ASSERT_TRUE(ui->bidPanel->activeSelf());
  NetworkScript::coins = 200;
  NetworkScript::minBid1 = 0;
  type("newBid", "50");
  click("bidButton");
  ASSERT_TRUE(pumpUntil([&] {
    return stored("users/" + uid + "/tournaments/" + drawn + "/plays") == 50 &&
           competition("competitors/" + drawn + "/top").size() == 1;
  }));
  ui->closeBidPanel();
  // The only bidder is drawn when the operator ends it.
  admin("tournamentEnd", {{"id", drawn}});
  ASSERT_TRUE(listShown());
  ASSERT_TRUE(pumpUntil([&] { return ui->winnerPanel->activeSelf(); }));
  EXPECT_EQ(textOf("winnerTitle"), "Winner Of cup " + drawn) << "one winner";
  EXPECT_EQ(textOf("winner1Prize"), "10");
  ASSERT_TRUE(pumpUntil([&] { return textOf("winner1Name") == FruitUI::userName; }));
  EXPECT_EQ(settings().getInt(drawn, 0), 1);
  ui->closeRaffleWinner();

  // Shown automatically once per device; opening the ended draw shows it again.
  ASSERT_TRUE(listShown());
  EXPECT_TRUE(pumpUntil([this] { return logged("Winner Already Shown"); }));
  EXPECT_FALSE(ui->winnerPanel->activeSelf());
  open(drawn);
  EXPECT_TRUE(ui->winnerPanel->activeSelf());
  ui->closeRaffleWinner();

  // Ended with nobody to draw: no winners shown, so no mark.
  admin("tournamentRemove", {{"id", drawn}});
  add("bid", undrawn, 20);
  admin("tournamentEnd", {{"id", undrawn}});
  ASSERT_TRUE(listShown());
  ASSERT_TRUE(pumpUntil([&] { return logged("Winner is yet to be chosen for cup " + undrawn); }));
  EXPECT_EQ(settings().getInt(undrawn, 0), 0) << "no winners shown: the mark is not written";
}

// The drawn winner's record is read for the panel's names: a record that gives no name leaves
// the panel blank, so the shown-once mark waits, and the panel comes again until it names them.
TEST_F(TournamentFlow, TheWinnersMarkWaitsUntilThePanelNamesThem) {
  player("viewer");
  // Listed after the seeded draw: the list shows the last ended draw.
  const std::string id = uniqueId("wn");
  add("bid", id, 20);
  // A bidder of another device, drawn alone; its record holds its entry and a photo, no name.
  const std::string key = server->config()["identityApiKey"];
  const auto [made, session] =
      send("POST", "/v1/accounts:signUp?key=" + key,
           {{"email", uniqueEmail("nameless")}, {"password", "password123"}});
  ASSERT_EQ(made, 200) << session.dump();
  const std::string bidder = session.value("localId", "");
  const std::string token = session.value("idToken", "");
  const auto [joined, entry] =
      send("POST", "/functions/uploadTournaments",
           {{"data", {{"id", id}, {"stat", "none"}, {"plays", 50}}}}, token);
  ASSERT_EQ(joined, 200) << entry.dump();
  const auto [listed, list] = send(
      "PUT", "/db/competition/competitors/" + id + "/top.json",
      Json::array({{{"userName", "nameless"}, {"id", bidder}, {"photo", ""}, {"bid", 50}}}), token);
  ASSERT_EQ(listed, 200) << list.dump();
  admin("userSet", {{"uid", bidder}, {"key", "photoUrl"}, {"value", "nameless.png"}});
  admin("tournamentEnd", {{"id", id}});

  ASSERT_TRUE(listShown());
  ASSERT_TRUE(pumpUntil([&] { return ui->winnerPanel->activeSelf(); }));
  // The photo is set from the same read that gives the name.
  ASSERT_TRUE(pumpUntil([] { return FruitUI::photo1Set; })) << "the winner's record was read";
  EXPECT_EQ(textOf("winner1Name"), "");
  EXPECT_EQ(settings().getInt(id, 0), 0) << "no winner named: the mark is not written";
  ui->closeRaffleWinner();

  const std::string name = uniqueName("named");
  admin("userSet", {{"uid", bidder}, {"key", "name"}, {"value", name}});
  ASSERT_TRUE(listShown());
  ASSERT_TRUE(pumpUntil([&] { return ui->winnerPanel->activeSelf(); }))
      << "not marked, so shown again";
  ASSERT_TRUE(pumpUntil([&] { return textOf("winner1Name") == name; }));
  EXPECT_EQ(settings().getInt(id, 0), 1);
}

// The competition database refuses the read of a "top" game's best score after the fee is
// taken and saved: the fee comes back once, with its entry, in a save the server takes although
// it is more than a day's awards.
TEST_F(TournamentFlow, AFeeTakenForATopGameWhoseListCannotBeReadComesBackOnce) {
  services::ServicesConfig refusing = config();
  refusing.competitionDatabaseUrl = server->baseUrl() + "/db/refusing";
  startGame(refusing);
  const std::string uid = player("refund");
  const std::string id = uniqueId("f");
  add("top", id, 20, {{"max", "5"}, {"fee", "6000"}});
  admin("userSet", {{"uid", uid}, {"key", "apples"}, {"value", 6000}});
  NetworkScript::coins = 6000;
  ASSERT_TRUE(listShown());
  TournamentChildScript* r = row(id);
  ASSERT_NE(r, nullptr);
  FruitUI::selectedTournament = r->tournament;
  ui->joinTournament();
  EXPECT_EQ(NetworkScript::coins, 0);
  // A save carrying the fee gets in before the read fails.
  net->updateDatabase();
  ASSERT_TRUE(noticeShows("The tournament could not start: your 6000 Apples were given back"));
  ASSERT_TRUE(pumpUntil([&] { return net->savesWaiting() == 0; }));

  const std::string info = "6000 Apples given back: Tournament 'cup " + id + "' could not start";
  auto entries = [&] {
    int n = 0;
    for (const Json& e : stored("users/" + uid + "/transactions")) {
      n += e.value("info", "") == info;
    }
    return n;
  };
  EXPECT_EQ(NetworkScript::coins, 6000);
  EXPECT_EQ(entries(), 1);
  EXPECT_EQ(stored("users/" + uid + "/apples"), 6000);
  EXPECT_EQ(loggedStarting("uploadData failed"), 0) << "the save giving the fee back is taken";
  EXPECT_FALSE(ui->loadPanel->activeSelf());
  EXPECT_FALSE(FruitUI::startGame) << "no game against a best score never read";

  // The fee comes back once: the same claim again is more than today's awards explain.
  net->refundFee(6000, "cup " + id);
  ASSERT_TRUE(pumpUntil([&] { return loggedStarting("uploadData failed: HTTP 403") == 1; }));
  EXPECT_EQ(stored("users/" + uid + "/apples"), 6000);
  EXPECT_EQ(entries(), 1);
}

TEST_F(TournamentFlow, AFullTopTournamentEndsAndOpensOntoItsStandings) {
  player("topper");
  const std::string id = uniqueId("p");
  add("top", id, 20, {{"max", "1"}});
  ASSERT_TRUE(listShown());
  TournamentChildScript* r = row(id);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->timeLeft->text, "") << "a top tournament ends by filling up";
  ASSERT_TRUE(pumpUntil([&] { return r->info->text == "(0/1 Players)"; }));
  EXPECT_FALSE(r->tournament->hasEnded);

  FruitUI::selectedTournament = r->tournament;
  ZolvaneGameCode::score = 30;
  net->uploadHighScore(id);
  ASSERT_TRUE(pumpUntil([&] { return competition("competitors/" + id).size() == 1; }));

  ASSERT_TRUE(listShown());
  r = row(id);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(r->tournament->used) << "any entry of the player's makes a top tournament used";
  ASSERT_TRUE(pumpUntil([&] { return r->info->text == "(1/1 Players)"; }));
  EXPECT_TRUE(r->tournament->hasEnded);
  open(id);
  EXPECT_TRUE(logged("This Tournament has ended"));
  EXPECT_EQ(ui->listHead->text, "cup " + id);
  ASSERT_TRUE(pumpUntil([] { return ZolvaneGameCode::leaderboardItems.size() == 1; }));
  EXPECT_EQ(textOf("listHead2"), "(0 players remaining)");
  EXPECT_EQ(NetworkScript::users.front().score, 30);
}

} // namespace
} // namespace zv::testing
