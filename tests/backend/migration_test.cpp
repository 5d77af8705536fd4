// Migration of older account data against a real server: a sign-in without a record while older
// data waits, the server call with its watch and time-out, the second sign-in and the save that
// carries the hand-over texts.

#include "backend_fixture.h"

namespace zv::testing {
namespace {

using Json = nlohmann::json;

class Migration : public BackendFixture {
protected:
  static Json legacyRecord() {
    return {
        {"coins", 800},
        {"cash", 750},
        {"refID", "oldie7q"},
        {"score", 40},
        {"games", 12},
        {"transactions",
         {{"2019-01-02 10:00:00 Txn ID:7", {{"date", "2019/01/02 10:00:00"}, {"info", "old"}}}}},
        {"invites", {{"uidQ", {{"id", "uidQ"}}}}}};
  }

  // A player whose sign-in completed and whose first save is stored.
  std::string signedUpPlayer() {
    startUp();
    signUp(uniqueName("mig"), uniqueEmail("mig"), "password123");
    EXPECT_TRUE(pumpUntil([&] { return net->validAuth && net->savesWaiting() == 0; }));
    return FruitUI::userID;
  }

  // Frames until `seconds` more of game time have passed.
  void playFor(double seconds) {
    const double until = engine->time() + seconds;
    pumpUntil([&] { return engine->time() >= until; });
  }
};

TEST_F(Migration, ASignInWithoutARecordCarriesTheOlderDataOverAndSavesTheHandOver) {
  const std::string mail = uniqueEmail("legacy");
  const std::string uid = accountWithoutRecord(mail);
  admin("legacyImport", {{"records", {{uid, legacyRecord()}}}});

  startUp();
  logIn(mail, "password123");
  ASSERT_TRUE(pumpUntil([&] {
    return net->signed_ && !NetworkScript::isMigrate && net->savesWaiting() == 0 &&
           stored("users/" + uid + "/cash").is_number();
  })) << "the migrated record was never loaded and saved";
  EXPECT_TRUE(logged("Older account data found"));
  EXPECT_EQ(count("Migrate Function Completed Successfully"), 1);
  EXPECT_EQ(NetworkScript::coins, 800);
  EXPECT_FLOAT_EQ(NetworkScript::myCash, 750);
  EXPECT_EQ(NetworkScript::isSecure, "true");
  EXPECT_EQ(FruitUI::userID, uid);
  EXPECT_TRUE(stored("legacy/" + uid).is_null());
  EXPECT_EQ(stored("users/" + uid + "/apples"), 800);
  EXPECT_EQ(NetworkScript::me.refID, "oldie7q");

  // The first save after it carries the server's hand-over texts as its entry.
  ASSERT_FALSE(NetworkScript::tournJsonString.empty());
  EXPECT_EQ(stored("users/" + uid + "/transactions/" + NetworkScript::tournJsonString + "/info"),
            NetworkScript::transactJsonString);
  EXPECT_EQ(NetworkScript::inviteJsonString, R"({"uidQ":{"id":"uidQ"}})");
  EXPECT_TRUE(pumpUntil([&] {
    return std::any_of(logs.begin(), logs.end(),
                       [](const std::string& l) { return l.rfind("Migrated invites", 0) == 0; });
  })) << "the save hook sent no invites";

  // A second migration of the same account changes nothing, here or on the server.
  const Json before = stored("users/" + uid);
  NetworkScript::proceedMigrate = true;
  playFor(5);
  EXPECT_EQ(count("Migrate Function Completed Successfully"), 1);
  EXPECT_EQ(FruitUI::userID, uid) << "a secured account never times out";
  EXPECT_EQ(stored("users/" + uid), before);
}

// Older data with nothing but balances: the record it becomes loads (a record that did not would
// never be saved over, code and all), and making the code it lacks keeps the coins carried over.
TEST_F(Migration, OlderDataWithoutACodeOrCountsKeepsItsCoins) {
  const std::string mail = uniqueEmail("bare");
  const std::string uid = accountWithoutRecord(mail);
  admin("legacyImport", {{"records", {{uid, {{"coins", 640}, {"cash", 320}}}}}});

  startUp();
  logIn(mail, "password123");
  ASSERT_TRUE(pumpUntil([&] {
    return !FruitUI::refID.empty() && net->savesWaiting() == 0 &&
           stored("users/" + uid + "/refID") == Json(FruitUI::refID);
  })) << stored("users/" + uid).dump();
  EXPECT_EQ(NetworkScript::coins, 640);
  EXPECT_EQ(stored("users/" + uid + "/apples"), 640);
  EXPECT_EQ(stored("users/" + uid + "/score"), 0);
}

TEST_F(Migration, ARecordAlreadySecuredCompletesOnTheFirstEventOnlyWhenNotSecuredInMemory) {
  struct Case {
    const char* what;
    std::string inMemory;
    bool completes;
  };
  for (const Case& c : {Case{"not yet secured in memory", "", true},
                        Case{"secured in memory already", "true", false}}) {
    SCOPED_TRACE(c.what);
    startGame(config());
    const std::string uid = signedUpPlayer();
    admin("userSet", {{"uid", uid}, {"key", "isSecure"}, {"value", "true"}});
    const long loadsBefore = count("User Data found");
    NetworkScript::isSecure = c.inMemory;
    NetworkScript::proceedMigrate = true;
    playFor(5);
    ASSERT_TRUE(pumpUntil([&] { return net->savesWaiting() == 0 && !net->loggenIn; }));
    EXPECT_EQ(count("Migrate Function Completed Successfully"), c.completes ? 1 : 0);
    EXPECT_EQ(count("User Data found") > loadsBefore, c.completes) << "the second sign-in";
    EXPECT_EQ(FruitUI::userID, uid);
    EXPECT_FALSE(logged("Time Out Checking Migration Status"));
  }
}

TEST_F(Migration, AFailedCallTimesOutKeepsTheOlderDataAndALateSecuringStillSignsInAgain) {
  // Every function call of this run fails at the server.
  services::ServicesConfig broken = config();
  broken.functionsUrl = server->baseUrl() + "/no-functions";
  startGame(broken);
  const std::string mail = uniqueEmail("late");
  const std::string uid = accountWithoutRecord(mail);
  admin("legacyImport", {{"records", {{uid, legacyRecord()}}}});

  startUp();
  logIn(mail, "password123");
  ASSERT_TRUE(pumpUntil([&] { return logged("Calling Function - Migrate Data"); }));
  const double started = engine->time();
  ASSERT_TRUE(noticeShows("Error migrating Data (At Stage 1)"));
  ASSERT_TRUE(noticeShows("Time Out Checking Migration Status"));
  EXPECT_GE(engine->time() - started, 4.0);
  EXPECT_EQ(FruitUI::userID, "");
  EXPECT_EQ(FruitUI::userName, "");
  EXPECT_EQ(stored("legacy/" + uid), legacyRecord()) << "a failed call leaves the older data";

  // The record is secured 5 seconds after the start, after the time-out.
  pumpUntil([&] { return engine->time() - started >= 5; });
  admin("userSet", {{"uid", uid}, {"key", "isSecure"}, {"value", "true"}});
  ASSERT_TRUE(pumpUntil([&] { return FruitUI::userID == uid; }))
      << "the late securing never signed in again";
  EXPECT_TRUE(logged("Migrate Function Completed Successfully"));
}

} // namespace
} // namespace zv::testing
