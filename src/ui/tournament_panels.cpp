// FruitUI's tournaments: the list and its rows, the join panel and entering, the bid panel, the
// winners panel and a "top" tournament's standings.

#include "backend/record_values.h"
#include "backend/tournament_rules.h"
#include "platform/engine/decimal.h"
#include "ui/screen_parts.h"
#include "ui/tournament_child.h"

#include <algorithm>
#include <charconv>

namespace zv {

using namespace screen_parts;

namespace {

// Any type not named here, "time" among them, gets the watch.
const char* iconOf(const std::string& type) {
  if (type == "bid") {
    return "t_luck";
  }
  if (type == "top") {
    return "t_top";
  }
  return type == "target" ? "t_target" : "t_watch";
}

void setPicture(Image* image, const char* picture) {
  if (image) {
    image->setPicture(resources().picture(picture));
  }
}

std::string timeLeftOf(const Tournament& t, bool shortWords) {
  return backend::timeLeft(t, wallClock().seconds(), shortWords).text;
}

} // namespace

void FruitUI::bindTournaments(Binder& b) {
  b.object(tournamentButton, "tournamentButton");
  b.component(joinName, "joinName");
  b.component(joinGoal, "joinGoal");
  b.component(joinFee, "joinFee");
  b.component(joinPrize, "joinPrize");
  b.object(joinPlayButton, "joinPlayButton");
  b.object(joinPanelClose, "joinPanelClose");
  b.component(bidName, "bidName");
  b.component(bidGoal, "bidGoal");
  b.component(bidGoal2, "bidGoal2");
  b.component(bid, "bid");
  b.component(newBid, "newBid");
  b.component(bidPlaceHolder, "bidPlaceHolder");
  b.component(bidPrize, "bidPrize");
  b.component(bidTimeLeft, "bidTimeLeft");
  b.object(bidButton, "bidButton");
  b.object(bidPanelClose, "bidPanelClose");
  b.component(winnerTitle, "winnerTitle");
  // The arrays count from 0 but the object names from 1, so slot 0 binds "winner1Name".
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i + 1);
    b.component(winnerNames[i], "winner" + n + "Name");
    b.component(winnerPrizes[i], "winner" + n + "Prize");
    b.component(winnerPhotos[i], "winner" + n + "Photo");
  }
  b.object(winnerPanelClose, "winnerPanelClose");
  b.object(listPanelClose, "listPanelClose");
}

void FruitUI::wireTournaments() {
  wire(tournamentButton, [this] { openTournamentList(); });
  wire(joinPlayButton, [this] { joinTournament(); });
  wire(joinPanelClose, [this] { closeJoinPanel(); });
  wire(bidButton, [this] { placeBid(); });
  wire(bidPanelClose, [this] { closeBidPanel(); });
  wire(winnerPanelClose, [this] { closeRaffleWinner(); });
  wire(listPanelClose, [this] { closeList(); });
}

// An empty userName stands for nobody signed in. The panel has to be shown before the list is
// requested, since setTournamentData builds rows only while it is showing. The second heading is
// blanked because a tournament's standings use the same panel and write their free places there.
void FruitUI::openTournamentList() {
  playButtonSound();
  if (userName.empty()) {
    showMessage("You need to log in to view tournaments");
    return;
  }
  show(listPanel, true);
  setText(listHead, "Tournaments");
  setText(listHeadb, "Tournaments");
  setText(listHead2, "");
  setupTournamentList();
}

// The resets come before the request because setTournamentData waits for Game::listItems to be
// empty before it places rows.
void FruitUI::setupTournamentList() {
  if (!NetworkScript::CheckForInternetConnection(1)) {
    return;
  }
  Game::resetLeaderboard();
  Game::resetList();
  if (auto* net = NetworkScript::instance()) {
    net->retreiveTournaments();
  }
}

