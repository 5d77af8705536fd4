// Paid surveys against a real server: the local survey service set up at sign-in, the prompt,
// the warning and the service's panel, the back key, the reward its side credits and the next
// sign-in pays in; a bad key; and the offer wall's notice.

#include "backend_fixture.h"

#include "platform/services/survey_service.h"
#include "ui/strings.h"

namespace zv::testing {
namespace {

using Json = nlohmann::json;
using Game = ZolvaneGameCode;

class Surveys : public BackendFixture {
protected:
  // A player signed up through the dialog, once the sign-in completed and its save is stored.
  std::string player(const std::string& mail) {
    startUp();
    signUp(uniqueName("srv"), mail, "password123");
    EXPECT_TRUE(pumpUntil([&] { return net->validAuth && net->savesWaiting() == 0; }));
    return FruitUI::userID;
  }
  LocalSurveyService& service() { return *app->surveys; }
  // The prompt, the warning and the panel, as the player goes through them.
  void openSurvey() {
    ASSERT_TRUE(pumpUntil([&] { return shows("surveyDialog"); })) << "no surveys came";
    // The registration bonus's award panel is collected first.
    if (shows("cashPanel")) {
      click("cashClose");
    }
    click("surveyDialogButton");
    ASSERT_TRUE(shows("preSurveyDialog"));
    EXPECT_FALSE(shows("surveyDialog"));
    EXPECT_EQ(textOf("preSurveyText"), Strings::surveyText);
    click("preSurveyButton");
    EXPECT_FALSE(shows("preSurveyDialog"));
    EXPECT_TRUE(Game::surveyPanelShowing);
    ASSERT_TRUE(service().isPanelOpen());
  }
  // Another run signing in to the account; its sign-in completes with the pay-ins.
  void signInAgain(const std::string& mail) {
    startGame(config());
    startUp();
    logIn(mail, "password123");
    ASSERT_TRUE(pumpUntil([&] { return net->signed_ && !net->ready && net->savesWaiting() == 0; }));
  }
};

TEST_F(Surveys, OnlyAListWithoutDetailsShowsThePrompt) {
  player(uniqueEmail("prompt"));
  ASSERT_TRUE(pumpUntil([&] { return shows("surveyDialog"); }));
  EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [](const std::string& l) {
    return l.rfind("Survey received: survey local-101", 0) == 0;
  })) << "the details are logged";
  ui->showSurveyDialog(false);

  const SurveyDetails details{"local-9", "games", 1, 50, 5, "Cash Tokens", 20};
  service().surveyReceived.fire(&details);
  engine->frame();
  EXPECT_FALSE(shows("surveyDialog"));
  service().surveyReceived.fire(nullptr);
  engine->frame();
  EXPECT_TRUE(shows("surveyDialog"));
}

TEST_F(Surveys, ACompletedSurveyPaysNothingNowAndItsRewardAtTheNextSignIn) {
  const std::string mail = uniqueEmail("complete");
  const std::string uid = player(mail);
  const float cash = NetworkScript::myCash;
  const int coins = NetworkScript::coins;
  openSurvey();
  for (int question = 0; question < 3; ++question) {
    click("surveyAnswer1");
  }
  EXPECT_FALSE(service().isPanelOpen());
  ASSERT_TRUE(noticeShows("Tokens will be received when app restarts"));
  EXPECT_FLOAT_EQ(NetworkScript::myCash, cash);
  EXPECT_EQ(NetworkScript::coins, coins);
  ASSERT_TRUE(pumpUntil([&] { return stored("users/" + uid + "/pendSurvey") == Json(10.5); }))
      << "the service's side never credited the reward";

  signInAgain(mail);
  EXPECT_FLOAT_EQ(NetworkScript::myCash, cash + 10.5f);
  EXPECT_EQ(NetworkScript::awardMessage, "Awarded Cash Tokens for completing Survey !");
  EXPECT_TRUE(pumpUntil([&] { return stored("users/" + uid + "/pendSurvey") == Json(0); }));
}

