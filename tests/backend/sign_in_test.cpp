// Sign-in and accounts on the real scene against a real server: sign-up through the dialog with
// its name check and verification mail, wrong passwords, one device per account, and a second
// account in the same run.

#include "backend_fixture.h"

#include <httplib.h>

#include <regex>
#include <thread>

namespace zv::testing {
namespace {

using SignIn = BackendFixture;

// The link of the newest verification message sent to `mail`.
std::string verificationLink(const std::filesystem::path& outbox, const std::string& mail) {
  // Stays empty when no message names the address and holds a link, so callers check for that
  // before using it.
  std::string link;
  auto newest = std::filesystem::file_time_type::min();
  for (const auto& entry : std::filesystem::directory_iterator(outbox)) {
    std::ifstream in(entry.path());
    const std::string body((std::istreambuf_iterator<char>(in)), {});
    std::smatch m;
    // A message counts when it names the address and holds a link with an oobCode. Mail to other
    // accounts in the same outbox is passed over, and >= lets the later-visited of two files with
    // the same write time win.
    if (body.find(mail) != std::string::npos &&
        std::regex_search(body, m,
                          std::regex(R"(https?://[^\s"]*verify-email\?oobCode=[A-Za-z0-9_\-]+)")) &&
        entry.last_write_time() >= newest) {
      newest = entry.last_write_time();
      // str() copies the text out. The match itself points into body, which is gone at the end of
      // this pass.
      link = m.str();
    }
  }
  return link;
}

TEST_F(SignIn, SignUpThroughTheDialogCreatesTheAccountAndRegistersTheName) {
  startUp();
  const std::string name = uniqueName("Pat");
  const std::string mail = uniqueEmail("pat");
  signUp(name, mail, "password123");
  ASSERT_TRUE(pumpUntil([] { return !FruitUI::userID.empty(); }));
  // The dialog's name is stored in lower case, so the expected value is lowered character by
  // character before comparing.
  EXPECT_EQ(FruitUI::userName, [&] {
    std::string l = name;
    for (char& c : l)
      c = char(std::tolower(c));
    return l;
  }());
  EXPECT_EQ(FruitUI::email, mail);
  EXPECT_EQ(NetworkScript::me.id, FruitUI::userID);
  EXPECT_TRUE(NetworkScript::manualSignIn);
  EXPECT_TRUE(noticeShows("A verification link has been sent to your email"));
  // The name is taken now, in the register everyone reads.
  std::optional<services::Json> entry;
  // The answer comes through a callback that fills entry, so the test has to pump until it has a
  // value before reading it.
  net->reference.child("usernames")
      .child(FruitUI::userName)
      .getValue([&](const services::Result<services::Snapshot>& r) { entry = r.value.value; });
  ASSERT_TRUE(pumpUntil([&] { return entry.has_value(); }));
  EXPECT_EQ(*entry, (services::Json{{"name", FruitUI::userName}}));
}

// Walks the dialog's refusals in one run. Each case breaks one field and keeps the fields checked
// before it valid, which also pins the order: name, then e-mail, then password.
TEST_F(SignIn, TheDialogsChecksComeFirst) {
  startUp();
  struct Case {
    std::string name, mail, password, notice;
  };
  // The limits can be read off the rows. "ab" is too short while "abc" gets as far as the e-mail
  // check. Seven characters of e-mail are refused, and eight get as far as the password check.
  // Surrounding spaces don't count: " 1234567 " is nine characters but is treated as seven, and a
  // password of eight spaces is treated as too short.
  const Case cases[] = {{"ab", "12345678", "12345678", "username too short"},
                        {"abc", "1234567", "12345678", "email is incomplete"},
                        {"abc", "12345678", "        ", "password must be at least 8 characters"},
                        {"abc", " 1234567 ", "12345678", "email is incomplete"}};
  for (const Case& c : cases) {
    signUp(c.name, c.mail, c.password);
    EXPECT_EQ(FruitUI::lastNotice(), c.notice) << c.name << "/" << c.mail;
    EXPECT_EQ(NetworkScript::available, "");
  }
}

TEST_F(SignIn, ATakenNameIsRefusedAndCreatesNoAccount) {
  startUp();
  const std::string name = uniqueName("taken");
  signUp(name, uniqueEmail("first"), "password123");
  ASSERT_TRUE(pumpUntil([] { return !FruitUI::userID.empty(); }));
  // The register's write goes out after the account exists; ending the run before it is sent
  // (a loaded machine) would cancel it and leave the name free.
  ASSERT_TRUE(pumpUntil([&] { return !stored("usernames/" + name).is_null(); }));

  // A second run against the same server: the register still holds the name, while the game starts
  // again as a guest.
  startGame(config());
  startUp();
  const std::string second = uniqueEmail("second");
  signUp(name, second, "password123");
  ASSERT_TRUE(noticeShows("UserName is not available"));
  // The predicate is never true, so this just keeps the game running until the time limit. An
  // account made late, after the notice, would then show in the checks below. The result is false
  // by design and is ignored.
  pumpUntil([] { return false; }, 0.5);
  EXPECT_TRUE(FruitUI::userName.empty());
  EXPECT_TRUE(FruitUI::userID.empty());
  // No account was made with the second e-mail.
  services::Services probe(config(), engine->mainQueue());
  std::optional<services::Result<services::AuthUser>> tried;
  // Uses the very password the refused sign-up was given, so a success here could only mean that
  // the account had been made after all.
  probe.auth().signInWithPassword(
      second, "password123", [&](const services::Result<services::AuthUser>& r) { tried = r; });
  ASSERT_TRUE(pumpUntil([&] { return tried.has_value(); }));
  EXPECT_TRUE(tried->failed());
}

TEST_F(SignIn, AFailedAccountCreationLeavesAGuestWhoCanTryAgain) {
  startUp();
  const std::string mail = uniqueEmail("twice");
  // A separate client takes the e-mail first. It shares the engine's main queue, so pumping the
  // game also delivers its callbacks.
  services::Services other(config(), engine->mainQueue());
  bool made = false;
  other.auth().createUser(mail, "password123", "someone",
                          [&](const services::Result<services::AuthUser>& r) { made = r.done(); });
  ASSERT_TRUE(pumpUntil([&] { return made; }));

  // The name is new, so it passes the name check and the refusal comes from the account creation
  // that follows.
  signUp(uniqueName("late"), mail, "password123");
  ASSERT_TRUE(
      noticeShows("The email address is invalid or has already been used by another account"));
  EXPECT_TRUE(FruitUI::userName.empty());
  EXPECT_TRUE(FruitUI::userID.empty());
  EXPECT_TRUE(NetworkScript::available.empty());

  // Same run, no restart: what the failed attempt left behind must not block a new name and
  // e-mail.
  signUp(uniqueName("again"), uniqueEmail("again"), "password123");
  EXPECT_TRUE(pumpUntil([] { return !FruitUI::userID.empty(); }));
}

TEST_F(SignIn, OpeningTheVerificationLinkShowsAtTheNextSignIn) {
  startUp();
  const std::string mail = uniqueEmail("verify");
  signUp(uniqueName("ver"), mail, "password123");
  ASSERT_TRUE(noticeShows("A verification link has been sent to your email"));
  // The mail has gone out but its link is still unopened, so the flag must be false here for the
  // change at the end to mean anything.
  EXPECT_FALSE(NetworkScript::isMailVerfied);
  const std::string link = verificationLink(root / "server" / "outbox", mail);
  ASSERT_FALSE(link.empty()) << "no verification message for " << mail;

  std::optional<services::Result<services::WebResponse>> opened;
  // Fetching the link stands for the player opening it in a browser. The running game isn't told,
  // which is why a new sign-in follows.
  engine->services().web->get(
      link, [&](const services::Result<services::WebResponse>& r) { opened = r; });
  ASSERT_TRUE(pumpUntil([&] { return opened.has_value(); }));
  ASSERT_TRUE(opened->done()) << opened->error;

  net->signOut();
  engine->frame();
  logIn(mail, "password123");
  ASSERT_TRUE(pumpUntil([] { return !FruitUI::userID.empty(); }));
  // Waited for separately, since the verified state may arrive after the user id is set.
  EXPECT_TRUE(pumpUntil([] { return NetworkScript::isMailVerfied; }));
}

TEST_F(SignIn, AWrongPasswordIsRefusedWithItsNotice) {
  startUp();
  const std::string mail = uniqueEmail("wrong");
  signUp(uniqueName("wrong"), mail, "password123");
  ASSERT_TRUE(pumpUntil([] { return !FruitUI::userID.empty(); }));
  net->signOut();
  engine->frame();
  logIn(mail, "password999");
  ASSERT_TRUE(noticeShows("incorrect login details"));
  EXPECT_TRUE(FruitUI::userID.empty());
  // A refusal has to take the loading panel down too, or it would stay over the dialog.
  EXPECT_FALSE(net->loadPanel->activeSelf());
}

TEST_F(SignIn, ARestoredSignInReadsTheAccountsVerifiedState) {
  startUp();
  const std::string mail = uniqueEmail("restored");
  signUp(uniqueName("rest"), mail, "password123");
  ASSERT_TRUE(pumpUntil([] { return !FruitUI::userID.empty(); }));
  const std::string uid = FruitUI::userID;
  // A copy, not a reference: the engine that owns the options is destroyed below, and the new one
  // needs the same folder to find the session.
  const auto folder = engine->options().dataDir;

  // The same device starts again: the session file brings the account back.
  app.reset();
  // The services were set up on this engine, so they go first and the engine after them.
  engine.reset();
  freshRun();
  EngineOptions options;
  options.headless = true;
  options.dataDir = folder;
  engine = std::make_unique<Engine>(options);
  app = std::make_unique<app::AppServices>(app::setupGame(*engine, config()));
  engine->frame();
  net = NetworkScript::instance();
  // Set wrong on purpose. The account's link was not opened, so the restored sign-in has to bring
  // this back to false by itself.
  NetworkScript::isMailVerfied = true;
  startUp();
  ASSERT_TRUE(pumpUntil([] { return !FruitUI::userID.empty(); }));
  EXPECT_EQ(FruitUI::userID, uid);
  // No dialog was used in this run, which tells a restored session from a typed sign-in.
  EXPECT_FALSE(NetworkScript::manualSignIn);
  EXPECT_TRUE(NetworkScript::signedIn);
  EXPECT_FALSE(NetworkScript::isMailVerfied) << "a stale verified state was kept";
}

TEST_F(SignIn, AnotherDeviceSavingEndsThisOnesPlay) {
  startUp();
  const std::string mail = uniqueEmail("device");
  signUp(uniqueName("dev"), mail, "password123");
  // The game's own first save carries this run's login id back through the watch.
  ASSERT_TRUE(pumpUntil([&] { return net->validAuth; }));
  EXPECT_TRUE(logged("Auth Verified"));
  EXPECT_FALSE(ui->expiredPanel->activeSelf());

  services::Services other(config(), engine->mainQueue());
  bool in = false;
  other.auth().signInWithPassword(
      mail, "password123", [&](const services::Result<services::AuthUser>& r) { in = r.done(); });
  ASSERT_TRUE(pumpUntil([&] { return in; }));
  // Must differ from this run's id, or the save would look like our own. If ours happens to be
  // log_54321, the other device takes log_54322.
  const std::string otherLogin = NetworkScript::login_id == "log_54321" ? "log_54322" : "log_54321";
  // Repeats the values this run holds, so the login id is what sets this save apart.
  services::Json data = {{"name", FruitUI::userName},
                         {"apples", NetworkScript::coins},
                         {"greenApples", NetworkScript::greenApples},
                         {"cash", NetworkScript::myCash},
                         {"money", NetworkScript::money},
                         {"refID", NetworkScript::me.refID},
                         {"score", NetworkScript::me.score},
                         {"games", NetworkScript::me.games},
                         {"today", NetworkScript::curDay},
                         {"rewardDayXY", NetworkScript::rewardDay},
                         {"security", config().security},
                         {"login_id", otherLogin}};
  std::optional<services::Result<services::Json>> done;
  other.functions().call("uploadData", data,
                         [&](const services::Result<services::Json>& r) { done = r; });
  ASSERT_TRUE(pumpUntil([&] { return done.has_value(); }));
  ASSERT_TRUE(done->done()) << done->error;
  // Nothing is called on the game here: it learns of the other device's save through its watch on
  // the record.
  EXPECT_TRUE(pumpUntil([&] { return ui->expiredPanel->activeSelf(); }));
}

TEST_F(SignIn, ASecondAccountStartsWithNothingOfTheFirst) {
  startUp();
  const std::string first = uniqueEmail("one");
  signUp(uniqueName("one"), first, "password123");
  ASSERT_TRUE(pumpUntil([] { return !FruitUI::userID.empty(); }));
  const std::string firstUid = FruitUI::userID;
  // What the first account's record load and play would have left.
  NetworkScript::myCash = 73;
  // Non-zero values, so that the zeros expected after the switch show a real reset and not fields
  // that were never filled.
  NetworkScript::coins = 420;
  NetworkScript::myGames = 12;
  NetworkScript::rewardDay = 4;
  NetworkScript::login_id = "log_11111";
  NetworkScript::me.cash = 73;
  FruitUI::refID = "one-ref";

  const std::string second = uniqueEmail("two");
  // The second account is made by another client, so the game itself goes straight from the first
  // account to logging in with the second, with no sign-out between.
  services::Services other(config(), engine->mainQueue());
  bool made = false;
  other.auth().createUser(second, "password123", "two",
                          [&](const services::Result<services::AuthUser>& r) { made = r.done(); });
  ASSERT_TRUE(pumpUntil([&] { return made; }));
  logIn(second, "password123");
  // A non-empty id is not enough: the first account's id is still there until the switch happens.
  ASSERT_TRUE(pumpUntil([&] { return !FruitUI::userID.empty() && FruitUI::userID != firstUid; }));
  EXPECT_EQ(NetworkScript::myCash, 0);
  EXPECT_EQ(NetworkScript::coins, 0);
  EXPECT_EQ(NetworkScript::myGames, 0);
  EXPECT_EQ(NetworkScript::rewardDay, 0);
  EXPECT_EQ(NetworkScript::me.cash, 0);
  EXPECT_TRUE(NetworkScript::login_id.empty());
  EXPECT_TRUE(FruitUI::refID.empty());
  EXPECT_EQ(NetworkScript::me.id, FruitUI::userID);
  EXPECT_EQ(FruitUI::email, second);
}

TEST_F(SignIn, GoogleAndFacebookThroughTheAccountChooser) {
  startUp();
  // The menu's Facebook page link, first of that name in the scene, signs nobody in.
  click("facebookButton");
  EXPECT_FALSE(shows("accountChooser"));
  for (const std::string provider : {"google", "facebook"}) {
    const std::string mail = uniqueEmail(provider);
    net->openLogInDialog();
    engine->frame();
    // Pressed within the log-in dialog, because click() would find the menu's facebookButton
    // first.
    pressLogInDialogButton(provider + "Button");
    ASSERT_TRUE(shows("accountChooser"));
    ASSERT_TRUE(shows("loadPanel"));
    // Siblings with a higher index are drawn later, so the chooser has to come after the loading
    // panel to be seen and clicked.
    EXPECT_GT(net->accountChooser->siblingIndex(), net->loadPanel->siblingIndex())
        << "the loading panel covers the chooser";
    type("chooserEmailText", mail);
    type("chooserNameText", "Chosen " + provider);
    click("chooserOkButton");
    ASSERT_TRUE(pumpUntil([&] { return FruitUI::email == mail; })) << provider;
    // The chosen name is lowered as well: "Chosen google" becomes "chosen google".
    EXPECT_EQ(FruitUI::userName, "chosen " + provider);
    EXPECT_EQ(NetworkScript::isSecure, "true");
    EXPECT_TRUE(NetworkScript::isMailVerfied);
    // The second pass follows the first without a sign-out, so the flag has to go from false for
    // google to true for facebook.
    EXPECT_EQ(net->isFB, provider == "facebook");
    EXPECT_TRUE(FruitUI::photoUrl.empty());
  }
}

TEST_F(SignIn, SignOutMakesAGuest) {
  startUp();
  signUp(uniqueName("out"), uniqueEmail("out"), "password123");
  ASSERT_TRUE(pumpUntil([] { return !FruitUI::userID.empty(); }));
  // The same button opens the profile for a signed-in player and the log-in dialog for a guest.
  // The end of the test uses this to show that the player is a guest again.
  click("loginButton");
  ASSERT_TRUE(shows("profileDialog"));
  click("signOutButton");
  ASSERT_TRUE(pumpUntil([&] { return logged("Signed Out"); }));
  EXPECT_TRUE(FruitUI::userID.empty());
  EXPECT_FALSE(engine->services().auth->currentUser());
  click("loginButton");
  EXPECT_TRUE(shows("logInDialog"));
}

// The player's picture comes from its address and shows on the profile; the next account's
// profile does not keep it.
TEST_F(SignIn, ThePlayersPictureIsDownloadedForTheProfile) {
  // Two pixels, red and green: a picture host on loopback.
  static const char kPng[] =
      "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00"
      "\x00\x01\x08\x06\x00\x00\x00\xf4\x22\x7f\x8a\x00\x00\x00\x0e\x49\x44\x41\x54\x78\x9c\x63"
      "\xf8\xcf\xc0\xf0\x1f\x04\x01\x10\xf8\x03\xfd\x4e\x95\xc1\x6f\x00\x00\x00\x00\x49\x45\x4e"
      "\x44\xae\x42\x60\x82";
  httplib::Server host;
  host.Get("/me.png", [](const httplib::Request&, httplib::Response& res) {
    // The length is given because the picture contains zero bytes that would cut a plain C string
    // short. The minus one drops the literal's closing zero.
    res.set_content(std::string(kPng, sizeof kPng - 1), "image/png");
  });
  // Binding before the thread starts gives the port for the address and lets early connections
  // queue until the server listens.
  const int port = host.bind_to_any_port("127.0.0.1");
  // listen_after_bind blocks until the server is stopped, so it needs a thread of its own.
  std::thread serving([&] { host.listen_after_bind(); });
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/me.png";

  startUp();
  net->openLogInDialog();
  engine->frame();
  click("googleButton");
  type("chooserEmailText", uniqueEmail("photo"));
  type("chooserNameText", "Photo Pat");
  type("chooserPhotoText", url);
  click("chooserOkButton");
  ASSERT_TRUE(pumpUntil([] { return FruitUI::avatar != nullptr; })) << "no picture arrived";
  EXPECT_EQ(FruitUI::photoUrl, url);
  EXPECT_EQ(FruitUI::avatar->width, 2);
  // The first byte is the red channel of the first pixel, which is red, so 255 shows that the
  // picture was decoded and not just fetched.
  EXPECT_EQ(FruitUI::avatar->rgba[0], 255);
  ASSERT_TRUE(pumpUntil([&] { return net->savesWaiting() == 0 && !net->ready; }));
  ui->openProfile();
  EXPECT_EQ(engine->scene().findAny("profileAvatar")->get<Image>()->picture, FruitUI::avatar->name);
  ui->closeProfile();

  // Kept so that the wait after the next sign-up can tell the new account from this one.
  const std::string first = FruitUI::userID;
  net->signOut();
  ASSERT_TRUE(pumpUntil([] { return FruitUI::userID.empty(); }));
  signUp(uniqueName("nophoto"), uniqueEmail("nophoto"), "password123");
  ASSERT_TRUE(pumpUntil(
      [&] { return !FruitUI::userID.empty() && FruitUI::userID != first && net->validAuth; }));
  EXPECT_EQ(FruitUI::avatar, nullptr);
  ui->openProfile();
  // Compared with the first picture's name only, so whatever else the profile shows without a
  // photo passes.
  EXPECT_NE(engine->scene().findAny("profileAvatar")->get<Image>()->picture, "photo:" + url);
  // Stopping comes before joining: it makes listen_after_bind return, and without it join would
  // wait for ever.
  host.stop();
  serving.join();
}

} // namespace
} // namespace zv::testing