// Can be called repeatedly: it acts only when an answer is ready, the panel is showing and no rows
// stand, and it takes the ready flag down so that one answer builds one list.
void FruitUI::setTournamentData() {
  if (!NetworkScript::tournamentReady || !showing(listPanel) || !Game::listItems.empty()) {
    return;
  }
  NetworkScript::tournamentReady = false;
  auto& all = NetworkScript::tournaments;
  // The order must be settled before any row is placed, as each row picks its tournament by
  // position when it starts.
  std::stable_sort(all.begin(), all.end(),
                   [](const auto& a, const auto& b) { return a->id < b->id; });
  GameObject* list = scene().findWithTag("ListView2");
  for (std::size_t i = 0; i < all.size(); ++i) {
    scene().instantiate(*tournamentChild, list);
  }
}

void FruitUI::closeList() {
  playButtonSound();
  show(listPanel, false);
  auto* game = Game::instance();
  // Read before goToMenu, while the menu's state still tells whether the list was opened over it.
  if (game && !showing(game->menuPanel)) {
    game->showTournamentInterstitial();
  }
  if (game) {
    game->goToMenu();
  }
}

// The order of the tests matters. A used tournament is handled first, so a "top" one leads to its
// standings even when ended; then one that is not ready is ignored, an ended one gives its result,
// and only an open one reaches the bid or join panel.
void FruitUI::openJoinPanel() {
  playButtonSound();
  const auto t = selectedTournament;
  if (!t) {
    return;
  }
  if (t->used) {
    if (t->type == "top") {
      // No return after the message: the final standings still open behind it.
      if (t->hasEnded) {
        showMessage("This Tournament has ended");
      }
      // Set before the rows are built, because ListViewScript reads it to choose the standings
      // layout.
      Game::gameType = Game::GameType::Top;
      show(listPanel, true);
      setText(listHead, t->name);
      setText(listHeadb, t->name);
      invoke(0, [this] { setupTournamentLeaderboard(); });
    } else if (t->type == "target" || t->type == "time") {
      showMessage("You have reached the maximum attempt for this challenge");
    }
    return;
  }
  if (!t->ready) {
    return;
  }
  if (t->hasEnded) {
    if (t->type == "bid") {
      if (auto* net = NetworkScript::instance()) {
        net->unsubscribeTournament(t->id);
      }
      showWinner(t);
    } else {
      showMessage("This Tournament has ended");
    }
    return;
  }
  // For a bid, `plays` holds the apples bid so far and `fee` the smallest bid allowed, not
  // attempts and an entry price.
  if (t->type == "bid") {
    show(bidPanel, true);
    setText(bidName, t->name);
    setText(bidGoal, Strings::bidText);
    setText(bidGoal2, Strings::bidText2);
    setText(bid, std::to_string(t->plays));
    setText(bidPlaceHolder, "(Min. " + std::to_string(t->fee) + " Apples)");
    setText(bidPrize, decimalText(t->prize));
    setText(bidTimeLeft, timeLeftOf(*t, true));
    return;
  }
  show(joinPanel, true);
  setText(joinName, "Play '" + t->name + "' ?");
  setText(joinGoal, "Rules: " + t->goal);
  setText(joinFee, std::to_string(t->fee));
  setText(joinPrize, decimalText(t->prize));
  // Here `plays` counts attempts out of three: after one, the message says 2.
  showMessage("You have " + std::to_string(3 - t->plays) + " attempts remaining");
}

// Every check runs before the coins are touched, so a refused entry costs nothing. A balance equal
// to the fee is enough: 50 coins pay a fee of 50 and leave 0.
void FruitUI::joinTournament() {
  const auto t = selectedTournament;
  auto* net = NetworkScript::instance();
  if (!t || !net || !NetworkScript::CheckForInternetConnection(2)) {
    return;
  }
  if (NetworkScript::coins < t->fee) {
    showMessage("You dont have enough apples to enter this tournament");
    show(joinPanel, false);
    return;
  }
  NetworkScript::coins -= t->fee;
  // The player's record carries its own copy of the balance, and the two must change together.
  NetworkScript::me.coins = NetworkScript::coins;
  if (auto* game = Game::instance()) {
    game->updateCoins();
  }
  show(loadPanel, true);
  // A "top" game asks for the tournament's scores and leaves startGame alone, while the other two
  // kinds raise it here. Bids have no branch, because openJoinPanel sends them to the bid panel.
  if (t->type == "top") {
    Game::gameType = Game::GameType::Top;
    Game::luckInterval = 0;
    net->retreiveLeaderboardData(t->id, false);
  } else if (t->type == "target") {
    Game::gameType = Game::GameType::Target;
    startGame = true;
  } else if (t->type == "time") {
    Game::gameType = Game::GameType::Time;
    startGame = true;
  }
  net->joinTournament(t->id);
}

