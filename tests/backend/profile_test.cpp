// The player record against a real server: what a sign-in reads back from records an operator
// shaped, the sign-in's day rules and pending credits, the load check, the saves the game sends
// and the level-up event.

#include "backend_fixture.h"

#include "backend/install_id.h"
#include "economy/spin_scripct.h"
#include "platform/settings/settings.h"

namespace zv::testing {
namespace {

using Json = nlohmann::json;

// The usual path through these tests is two runs of the game on one account. newPlayer signs up
// and waits for the first save, setRecord rewrites the stored record through the admin route
// without telling the running game, and signInAgain starts a new run that reads the record back.
// completed then holds the test until that sign-in has settled, after which the static fields of
// NetworkScript and the stored record can be compared.
class Profile : public BackendFixture {
protected:
  // Tests here pin the server to a December day, so the clock is put back before the base
  // teardown, while the fixture still has its server.
  void TearDown() override {
    server->resetClock();
    BackendFixture::TearDown();
  }

  // A player signed up through the dialog of a fresh run, once the game's first save is stored.
  // Through the development provider's chooser instead when `google`: the only way to an
  // e-mail address shorter than the dialogs take.
  std::string newPlayer(const std::string& mail, const std::string& name, bool google = false) {
    startGame(config());
    startUp();
    if (google) {
      choose(mail, name);
    } else {
      signUp(name, mail, "password123");
    }
    // Both conditions matter: with a save still waiting, a later setRecord could be overwritten
    // when that save lands. It is an EXPECT because ASSERT returns without a value and does not
    // compile in a function that returns a string, so after a failure the caller still goes on.
    EXPECT_TRUE(pumpUntil([&] { return net->validAuth && net->savesWaiting() == 0; }))
        << "the first save never came back";
    return FruitUI::userID;
  }

  // Another run of the game, with a data folder of its own (no stored session), signing in.
  void signInAgain(const std::string& mail, bool google = false) {
    startGame(config());
    startUp();
    if (google) {
      // The account exists by now, so this name must not reach the record: the broken-record test
      // expects its stored name to stay empty rather than become "Chosen".
      choose(mail, "Chosen");
    } else {
      logIn(mail, "password123");
    }
    // This returns as soon as a user ID is set, which may be before the record is loaded and the
    // day rules have run. Tests that look at the result call completed() next. A failing ASSERT
    // leaves this helper but does not end the calling test.
    ASSERT_TRUE(pumpUntil([&] { return !FruitUI::userID.empty(); }));
  }

  // A frame runs between opening the dialog and the first click, so that the click meets an open
  // dialog.
  void choose(const std::string& mail, const std::string& name) {
    net->openLogInDialog();
    engine->frame();
    click("googleButton");
    type("chooserEmailText", mail);
    type("chooserNameText", name);
    click("chooserOkButton");
  }

  // A sign-in can itself cause saves, for example for a new code or a paid prize. Waiting for the
  // queue to empty lets a test read the stored record straight afterwards.
  bool completed() {
    return pumpUntil([&] { return net->signed_ && !net->ready && net->savesWaiting() == 0; });
  }

  // Sends one admin call per key, so keys that are not named keep what the game saved. A null
  // value stands for a missing field in the cases below. The running game does not learn of the
  // change; it takes another sign-in to read it.
  static void setRecord(const std::string& uid, const Json& values) {
    for (const auto& [key, value] : values.items()) {
      admin("userSet", {{"uid", uid}, {"key", key}, {"value", value}});
    }
  }

  // The text may stand anywhere in the info, because the searched pieces stop at "Bal: " and a
  // balance can follow. If the player has no transactions and the read gives null, the loop does
  // not run and the result is 0.
  static int transactionsEndingWith(const std::string& uid, const std::string& tail) {
    int n = 0;
    // Kept in a variable because items() refers to the object it is called on, which must outlive
    // the loop.
    const Json all = stored("users/" + uid + "/transactions");
    for (const auto& [key, entry] : all.items()) {
      const std::string info = entry.value("info", "");
      n += info.find(tail) != std::string::npos ? 1 : 0;
    }
    return n;
  }