TEST_F(Surveys, APendingSurveyRewardOfTenIsNotPaid) {
  const std::string mail = uniqueEmail("ten");
  const std::string uid = player(mail);
  const float cash = NetworkScript::myCash;
  admin("userSet", {{"uid", uid}, {"key", "pendSurvey"}, {"value", 10}});
  signInAgain(mail);
  EXPECT_FLOAT_EQ(NetworkScript::myCash, cash);
  EXPECT_NE(NetworkScript::awardMessage, "Awarded Cash Tokens for completing Survey !");
}

TEST_F(Surveys, TheBackKeyQuitsTheServicePanelOnceAndThenClearsTheFlag) {
  player(uniqueEmail("back"));
  openSurvey();
  const long closedBefore = count("Survey closed");
  // The sign-in's award panels (the daily reward takes the back key and has no close) may come
  // over it at any frame; they go first.
  auto awardsAway = [this] {
    for (GameObject* top = engine->scene().topModal(); top && top->name != service().kPanelName;
         top = engine->scene().topModal()) {
      top->setActive(false);
    }
  };
  awardsAway();
  // The panel is modal: the back key reaches the service first, which quits its panel.
  engine->input().pressBack();
  engine->frame();
  engine->frame();
  EXPECT_FALSE(service().isPanelOpen());
  EXPECT_EQ(count("Survey closed"), closedBefore + 1);
  // The next press reaches the game, which asks the service to quit (nothing is left to close)
  // and clears its flag; later presses do nothing.
  for (int press = 0; press < 2; ++press) {
    awardsAway();
    engine->input().pressBack();
    engine->frame();
    engine->frame();
    EXPECT_FALSE(Game::surveyPanelShowing);
    EXPECT_EQ(count("Survey closed"), closedBefore + 1) << "no second quit";
  }
}

TEST_F(Surveys, ARejectedSurveyIsNotOfferedAgain) {
  player(uniqueEmail("reject"));
  openSurvey();
  click("surveyReject");
  engine->frame();
  EXPECT_TRUE(logged("User rejected survey"));
  EXPECT_FALSE(service().isPanelOpen());
  // The next survey of the list is offered; the panel opens with it.
  Game::instance()->openPreSurveyDialog();
  Game::instance()->openSurveyPanel();
  engine->frame();
  ASSERT_TRUE(service().isPanelOpen());
  EXPECT_EQ(textOf("surveyQuestion"), "Where do you buy most of your groceries?");
}

TEST_F(Surveys, WithoutAReadyServiceThePlayerIsToldAndThePromptCloses) {
  startUp();
  ui->showSurveyDialog(true);
  click("surveyDialogButton");
  EXPECT_TRUE(noticeShows("Surveys not Available"));
  EXPECT_FALSE(shows("surveyDialog"));
  EXPECT_FALSE(shows("preSurveyDialog"));
}

TEST_F(Surveys, AKeyThatIsNoUuidIsALogLineAndNoSurveys) {
  for (const char* key : {"local-surveys", "3F6C2A91-7D4E-4B8A-9C15-E2A0D7B64F38",
                          "3f6c2a917d4e-4b8a-9c15-e2a0d7b64f38a"}) {
    SCOPED_TRACE(key);
    services::ServicesConfig c = config();
    c.surveyApiKey = key;
    startGame(c);
    EXPECT_TRUE(logged("survey settings: surveyApiKey is not a 36-character lower-case UUID "
                       "(8-4-4-4-12 hexadecimal digits); no surveys in this run"));
    player(uniqueEmail("badkey"));
    EXPECT_TRUE(
        logged("survey service: the API key is not a 36-character lower-case UUID; no surveys"));
    pumpUntil([&] { return shows("surveyDialog"); }, 1);
    EXPECT_FALSE(shows("surveyDialog"));
  }
}

TEST_F(Surveys, TheOfferWallIsStillToCome) {
  ui->openFreeCashPanel();
  engine->frame();
  click("offerWallButton");
  EXPECT_FALSE(shows("freeCashPanel"));
  EXPECT_TRUE(noticeShows("OfferWall coming soon..."));
}

} // namespace
} // namespace zv::testing