void FruitUI::closeJoinPanel() {
  show(joinPanel, false);
}

// Checks the typed amount, the minimum, the balance and the connection in that order, and takes
// the coins only after all four pass.
void FruitUI::placeBid() {
  const auto t = selectedTournament;
  auto* net = NetworkScript::instance();
  if (!t || !net) {
    return;
  }
  bidAmount = 0;
  const std::string typed = newBid ? backend::trim(newBid->text) : std::string();
  // The parse skips no leading spaces, hence the trim. It also stops quietly at the first
  // character that is not part of the number: "12a" stores 12 without an error, so the end
  // position is compared too and bidAmount put back to 0.
  const auto [end, ec] = std::from_chars(typed.data(), typed.data() + typed.size(), bidAmount);
  if (typed.empty() || ec != std::errc() || end != typed.data() + typed.size()) {
    bidAmount = 0;
    showMessage("Enter a valid Number");
    return;
  }
  // The minimum applies to each bid by itself, not to the total: with a fee of 10, adding 5 to an
  // earlier 30 is refused.
  if (bidAmount < t->fee) {
    showMessage("Minimum bid is " + std::to_string(t->fee) + " apples");
    return;
  }
  if (NetworkScript::coins < bidAmount) {
    showMessage("You dont have enough apples");
    return;
  }
  if (!NetworkScript::CheckForInternetConnection(2)) {
    return;
  }
  NetworkScript::coins -= bidAmount;
  NetworkScript::me.coins = NetworkScript::coins;
  if (auto* game = Game::instance()) {
    game->updateCoins();
  }
  Game::gameType = Game::GameType::Bid;
  // Bids add up: 20 on top of an earlier 30 makes `plays` 50, which is the total shown.
  t->plays += bidAmount;
  setText(bid, std::to_string(t->plays));
  net->joinTournament(t->id);
  showMessage("You Bid " + std::to_string(bidAmount));
  if (newBid) {
    // With the field emptied, a second press is refused as no number instead of repeating the bid.
    newBid->setText("");
  }
  showMessage("Your Total Bid is " + std::to_string(t->plays) + " Apples");
}

void FruitUI::closeBidPanel() {
  show(bidPanel, false);
}

// Shows a tournament's winners once per device: a 1 stored in the settings under the tournament's
// id means they were seen. That mark is not written here but left due, and checkWinnerUI stores it
// when the names are on the panel.
void FruitUI::showWinnerFirst() {
  const auto t = selectedTournament;
  if (!t) {
    return;
  }
  if (settings().getInt(t->id, 0) == 1) {
    logInfo("Winner Already Shown");
    return;
  }
  if (showWinner(t)) {
    // Has to follow showWinner, because showRaffleWinner clears any mark that is due.
    winnerMarkDue_ = t->id;
  }
}

// Returns true when the winners panel was opened, which does not yet mean that the names have
// arrived; false when no winner is chosen.
bool FruitUI::showWinner(const std::shared_ptr<Tournament>& t) {
  const int n = backend::winnerCount(*t);
  if (n == 0) {
    showMessage("Winner is yet to be chosen for " + t->name);
    return false;
  }
  const std::optional<std::string>* slots[] = {&t->winner1ID, &t->winner2ID, &t->winner3ID};
  std::vector<std::string> ids;
  // `n` indexes the three slots, so it must not exceed 3. An id not set is passed on as an empty
  // string to keep winners and prizes in step.
  for (int i = 0; i < n; ++i) {
    ids.push_back(slots[i]->value_or(""));
  }
  showRaffleWinner(t->name, ids, backend::prizeShares(t->prize, n));
  return true;
}