  // Noon UTC on the given day of December 2026: tm_mon counts from 0, so 11 is December, and
  // tm_year counts from 1900. timegm ignores the machine's time zone, and noon leaves twelve hours
  // to either midnight, so a smaller zone offset does not change the day number.
  static std::chrono::system_clock::time_point on(int day) {
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 11;
    tm.tm_mday = day;
    tm.tm_hour = 12;
    return std::chrono::system_clock::from_time_t(timegm(&tm));
  }
};

// The record as an operator shaped it, and what the next sign-in must make of it.
TEST_F(Profile, ASignInReadsTheRecordWithItsFallbacks) {
  // The keys in record replace those of a freshly signed-up account, and expect runs after the
  // second sign-in has completed. Every case has its own address, so no case sees what another
  // left behind.
  struct Case {
    const char* what;
    std::string mail;
    Json record;
    std::function<void(const std::string& uid)> expect;
  };
  // The day numbers are chosen against a clock at the 15th: a b_strike of 14 is yesterday and 13
  // is two days ago, while a today of 14 makes the sign-in the first of a new day. The same-day
  // case leaves today out and relies on the value from its sign-up on the 15th.
  const Case cases[] = {
      {"a green-apple count is read back from greenXApples",
       uniqueEmail("green"),
       {{"greenXApples", 12}, {"greenApples", 3}},
       [](const std::string&) { EXPECT_EQ(NetworkScript::greenApples, 12); }},
      {"no code and 150 tokens: the code comes with the registration bonus",
       uniqueEmail("code150"),
       {{"refID", nullptr}, {"cash", 150}},
       [](const std::string&) {
         // The message is compared to the letter, with its double space and spelling, so a change
         // of the text in the game must be made here too.
         EXPECT_EQ(NetworkScript::awardMessage, "Awarded Cash Tokens for  registeration bonus !");
         EXPECT_FALSE(NetworkScript::me.refID.empty());
       }},
      {"no code and 250 tokens: the code comes without a bonus",
       uniqueEmail("code250"),
       {{"refID", nullptr}, {"cash", 250}},
       [](const std::string& uid) {
         EXPECT_EQ(NetworkScript::awardMessage, "");
         EXPECT_FLOAT_EQ(NetworkScript::myCash, 250);
         // The code must be in the record as well as in memory, or the next sign-in would find
         // none and make another.
         EXPECT_EQ(stored("users/" + uid + "/refID"), NetworkScript::me.refID);
       }},
      {"a blank name takes the first five characters of a long e-mail",
       uniqueEmail("blankname"),
       {{"name", "  "}},
       [](const std::string& uid) {
         // The record holds two spaces, not an empty string, so a name made of blanks has to count
         // as no name.
         EXPECT_EQ(FruitUI::userName, FruitUI::email.substr(0, 5));
         EXPECT_EQ(stored("users/" + uid + "/name"), FruitUI::email.substr(0, 5));
       }},
      {"a strike yesterday blocks this run",
       uniqueEmail("strike1"),
       {{"b_strike", 14}},
       [](const std::string&) {
         EXPECT_TRUE(NetworkScript::blocked);
         EXPECT_EQ(NetworkScript::b_strike, 14);
       }},
      {"a strike two days ago is over",
       uniqueEmail("strike2"),
       {{"b_strike", 13}},
       [](const std::string&) {
         EXPECT_FALSE(NetworkScript::blocked);
         EXPECT_EQ(NetworkScript::b_strike, 0);
       }},
      {"a new day clears the day's counts, keeps coins, moves the reward day and offers a spin",
       uniqueEmail("newday"),
       {{"today", 14}, {"greenXApples", 12}, {"money", 3}, {"apples", 777}, {"rewardDayXY", 2}},
       [this](const std::string&) {
         // From a stored day of 14 to the 15th, green apples go from 12 to 0 and money from 3 to
         // 0. The 777 apples come back as coins, and the reward day goes from 2 to 3.
         EXPECT_EQ(NetworkScript::greenApples, 0);
         EXPECT_EQ(NetworkScript::money, 0);
         EXPECT_EQ(NetworkScript::coins, 777);
         EXPECT_EQ(NetworkScript::rewardDay, 3);
         EXPECT_TRUE(engine->scene().findAny("freeSpinDialog")->activeSelf());
         EXPECT_EQ(SpinScripct::maxSpins, 20);
       }},
      {"the same day keeps the day's counts and offers nothing",
       uniqueEmail("sameday"),
       {{"greenXApples", 12}, {"money", 3}, {"rewardDayXY", 2}},
       [this](const std::string&) {
         EXPECT_EQ(NetworkScript::greenApples, 12);
         EXPECT_EQ(NetworkScript::money, 3);
         EXPECT_EQ(NetworkScript::rewardDay, 2);
         EXPECT_FALSE(engine->scene().findAny("freeSpinDialog")->activeSelf());
       }},
  };
  // Set before the sign-ups, so that the records are created on the 15th and both runs of a case
  // fall on the same day.
  server->setClock(on(15));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string uid = newPlayer(c.mail, uniqueName("rec"));
    setRecord(uid, c.record);
    signInAgain(c.mail);
    ASSERT_TRUE(completed());
    c.expect(uid);
  }
}

TEST_F(Profile, APendingPrizeIsPaidOnceThenTheMarksFollow) {
  server->setClock(on(15));
  const std::string mail = uniqueEmail("prize");
  const std::string uid = newPlayer(mail, uniqueName("prize"));
  // Measured, not assumed, so the test does not depend on what a sign-up grants.
  const float before = NetworkScript::myCash;
  setRecord(uid, {{"pendingCash", 25}});
  signInAgain(mail);
  ASSERT_TRUE(completed());
  EXPECT_FLOAT_EQ(NetworkScript::myCash, before + 25);
  EXPECT_EQ(NetworkScript::awardMessage, "Awarded Cash Tokens for winning competition !");
  EXPECT_EQ(stored("users/" + uid + "/cash"), before + 25);
  EXPECT_EQ(stored("users/" + uid + "/pendingCash"), 0) << "the paying save sends 0";
  EXPECT_EQ(transactionsEndingWith(uid, " for winning competition. Bal: "), 1);
  // A further save is forced to move the mark on. pendingCash goes 25, 0, 5 in this test, and the
  // sign-in below finds the 5 and must not take it for a prize to pay.
  net->finalizeUpdateData("", "");
  ASSERT_TRUE(pumpUntil([&] { return net->savesWaiting() == 0; }));
  EXPECT_EQ(stored("users/" + uid + "/pendingCash"), 5) << "the save after it sends 5";

  signInAgain(mail);
  ASSERT_TRUE(completed());
  EXPECT_FLOAT_EQ(NetworkScript::myCash, before + 25) << "paid a second time";
  EXPECT_EQ(transactionsEndingWith(uid, " for winning competition. Bal: "), 1);
}

// Credits the server writes while the player plays: none is lost to the game's own saves, none is
// paid twice, and one too small for the game to pay in is paid by the server.
TEST_F(Profile, CreditsWrittenDuringPlayReachTheWalletOnce) {
  const std::string mail = uniqueEmail("credit");
  const std::string uid = newPlayer(mail, uniqueName("credit"));
  const float before = NetworkScript::myCash;
  admin("credit", {{"uid", uid}, {"amount", "25"}, {"kind", "prize"}});
  // The two amounts take different ways. The 25 waits in pendingCash for the next sign-in, while
  // the 2 goes into the stored cash at once. That sign-in therefore reads before + 2, adds 25 and
  // ends at before + 27.
  admin("credit", {{"uid", uid}, {"amount", "2"}, {"kind", "survey"}});
  // The running game knows of neither; its saves send its own pending marks and balance.
  for (int save = 0; save < 2; ++save) {
    net->finalizeUpdateData("", "");
    ASSERT_TRUE(pumpUntil([&] { return net->savesWaiting() == 0; }));
  }
  // Refused saves would also leave the credits untouched, so without this check the two below
  // could pass for the wrong reason.
  EXPECT_FALSE(logged("uploadData failed")) << "a save was refused";
  EXPECT_EQ(stored("users/" + uid + "/pendingCash"), 25) << "the prize was saved over";
  EXPECT_EQ(stored("users/" + uid + "/cash"), before + 2) << "the small reward was saved over";

  signInAgain(mail);
  ASSERT_TRUE(completed());
  EXPECT_FLOAT_EQ(NetworkScript::myCash, before + 27);
  EXPECT_EQ(transactionsEndingWith(uid, " for winning competition. Bal: "), 1);
  EXPECT_EQ(transactionsEndingWith(uid, " for completing Survey. Bal: "), 1);
  signInAgain(mail);
  ASSERT_TRUE(completed());
  EXPECT_FLOAT_EQ(NetworkScript::myCash, before + 27) << "a credit was paid twice";
  EXPECT_EQ(stored("users/" + uid + "/cash"), before + 27);
}

TEST_F(Profile, ABrokenRecordIsReportedAndNeverSavedOver) {
  server->setClock(on(15));
  struct Case {
    const char* what;
    std::string mail;
    Json record;
    bool google;
    bool savedOver; // play goes on and saves, or nothing of this run may reach the record
  };
  // A null takes away a field the load needs, and 2.5 is a number but not a whole one. The last
  // address is fixed because five characters leave no room for a unique part.
  const Case cases[] = {
      {"no score", uniqueEmail("broken"), {{"score", nullptr}}, false, false},
      {"games not whole", uniqueEmail("broken"), {{"games", 2.5}}, false, false},
      // A five-character address cannot name a player: the blank name stays.
      {"no name and a five-character e-mail", "q@z.t", {{"name", ""}}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string uid = newPlayer(c.mail, uniqueName("broken"), c.google);
    setRecord(uid, c.record);
    // Taken after setRecord and before the next run, so that a later comparison of the whole
    // record shows whether that run wrote to it.
    const Json record = stored("users/" + uid);
    signInAgain(c.mail, c.google);
    ASSERT_TRUE(pumpUntil([&] { return ui->messageDialog->activeSelf(); }));
    EXPECT_NE(ui->messageText->text.find("Data Did not load correctly"), std::string::npos);
    // The report is filed under the UTC date, such as 2026-12-15. The name is built after the
    // dialog has appeared, close to the time of the report. Ten characters and the closing zero
    // fit the buffer of 16.
    const std::string day = [] {
      const std::time_t now = wallClock().seconds();
      std::tm tm{};
      gmtime_r(&now, &tm);
      char buf[16];
      std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
      return std::string(buf);
    }();
    // Waiting for three fields, not just for the entry, makes sure status and id have arrived
    // before they are read. A null read has size 0 and keeps the wait going.
    ASSERT_TRUE(pumpUntil([&] { return stored("crashes/" + day + "/" + uid).size() == 3; }));
    EXPECT_EQ(stored("crashes/" + day + "/" + uid + "/status"), "pending");
    EXPECT_EQ(stored("crashes/" + day + "/" + uid + "/id"), uid);
    if (c.savedOver) {
      EXPECT_TRUE(pumpUntil([&] { return stored("users/" + uid) != record; }));
      EXPECT_EQ(stored("users/" + uid + "/name"), "");
    } else {
      // A save is asked for outright and must not even be queued. The queue is checked before the
      // record, since a waiting save could still change the record after the comparison.
      net->finalizeUpdateData("", "");
      engine->frame();
      EXPECT_EQ(net->savesWaiting(), 0u);
      EXPECT_EQ(stored("users/" + uid), record) << "the broken record was saved over";
    }
  }
}

TEST_F(Profile, GamesAndTheBestScoreReachTheRecordAndTheLevelUpIsSentOnce) {
  const std::string mail = uniqueEmail("games");
  const std::string uid = newPlayer(mail, uniqueName("games"));
  // The count is added to the record's games: 3 here, then 1 in each of the two rounds below,
  // which gives 3 + 1 + 1 = 5. The first round stops at 4, so the event belongs to the second.
  ZolvaneGameCode::gamesPlayed = 3;
  ZolvaneGameCode::highScore = 42;
  net->updateDatabase();
  ASSERT_TRUE(pumpUntil([&] { return net->savesWaiting() == 0; }));
  EXPECT_EQ(stored("users/" + uid + "/games"), 3);
  EXPECT_EQ(stored("users/" + uid + "/score"), 42);
  EXPECT_EQ(NetworkScript::me.games, 3);
  const auto log = engine->options().dataDir / "analytics.jsonl";
  EXPECT_FALSE(std::filesystem::exists(log)) << "three games are no level-up";

  for (int round = 0; round < 2; ++round) {
    ZolvaneGameCode::gamesPlayed = 1;
    net->updateDatabase();
    ASSERT_TRUE(pumpUntil([&] { return net->savesWaiting() == 0; }));
  }
  EXPECT_EQ(stored("users/" + uid + "/games"), 5);
  std::ifstream in(log);
  std::vector<Json> events;
  // The log holds one JSON object per line, so each line is parsed by itself.
  for (std::string line; std::getline(in, line);) {
    events.push_back(Json::parse(line));
  }
  ASSERT_EQ(events.size(), 1u) << "the level-up is sent once";
  EXPECT_EQ(events[0]["event"], "level_up");
  EXPECT_EQ(events[0]["character"], "player");
  EXPECT_EQ(events[0]["level"], 5);
  // The stored level is 1 although the event reports 5, which is the number of games.
  EXPECT_EQ(settings().getInt("level"), 1);

  signInAgain(mail);
  ASSERT_TRUE(completed());
  EXPECT_EQ(NetworkScript::myGames, 5);
  EXPECT_EQ(NetworkScript::myHighScore, 42);
}

TEST_F(Profile, SavesCarryTheInstallationAndARisingNumber) {
  newPlayer(uniqueEmail("seq"), uniqueName("seq"));
  const std::string id = backend::installId();
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(backend::installId(), id) << "kept in the stored settings";
  // Each call uses up a number, so the result is kept; asking again for the comparison would give
  // the following one.
  const long long next = backend::nextSaveSeq();
  EXPECT_GT(next, 1) << "the first save took a number before";
  EXPECT_EQ(backend::nextSaveSeq(), next + 1);
}

} // namespace
} // namespace zv::testing
