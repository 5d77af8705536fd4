// The profile panel on the real scene with no services: what it shows of the player, the
// notification switch offline, and the sign-in prompt a guest gets instead.

#include "ui_fixture.h"

namespace zv::testing {
namespace {

// Registers one-pixel pictures for the switch and the avatar, so the tests can compare them by
// name.
class Profile : public UiFixture {
protected:
  void SetUp() override {
    // Goes first because addPicture needs the engine's resources.
    UiFixture::SetUp();
    for (const char* name : {"check_on", "check_off", "avatar"}) {
      addPicture(name);
    }
  }
  // A missing object or image gives a text that names it, so the comparison fails readably instead
  // of following a null pointer.
  std::string pictureOf(const std::string& name) const {
    GameObject* o = object(name);
    return o && o->get<Image>() ? o->get<Image>()->picture : "<no picture " + name + ">";
  }
};

TEST_F(Profile, ShowsThePlayerAndItsSwitchWorksOffline) {
  // The player's data is written straight into the class-wide fields, as no service is there to
  // deliver it.
  FruitUI::userID = "uid-7";
  FruitUI::currency = "french";
  FruitUI::avatar = engine->resources().picture("avatar");
  NetworkScript::myCash = 12.5f;
  NetworkScript::isMailVerfied = true;
  NetworkScript::myGames = 42;
  NetworkScript::me.name = "kim";
  NetworkScript::me.email = "kim@zolvane.test";
  NetworkScript::me.score = 830;
  ui->openProfile();
  engine->frame();
  ASSERT_TRUE(shows("profileDialog"));
  EXPECT_EQ(textOf("profileCashText"), "12.5");
  EXPECT_EQ(textOf("versionText"), "VERSION 10.3");
  EXPECT_EQ(pictureOf("profileCurrency"), "french");
  EXPECT_EQ(pictureOf("profileAvatar"), "avatar");
  EXPECT_EQ(pictureOf("badge"), "ver");
  // The switch starts off, because the fresh run left isNotif false.
  EXPECT_EQ(pictureOf("notifButton"), "check_off");
  EXPECT_EQ(textOf("profileInfoText"),
            "Name: kim\nEmail: kim@zolvane.test\nGames Played: 42\nTop Score: 830");

  click("notifButton");
  EXPECT_EQ(pictureOf("notifButton"), "check_on");
  EXPECT_TRUE(NetworkScript::isNotif);
  EXPECT_EQ(engine->settings().getString("pushState"), "on");
  // Being offline does not undo the switch: the picture, the field and the stored "pushState"
  // change, and the log says the server was not told.
  EXPECT_TRUE(logged("subscribeTopic /topics/players: offline or not signed in, the server is "
                     "not told"));
  click("notifButton");
  EXPECT_EQ(pictureOf("notifButton"), "check_off");
  EXPECT_EQ(engine->settings().getString("pushState"), "off");

  // A switch left on shows so when the profile opens again.
  NetworkScript::isNotif = true;
  // The last click turned the switch off, so "check_on" after reopening can only come from the
  // field set above.
  click("closeProfileButton");
  EXPECT_FALSE(shows("profileDialog"));
  ui->openProfile();
  EXPECT_EQ(pictureOf("notifButton"), "check_on");
}

TEST_F(Profile, AGuestIsAskedToSignIn) {
  // An ID made only of spaces counts as a guest's, the same as having no account.
  FruitUI::userID = "  ";
  ui->openProfile();
  engine->frame();
  EXPECT_FALSE(shows("profileDialog"));
  EXPECT_TRUE(shows("userNamePanel"));
  EXPECT_EQ(textOf("loginText"), "Log Into Your Account");
}

} // namespace
} // namespace zv::testing