// Opens the panel with prizes and blank names, then asks for each winner by id. The names and
// photos are read later by checkWinnerUI from the NetworkScript fields.
void FruitUI::showRaffleWinner(const std::string& name, const std::vector<std::string>& ids,
                               const std::vector<float>& prizes) {
  using N = NetworkScript;
  // These fields are class-wide and outlive the panel; left filled, they would put the previous
  // tournament's winners beside the new prizes.
  for (std::string* slot : {&N::winner1Name, &N::winner2Name, &N::winner3Name, &N::winner1Photo,
                            &N::winner2Photo, &N::winner3Photo}) {
    slot->clear();
  }
  for (std::size_t i = 0; i < 3; ++i) {
    setPicture(winnerPhotos[i], i == 0 ? "avatar" : "blank");
    setText(winnerNames[i], "");
    setText(winnerPrizes[i], "");
  }
  // Lowered so that checkWinnerUI loads the photos again for the new winners.
  photo1Set = photo2Set = photo3Set = false;
  winnerMarkDue_.clear();
  // The shortest of the two lists and the three places, so the loop below stays within all of the
  // arrays.
  winnersShown_ = std::min<std::size_t>({ids.size(), prizes.size(), 3});
  show(winner2Panel, false);
  show(winner3Panel, false);
  setText(winnerTitle, (ids.size() > 1 ? "Winners Of " : "Winner Of ") + name);
  auto* net = NetworkScript::instance();
  // The first winner has no panel of its own to switch on, so its entry is null and its avatar was
  // already set above.
  GameObject* panels[] = {nullptr, winner2Panel, winner3Panel};
  for (std::size_t i = 0; i < winnersShown_; ++i) {
    if (panels[i]) {
      show(panels[i], true);
      setPicture(winnerPhotos[i], "avatar");
    }
    setText(winnerPrizes[i], decimalText(prizes[i]));
    if (net) {
      // Places are numbered from 1 there, from 0 here.
      net->SetWinner(ids[i], int(i) + 1);
    }
  }
  show(winnerPanel, true);
}

// Copies over whatever has arrived so far, so it can be called again and again: names are simply
// rewritten, while a flag per place keeps each photo from being requested twice. The flag goes up
// only when the request is made, so a call without a NetworkScript leaves the photo for a later
// one.
void FruitUI::checkWinnerUI() {
  using N = NetworkScript;
  const std::string* names[] = {&N::winner1Name, &N::winner2Name, &N::winner3Name};
  const std::string* photos[] = {&N::winner1Photo, &N::winner2Photo, &N::winner3Photo};
  bool* flags[] = {&photo1Set, &photo2Set, &photo3Set};
  auto* net = NetworkScript::instance();
  for (std::size_t i = 0; i < 3; ++i) {
    if (!backend::trim(*names[i]).empty()) {
      setText(winnerNames[i], *names[i]);
    }
    if (!backend::trim(*photos[i]).empty() && !*flags[i] && net) {
      net->SetImage(*photos[i] + "?type=normal", winnerPhotos[i], false);
      *flags[i] = true;
    }
  }
  // Only the places in use count: with two winners, the third name stays empty and must not hold
  // back the mark.
  const bool named = std::all_of(names, names + winnersShown_,
                                 [](const std::string* n) { return !backend::trim(*n).empty(); });
  if (!winnerMarkDue_.empty() && named) {
    settings().setInt(winnerMarkDue_, 1);
    winnerMarkDue_.clear();
  }
}

void FruitUI::closeRaffleWinner() {
  // Closed before the names came: not shown yet.
  winnerMarkDue_.clear();
  show(winnerPanel, false);
  show(winner2Panel, false);
  show(winner3Panel, false);
}

