// The screen controller: its class-wide state and panel references, set-up,
// the frame and the 1.5-second tick, the notices, focus changes. Each family
// of panels has its own file beside this one (award_panels, market_panel,
// rewarded_offers, result_panel, list_panels, leaderboard_panels,
// rate_share_panels, language_panel, update_panels).

#include "ui/fruit_ui.h"

#include "backend/network_script.h"
#include "platform/engine/decimal.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/widgets.h"
#include "platform/settings/settings.h"
#include "play/zolvane_game_code.h"
#include "ui/language_table.h"
#include "ui/list_view_script.h"
#include "ui/ref_child_script.h"
#include "ui/stage_dots.h"
#include "ui/strings.h"
#include "ui/tournament_child.h"
#include "ui/transaction_child.h"
#include "ui/tutorial_script.h"

#include <algorithm>
#include <mutex>

#include <nlohmann/json.hpp>

namespace zv {
namespace {

// How long a notice stays, and how long it then takes to fade.
constexpr double kNoticeSeconds = 2.0;
constexpr double kNoticeFade = 0.5;
constexpr double kTickSeconds = 1.5;

// Notices can be asked for before the controller starts, and by code that is
// not on the main thread; the controller picks the latest up each frame.
std::mutex noticeMutex;
// Both this text and the count below are read and written under noticeMutex.
std::string noticeText_;
// Goes up with each request, so the same text asked for twice still counts as a new notice.
unsigned noticeCount = 0;

// Gives an empty name for no picture, so a snapshot can be taken before any spear or avatar is
// set.
std::string pictureName(const Picture* p) {
  return p ? p->name : std::string();
}

} // namespace

// Puts the class-wide fields back to their set-up values, because static state outlives the
// controller object. A class-wide field added later needs a line here as well, or its value
// carries over into the next set-up.
void FruitUI::resetClassState() {
  userName.clear();
  email.clear();
  userID.clear();
  photoUrl.clear();
  refID.clear();
  Tier = 0;
  version = 103;
  newVersion = 0;
  award = 0;
  bidAmount = 0;
  funds1 = 2;
  funds2 = 4;
  funds3 = 10;
  funds4 = 20;
  spearPrices = kSpearPrices;
  equippedItem = 1;
  selectedItem = 0;
  currentPrice = 0;
  bonus = 0;
  currentSpear = nullptr;
  avatar = nullptr;
  infoed = false;
  hasRated = false;
  hasShared = false;
  leaderboardGuide = false;
  photo1Set = photo2Set = photo3Set = false;
  selectedTournament.reset();
  isNew = false;
  startGame = false;
  scrollingLeft = scrollingRight = false;
  // Holds only until start, which replaces it with a language key; despite its name, the field
  // selects the texts and the flag picture.
  currency = "usd";
  consent.clear();
  for (std::size_t i = 0; i < tips.size(); ++i) {
    tips[i] = kEnglishTips[i];
  }
  thisLeaderboard = int(Leaderboard::All_Time_Scores);
  // Taken last and held to the end, so another thread cannot post a notice between the clearing of
  // the text and of the count.
  std::lock_guard lock(noticeMutex);
  noticeText_.clear();
  noticeCount = 0;
}

// Searches the scene on each call instead of keeping a pointer, so a destroyed controller is not
// handed out from a stale copy.
FruitUI* FruitUI::instance() {
  return scene().findBehaviour<FruitUI>();
}

// Fills the references that start, scalePanels and the wiring use. scalePanels dereferences its
// listed panels without a test, so those must all be bound; notice, peachIcon, selectedItemImage
// and the two flag images are tested before use in start.
void FruitUI::bind(Binder& b) {
  bindTournaments(b);
  b.object(messageDialog, "messageDialog");
  b.component(messageText, "messageText");
  b.object(ok2, "ok2");
  b.object(loadPanel, "loadPanel");
  b.object(loadPanel1, "loadPanel1");
  b.component(tipsText, "tipsText");
  b.object(userNamePanel, "userNamePanel");
  b.object(verDialog, "verDialog");
  b.component(verText, "verText");
  b.object(expiredPanel, "expiredPanel");
  b.object(consentPanel, "consentPanel");
  b.object(consentPage, "consentPage");
  b.object(updatePanel, "updatePanel");
  b.object(currencyPanel, "currencyPanel");
  b.component(curImage2, "curImage2");
  b.object(tutorialPanel, "tutorialPanel");
  // The same scene name serves twice: the line above takes the object, to show and hide it, and
  // this one the script on it.
  b.component(tutorial, "tutorialPanel");
  b.object(tutPanel, "tutPanel");
  b.object(extraLifePanel, "extraLifePanel");
  b.component(counterText, "counterText");
  b.object(resultPanel, "resultPanel");
  b.component(resIcon, "resIcon");
  b.component(resTournamentName, "resTournamentName");
  b.component(resScore, "resScore");
  b.component(resGoal, "resGoal");
  b.component(resResult, "resResult");
  b.object(MoneyPanel, "MoneyPanel");
  b.object(skipStagePanel, "skipStagePanel");
  b.object(greenRewardButton, "greenRewardButton");
  b.object(awardPanel, "awardPanel");
  b.component(awardText, "awardText");
  b.object(greenAwardPanel, "greenAwardPanel");
  b.object(cashPanel, "cashPanel");
  b.object(spinPanel, "spinPanel");
  b.object(freeSpinDialog, "freeSpinDialog");
  b.object(marketPanel, "marketPanel");
  b.object(marketPanel2, "marketPanel2");
  b.templ(gridViewChild, "gridViewChild");
  b.object(spearView, "spearView");
  b.object(freeSpearDialog, "freeSpearDialog");
  b.component(selectedItemImage, "selectedItemImage");
  b.component(selectedItemprice, "selectedItemprice");
  b.component(peachIcon, "peachIcon");
  b.object(withdrawPanel, "withdrawPanel");
  b.component(accountDetails, "accountDetails");
  b.object(listPanel, "listPanel");
  b.component(listHead, "listHead");
  b.component(listHeadb, "listHeadb");
  b.templ(transactionChild, "transactionChild");
  b.object(freeCashPanel, "freeCashPanel");
  b.object(leaderboardPanel, "leaderboardPanel");
  b.object(leaderboardPanel2, "leaderboardPanel2");
  b.object(leaderboard, "leaderboard");
  b.object(listView, "listView");
  b.object(listScroll, "listScroll");
  b.templ(listViewChild, "listViewChild");
  b.object(switchPanel, "switchPanel");
  b.object(infoButton, "infoButton");
  b.object(freeGreen, "freeGreen");
  b.object(topCashButton, "topCashButton");
  b.object(infoPanel, "infoPanel");
  b.object(leaderboardGuidePanel, "leaderboardGuidePanel");
  b.templ(tournamentChild, "tournamentChild");
  b.object(joinPanel, "joinPanel");
  b.object(bidPanel, "bidPanel");
  b.object(winnerPanel, "winnerPanel");
  b.object(winner2Panel, "winner2Panel");
  b.object(winner3Panel, "winner3Panel");
  b.templ(tournamentLeaderboardChild, "tournamentLeaderboardChild");
  b.object(refPanel, "refPanel");
  b.templ(refChild, "refChild");
  b.object(invitePanel, "invitePanel");
  b.object(ratePanel, "ratePanel");
  b.object(ratePanel2, "ratePanel2");
  b.object(sharePanel, "sharePanel");
  b.object(shareDialog, "shareDialog");
  b.object(surveyDialog, "surveyDialog");
  b.object(preSurveyDialog, "preSurveyDialog");
  b.component(profileName, "profileName");
  b.component(menutext1, "menutext1");
  b.component(menutext2, "menutext2");
  b.component(menutext3, "menutext3");
  b.component(tokenText, "tokenText");
  b.component(badge, "badge");
  b.component(cashTextMenu, "cashTextMenu");
  b.component(cashTextGame, "cashTextGame");
  b.object(resClose, "resClose");
  b.object(extraLifeButton, "extraLifeButton");
  b.object(close, "close");
  b.object(tier1, "tier1");
  b.object(tier2, "tier2");
  b.object(tier3, "tier3");
  b.object(shareBonus, "shareBonus");
  b.object(rateBonus, "rateBonus");
  b.object(buy, "buy");
  b.object(rewAd, "rewAd");
  b.object(rateConfirm, "rateConfirm");
  b.object(rate2Confirm, "rate2Confirm");
  b.object(ratePanel2Close, "ratePanel2Close");
  b.object(shareConfirm, "shareConfirm");
  b.object(shareDialogConfirm, "shareDialogConfirm");
  b.object(shareDialogClose, "shareDialogClose");
  b.object(leaderboardShare, "leaderboardShare");
  b.component(curImage, "curImage");
  b.object(tutorialButton, "tutorialButton");
  b.object(notice, "notice");
  b.component(noticeText, "noticeText");
  b.component(marketCoinsText, "marketCoinsText");
  b.component(marketGreenText, "marketGreenText");
  bindEconomy(b);
  bindAccount(b);
  bindUpdates(b);
  bindLeaderboard(b);
  bindWithdraw(b);
  bindSurveys(b);
  bindInvites(b);
}

void FruitUI::start() {
  auto& store = settings();
  // 1. Language. A first run has none stored: the picker then asks for one.
  const std::string stored = store.getString("language");
  // A stored value of blanks alone counts as no language. An unknown key is different: the texts
  // fall back to English, but isNew stays false and the picker is not opened.
  const bool blank = stored.find_first_not_of(" \t\r\n") == std::string::npos;
  isNew = blank;
  // A stored key the table does not know would leave every text empty.
  currency = blank || !ui::languageTexts(stored) ? "english" : stored;
  // Has to follow the choice of currency and come before resetStrings, which copies the Strings
  // fields into the menu.
  Strings::setLanguage();
  // The scene's labels are written in English.
  translateLabels("english");
  // 2. A tip for the loading screen. The draw has its own stream of the run's
  // seed: a screen's choice must not shift the draws of a seeded game.
  Random tipDraw(engine().options().seed);
  // The result indexes tips directly, so the array must not be empty.
  const int i = tipDraw.range(0, int(tips.size()));
  setText(tipsText, "Tip: " + tips[std::size_t(i)]);
  // 4. The leaderboard view the menu opens.
  thisLeaderboard =
      int(ZolvaneGameCode::isGreen ? Leaderboard::Todays_Apples : Leaderboard::All_Time_Scores);
  // 5, 6.
  wireButtons();
  // Runs while notice is still a child of this object and places it along with the panels; further
  // down it is moved to the top of the scene.
  scalePanels();
  // 7 to 12: what the device remembers.
  consent = store.getString("consent");
  // Marks the first spear on every start, so the fallback to item 1 below always names a marked
  // one.
  store.setInt("spear1", 1);
  newVersion = store.getInt("version");
  // A missing or non-positive stored number becomes 1, which gives the picture "Spears/spear1".
  equippedItem = std::max(1, store.getInt("currentSpear"));
  currentSpear = resources().picture("Spears/spear" + std::to_string(equippedItem));
  if (selectedItemImage) {
    selectedItemImage->setPicture(currentSpear);
  }
  setText(selectedItemprice, "EQUIPPED");
  if (peachIcon) {
    peachIcon->setPicture(resources().picture("blank"));
  }
  leaderboardGuide = store.getInt("leaderboardGuide") == 1;
  hasShared = store.getString("hasShared") == "true";
  hasRated = store.getString("hasRated") == "true";
  // 13, 14.
  resetStrings();
  setText(tokenText, "+ 1");

  const Picture* flag = resources().picture(currency);
  for (Image* img : {curImage, curImage2}) {
    if (img) {
      img->setPicture(flag);
    }
  }
  if (notice) {
    // Over every panel, whichever file added it.
    notice->setParent(nullptr);
    notice->setAsLastSibling();
    if (auto* img = notice->get<Image>()) {
      // The alpha set in the scene is kept before any fade alters it; fadeNotice scales from this
      // value, so each new notice starts at full strength.
      noticeAlpha_ = img->color.a;
    }
    notice->setActive(false);
  }
  if (isNew) {
    logInfo("No language stored: asking for one");
    show(currencyPanel, true);
  }

  // The callback captures this and stays registered after start returns. onDestroy has to remove
  // it under the same name, or a later state dump would call into a destroyed object.
  engine().state().add("FruitUI", [this] {
    nlohmann::json j = snapshot();
    j["rewardTime"] = rewardTime;
    j["lastUpdate"] = lastUpdate;
    j["spears"] = spears;
    const Image* notifSwitch = notifButton ? notifButton->get<Image>() : nullptr;
    // The dump carries the name of the picture on show, so it tells what the switch looks like and
    // not what NetworkScript::isNotif holds.
    j["notifSwitch"] = notifSwitch ? notifSwitch->picture : std::string();
    return j;
  });
  engine().state().add("Strings", [] { return Strings::snapshot(); });
  engine().state().add("TutorialScript", [this] {
    return tutorial ? tutorial->snapshot() : nlohmann::json{{"loaded", TutorialScript::loaded}};
  });
}

void FruitUI::onDestroy() {
  engine().state().remove("FruitUI");
  engine().state().remove("Strings");
  engine().state().remove("TutorialScript");
}

// Collects the class-wide state as JSON, with pictures given by name and no chosen tournament as
// null. It calls lastNotice, which locks noticeMutex, so it must not be called with that mutex
// held: std::mutex cannot be locked twice by one thread.
nlohmann::json FruitUI::snapshot() {
  return {{"userName", userName},
          {"email", email},
          {"userID", userID},
          {"photoUrl", photoUrl},
          {"refID", refID},
          {"Tier", Tier},
          {"version", version},
          {"newVersion", newVersion},
          {"award", award},
          {"bidAmount", bidAmount},
          {"funds", {funds1, funds2, funds3, funds4}},
          {"spearPrices", spearPrices},
          {"equippedItem", equippedItem},
          {"selectedItem", selectedItem},
          {"currentPrice", currentPrice},
          {"bonus", bonus},
          {"currentSpear", pictureName(currentSpear)},
          {"avatar", pictureName(avatar)},
          {"infoed", infoed},
          {"hasRated", hasRated},
          {"hasShared", hasShared},
          {"leaderboardGuide", leaderboardGuide},
          {"photoSet", {photo1Set, photo2Set, photo3Set}},
          {"selectedTournament",
           selectedTournament ? nlohmann::json(selectedTournament->name) : nlohmann::json()},
          {"isNew", isNew},
          {"startGame", startGame},
          {"scrollingLeft", scrollingLeft},
          {"scrollingRight", scrollingRight},
          {"currency", currency},
          {"consent", consent},
          {"tips", tips},
          {"thisLeaderboard", thisLeaderboard},
          {"lastNotice", lastNotice()}};
}

// Connects the buttons once, from start. The callbacks hold this or raw object pointers, so they
// are valid only while the controller and the scene objects live.
void FruitUI::wireButtons() {
  wire(resClose, [this] { closeResult(); });
  wire(extraLifeButton, [this] { getExtraLife(); });
  wire(close, [this] { closeLeaderboard(); });
  wire(tier1, [this] { setupMarket(1); });
  wire(tier2, [this] { setupMarket(2); });
  wire(tier3, [this] { setupMarket(3); });
  wire(shareBonus, [this] { shareButton(); });
  wire(rateBonus, [this] { rateButton(); });
  wire(buy, [this] { buyItem(); });
  wire(ok2, [this] { closeDialog(); });
  wire(rewAd, [this] { getCoinReward(); });
  wire(rateConfirm, [this] { rateBonusPressed(); });
  wire(rate2Confirm, [this] { rateBonusPressed(); });
  wire(ratePanel2Close, [this] { closeratePanel2(); });
  wire(shareConfirm, [this] { shareBonusPressed(); });
  wire(shareDialogConfirm, [] {
    // Looked up on the press and not while wiring, so it does not matter which of the two
    // controllers starts first.
    if (auto* game = ZolvaneGameCode::instance()) {
      game->shareLeaderboardScore();
    }
  });
  wire(shareDialogClose, [this] { closeLeaderboardShareDialog(); });
  wire(leaderboardShare, [this] { openLeaderboardShareDialog(); });
  // Passes null when the image was not bound, so wire has to accept a null object.
  wire(curImage ? &curImage->gameObject() : nullptr, [this] { openCurrencyPanel(); });
  wire(curImage2 ? &curImage2->gameObject() : nullptr, [this] { openCurrencyPanel(); });
  wire(tutorialButton, [this] { openTutorial(); });
  if (tutorial) {
    wire(tutorial->gameObject().findChild("skipTutorial"), [this] { closeTutorial(); });
  }
  for (auto key : ui::languageKeys()) {
    // An own copy of the key, captured by value, because the callback runs long after this loop
    // has ended. The picker's buttons are found by name, so a button must be named exactly like
    // its language key; a key without one is skipped.
    const std::string k(key);
    if (GameObject* button = currencyPanel ? currencyPanel->findChild(k) : nullptr) {
      wire(button, [this, k] { selectCurrency(k); });
    }
  }
  wireAccount();
  wireUpdates();
  wireLeaderboard();
  wireWithdraw();
  wireSurveys();
  wireTournaments();
  wireInvites();
  // Panels whose close only hides them share one plain close.
  wireEconomy();
  // Walks the whole tree under the controller and makes each object tagged "CloseShell" hide its
  // direct parent. With a wrapper in between, only the wrapper would be hidden. Objects added
  // after start are not reached by this walk.
  gameObject().visit([this](GameObject& o) {
    if (o.tag == "CloseShell" && o.parent()) {
      GameObject* panel = o.parent();
      wire(&o, [this, panel] {
        playButtonSound();
        panel->setActive(false);
      });
    }
  });
}

// Undoes the placing of scalePanels with the old size, then places anew. On a 1080 x 1920 screen a
// panel of scale 1.5 laid out at x 400 sits at 540 + 40 * 1.5 = 600, and here 360 + (600 - 540) /
// 1.5 gives 400 again. Without this step the offset from the centre would be scaled a second time.
void FruitUI::onResize(int oldWidth, int oldHeight) {
  // Back to where each panel sits on the 720 x 1280 screen, then placed as at start.
  for (GameObject* o : placedPanels()) {
    const Vec3 at = o->localPosition();
    // Each panel's own scale is needed, as the market and leaderboard panels differ from the rest.
    // It must be read before scalePanels overwrites it.
    const float k = o->localScale().y;
    // A panel scaled to zero cannot be worked back, as the division has no result.
    if (k != 0) {
      o->setLocalPosition(
          {360 + (at.x - float(oldWidth) / 2) / k, 640 + (at.y - float(oldHeight) / 2) / k, at.z});
    }
  }
  scalePanels();
}

// Gives the one set that both scalePanels and onResize move. If the two used different sets, a
// panel would be placed without being worked back first, and would drift with each new screen
// size. The pointers are borrowed; the scene keeps ownership.
std::vector<GameObject*> FruitUI::placedPanels() {
  std::vector<GameObject*> out;
  for (auto& child : gameObject().children()) {
    out.push_back(child.get());
  }
  // Placed with them at start before it left for the scene's top.
  if (notice && notice->parent() != &gameObject()) {
    out.push_back(notice);
  }
  return out;
}

void FruitUI::scalePanels() {
  const float h = float(screenHeight());
  // As large as the 720 x 1280 layout fits the screen both ways.
  const float k = uiScale();
  // The market and the leaderboard get about nine tenths of the common scale, the other listed
  // panels the full one.
  const float market = k * 0.9f;
  marketPanel->setLocalScale({market, market, 1});
  leaderboardPanel->setLocalScale({k * 1280 / 1422, k * 1280 / 1422, 1});
  for (GameObject* p :
       {marketPanel2,   leaderboardPanel2, userNamePanel, messageDialog, cashPanel,
        extraLifePanel, loadPanel,         updatePanel,   listPanel,     joinPanel,
        bidPanel,       resultPanel,       currencyPanel, awardPanel,    greenAwardPanel,
        tutorialPanel,  winnerPanel,       consentPanel,  expiredPanel,  spinPanel,
        tutPanel,       withdrawPanel}) {
    p->setLocalScale({k, k, 1});
  }
  if (notice) {
    notice->setLocalScale({k, k, 1});
  }
  // The scene is laid out on a 720 x 1280 screen: keep every panel where it
  // sits on that screen, relative to the centre, at its own scale.
  const float w = float(screenWidth());
  // Expects positions in layout coordinates, so this loop may run once at start and afterwards
  // only through onResize. It also comes after the scales are set, because it reads them back.
  // Children not listed above are placed by the scale they already have.
  for (GameObject* o : placedPanels()) {
    const Vec3 at = o->localPosition();
    const float k = o->localScale().y;
    o->setLocalPosition({w / 2 + (at.x - 360) * k, h / 2 + (at.y - 640) * k, at.z});
  }
}

void FruitUI::update() {
  // Comes before the fade, so that a notice replacing a half-faded one gets its new start time
  // first and is drawn at full alpha in the same frame.
  showNotice();
  fadeNotice();
  // The small allowance keeps float rounding from pushing a due tick into the next frame.
  if (float(zv::time()) - lastUpdate + 1e-4f >= float(kTickSeconds)) {
    tick();
    // Set to the present time, not moved on by 1.5, so a stall of five seconds is followed by one
    // tick and not by three.
    lastUpdate = float(zv::time());
  }
  // The leaderboard, the carousel and the game-over card are worked on only while visible, which
  // spares the frame their cost when hidden.
  if (showing(leaderboardPanel)) {
    layoutLeaderboard();
    scrollLeaderboard();
  }
  if (showing(spearView)) {
    scrollCarousel();
  }
  if (showing(marketPanel2)) {
    // Refreshed every frame while this panel is open, so a purchase shows at once; the cash texts
    // wait for the next tick.
    setText(marketCoinsText, std::to_string(NetworkScript::coins));
    setText(marketGreenText, std::to_string(NetworkScript::greenApples));
  }
  // The scene is searched once, on the first frame. A card that is not found then is not looked
  // for again.
  if (!gameOverCardSought_) {
    gameOverCardSought_ = true;
    gameOverCard_ = scene().findAny("gameOverCard");
  }
  if (showing(gameOverCard_)) {
    fitGameOverCard();
  }
}

// Does the slow polling: it picks up what other code has left in flags and lists and brings the
// panels up to date on the main loop. Each flag is cleared before it is acted on, so one raise
// leads to one reaction.
void FruitUI::tick() {
  // Counts ticks, not seconds: a value of 20 runs out after about 30 seconds. It goes on below
  // zero, and every further tick shows the button again until the count is set anew.
  --rewardTime;
  if (rewardTime <= 0) {
    show(greenRewardButton, true);
  }
  // A request to start, left by other code and carried out here. The loading panel, the list and
  // the join panel are closed before the game controller restarts, so none of them covers the new
  // game.
  if (startGame) {
    startGame = false;
    show(loadPanel, false);
    closeList();
    closeJoinPanel();
    if (auto* game = ZolvaneGameCode::instance()) {
      game->restartListener();
    }
  }
  setLeaderBoardData();
  setInvitesData();
  setTransactionsData();
  setTournamentData();
  setTournamentLeaderboardData();
  checkForUpdates();
  if (showing(winnerPanel)) {
    checkWinnerUI();
  }
  // Comes after the check of an open winner panel, so that check does not run on the new winner
  // before the next tick.
  if (NetworkScript::winnerReady) {
    NetworkScript::winnerReady = false;
    showWinnerFirst();
  }
  if (auto* net = NetworkScript::instance()) {
    net->finalizeLogin();
    net->checkLoad();
    net->checkMessage();
  }
  // Read after the client's calls above, so a balance they change appears in this same tick.
  const std::string cash = decimalText(NetworkScript::myCash);
  setText(cashTextMenu, cash);
  setText(cashTextGame, cash);
  setText(profileName, userName.empty() ? ui::translated("Guest", "english", currency) : userName);
  // Handed to the settings on each tick, so a finished game is recorded without waiting for the
  // program to close.
  settings().setInt("gamesPlayed", ZolvaneGameCode::gamesPlayed);
}

// Settles the bonus that was pending when the player left for the rating or share page. Codes 1
// and 2 store the flag and open an award of 300; 11 and 22 stand for a bonus already used and only
// show a notice.
void FruitUI::onFocus(bool focused) {
  logInfo(focused ? "Focus gained" : "Focus lost");
  auto& store = settings();
  switch (bonus) {
  case 1:
    hasRated = true;
    // Stored before the award panel opens, so the flag is already on record while the player looks
    // at the award.
    store.setString("hasRated", "true");
    openAwardPanel(300);
    break;
  case 2:
    hasShared = true;
    store.setString("hasShared", "true");
    openAwardPanel(300);
    break;
  case 11:
    showMessage("Already used Rate bonus");
    break;
  case 22:
    showMessage("Already used Share bonus");
    break;
  default:
    break;
  }
  // Cleared on every path, so the next focus change does not give the same award again.
  bonus = 0;
  if (showing(marketPanel)) {
    setMarketIcons();
  }
}

// Unlike a notice, this dialog stays until closeDialog hides it. It touches the widgets directly,
// so it belongs on the main thread; other threads use showMessage.
void FruitUI::showMessageDialog(const std::string& message) {
  messageText->text = message;
  messageDialog->setActive(true);
}

void FruitUI::closeDialog() {
  playButtonSound();
  messageDialog->setActive(false);
}

// Only records the text and raises the count; showNotice puts it on screen in the next frame. Of
// two messages posted within one frame both are logged, but only the later one is shown.
void FruitUI::showMessage(const std::string& message) {
  logInfo(message);
  std::lock_guard lock(noticeMutex);
  noticeText_ = message;
  ++noticeCount;
}

// Returns a copy made under the lock, since a reference would be read after the lock is gone.
std::string FruitUI::lastNotice() {
  std::lock_guard lock(noticeMutex);
  return noticeText_;
}

// Takes a notice off the screen before its time, but only if it is still the latest one and has
// this text. When a newer request is waiting it does nothing, as showNotice will replace the text
// anyway. The inner block releases the lock before the widget is touched.
void FruitUI::withdrawNotice(const std::string& text) {
  {
    std::lock_guard lock(noticeMutex);
    if (noticeCount != noticeShown_ || noticeText_ != text) {
      return;
    }
  }
  if (notice) {
    notice->setActive(false);
  }
}

void FruitUI::showNotice() {
  std::string text;
  {
    std::lock_guard lock(noticeMutex);
    // Equal counts mean nothing new. With 4 shown and 6 requested, the count jumps to 6 and only
    // the last text appears.
    if (noticeCount == noticeShown_) {
      return;
    }
    noticeShown_ = noticeCount;
    // Copied so that the widgets are updated without the lock, and a thread calling showMessage
    // does not wait for them.
    text = noticeText_;
  }
  if (!notice) {
    return;
  }
  // The next notice replaces the one showing and starts its own two seconds.
  setText(noticeText, text);
  noticeAt_ = zv::time();
  notice->setActive(true);
}

void FruitUI::fadeNotice() {
  if (!notice || !notice->activeSelf()) {
    return;
  }
  const double age = zv::time() - noticeAt_;
  if (age >= kNoticeSeconds + kNoticeFade) {
    notice->setActive(false);
    return;
  }
  // Full strength for the first two seconds, then a straight fall to zero: at an age of 2.25 it is
  // 1 - 0.25 / 0.5 = 0.5.
  const float left = age <= kNoticeSeconds ? 1.0f : float(1 - (age - kNoticeSeconds) / kNoticeFade);
  if (auto* img = notice->get<Image>()) {
    // The background fades from its own scene alpha, the text from 1: halfway, a background of 0.8
    // stands at 0.4 and the text at 0.5.
    img->color.a = noticeAlpha_ * left;
  }
  if (noticeText) {
    noticeText->color.a = left;
  }
}

void FruitUI::playButtonSound() {
  // Without a game controller in the scene the press is simply silent.
  if (auto* game = ZolvaneGameCode::instance()) {
    game->playSound(ZolvaneGameCode::Sound::Button);
  }
}

// Copies the current Strings into the menu, so it has to run again after each change of language.
void FruitUI::resetStrings() {
  setText(menutext1, Strings::play);
  setText(menutext2, Strings::leaderboard);
  setText(menutext3, Strings::exit);
}

// The argument names the language the labels are written in at present, and currency the one they
// are to have. After a first translation the caller must pass the previous language, not
// "english".
void FruitUI::translateLabels(const std::string& from) {
  ui::translateLabels(scene().root(), from, currency);
  // The templates are translated too, so rows made from them later already carry the chosen
  // language.
  ui::translateLabels(scene().templates(), from, currency);
}

// Does not test the account itself; openProfile calls it only once isMailVerfied is set.
void FruitUI::setBadge() {
  badge->setPicture(resources().picture("ver"));
}

void FruitUI::openExpiredPanel() {
  playButtonSound();
  expiredPanel->setActive(true);
}

namespace ui {
// The names are plain strings that the compiler does not check against the types, so renaming a
// class leaves its registered name as it was.
void registerBehaviours(BehaviourRegistry& registry) {
  registry.add<FruitUI>("FruitUI");
  registry.add<TutorialScript>("TutorialScript");
  registry.add<StageDots>("StageDots");
  registry.add<ListViewScript>("ListViewScript");
  registry.add<TransactionChild>("TransactionChild");
  registry.add<TournamentChildScript>("TournamentChildScript");
  registry.add<RefChildScript>("RefChildScript");
}
} // namespace ui

} // namespace zv