// Follows the same order as setupTournamentList: clear the old rows first, then request, since
// setTournamentLeaderboardData refuses to build while leaderboardItems has any.
void FruitUI::setupTournamentLeaderboard() {
  if (!NetworkScript::CheckForInternetConnection(1)) {
    return;
  }
  Game::resetLeaderboard();
  Game::resetList();
  if (auto* net = NetworkScript::instance(); net && selectedTournament) {
    net->retreiveLeaderboardData(selectedTournament->id, true);
  }
}

void FruitUI::setTournamentLeaderboardData() {
  if (!NetworkScript::tournLeaderboardReady || !Game::leaderboardItems.empty()) {
    return;
  }
  NetworkScript::tournLeaderboardReady = false;
  auto& users = NetworkScript::users;
  // Best score first, with ties left in the order received. This must precede the rows, which take
  // their entry and rank from the position in `users`.
  std::stable_sort(users.begin(), users.end(),
                   [](const User& a, const User& b) { return a.score > b.score; });
  const int max = selectedTournament ? selectedTournament->max : 0;
  // With a maximum of 10 and 7 entries this reads "(3 players remaining)".
  setText(listHead2, "(" + std::to_string(max - int(users.size())) + " players remaining)");
  // The same container as the tournament list, as both are shown in the one panel.
  GameObject* list = scene().findWithTag("ListView2");
  for (std::size_t i = 0; i < users.size(); ++i) {
    scene().instantiate(*tournamentLeaderboardChild, list);
  }
}

void TournamentChildScript::bind(Binder& b) {
  b.component(name, "tName");
  b.component(info, "tInfo");
  b.component(feeLabel, "tFeeLabel");
  b.component(fee, "tFee");
  b.component(prize, "tPrize");
  b.component(timeLeft, "tTime");
  b.component(position, "tPosition");
  b.component(icon, "tIcon");
}

void TournamentChildScript::start() {
  auto& items = ZolvaneGameCode::listItems;
  index = int(items.size());
  // Joins the list before the range check, so a row without a tournament still takes up an index.
  items.push_back(&gameObject());
  const auto& all = NetworkScript::tournaments;
  if (std::size_t(index) >= all.size()) {
    return;
  }
  // The row shares ownership, so its tournament stays alive even if NetworkScript::tournaments is
  // refilled.
  tournament = all[std::size_t(index)];
  Tournament& t = *tournament;
  setText(name, t.name);
  setText(info, t.info);
  setText(feeLabel, t.type == "bid" ? "Minimum:" : "Entry Fee:");
  setText(fee, std::to_string(t.fee));
  setText(prize, decimalText(t.prize));
  setText(timeLeft, timeLeftOf(t, false));
  setText(position, std::to_string(index + 1));
  if (t.type == "top") {
    // Replaces the text set above until update() finds the tournament ready and writes the player
    // count.
    setText(info, "Loading...");
  }
  t.icon = resources().picture(iconOf(t.type));
  if (icon) {
    icon->setPicture(t.icon);
  }
  if (auto* net = NetworkScript::instance()) {
    net->retreivePlayers(tournament);
  }
  wire(&gameObject(), [this] { joinGame(); });
}

// Refreshes at most once a second, and only for a "top" tournament whose data is ready.
void TournamentChildScript::update() {
  if (!tournament || zv::time() - lastUpdate_ < 1) {
    return;
  }
  lastUpdate_ = zv::time();
  Tournament& t = *tournament;
  if (t.type != "top" || !t.ready) {
    return;
  }
  const int players = int(t.curPlayers.size());
  setText(info, "(" + std::to_string(players) + "/" + std::to_string(t.max) + " Players)");
  // A full tournament takes no more entries. Marking it used as well makes openJoinPanel lead to
  // the standings instead of stopping at the message that it has ended.
  if (players >= t.max) {
    t.hasEnded = t.used = true;
  }
}

void TournamentChildScript::joinGame() {
  // Set first, because openJoinPanel takes no argument and reads the selection.
  GameScreen::selectedTournament = tournament;
  if (auto* ui = FruitUI::instance()) {
    ui->openJoinPanel();
  }
}

} // namespace zv
