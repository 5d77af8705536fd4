// What a game shows around the fruit: the spears left, the stage dots, the game-over card.

#include "ui/stage_dots.h"

#include "ui_fixture.h"

namespace zv::testing {
namespace {

using T = ZolvaneGameCode::GameType;

// stageRow turns a stage number that counts from 1 through the whole game into a place that counts
// from 0 within the row up to the next boss. A boss shares the number of the stage before it, so
// only the flag tells them apart: Normal stage 4 gives current 3, and with boss set it gives 4,
// one past the last ordinary place. Stage 5 then begins a row of 5 at 0. Target, Time and Bid give
// 0, 0.
TEST(StageRowTest, CountsTheStagesBetweenBossesAsTheGameAdvances) {
  struct Case {
    T type;
    int stage;
    bool boss;
    int stages, current;
  };
  const Case cases[] = {
      {T::Normal, 1, false, 4, 0},   {T::Normal, 4, false, 4, 3},   {T::Normal, 4, true, 4, 4},
      {T::Normal, 5, false, 5, 0},   {T::Normal, 9, true, 5, 5},    {T::Normal, 10, false, 10, 0},
      {T::Normal, 19, true, 10, 10}, {T::Normal, 23, false, 10, 3}, {T::Top, 1, false, 7, 0},
      {T::Top, 7, true, 7, 7},       {T::Top, 8, false, 8, 0},      {T::Top, 15, true, 8, 8},
      {T::Target, 3, false, 0, 0},   {T::Time, 1, false, 0, 0},     {T::Bid, 2, false, 0, 0},
  };
  for (const Case& c : cases) {
    const StageRow row = stageRow(c.type, c.stage, c.boss);
    EXPECT_EQ(row.stages, c.stages) << int(c.type) << " stage " << c.stage << " boss " << c.boss;
    EXPECT_EQ(row.current, c.current) << int(c.type) << " stage " << c.stage << " boss " << c.boss;
  }
}

class GameScreensTest : public UiFixture {
protected:
  void SetUp() override {
    UiFixture::SetUp();
    // A first start opens currencyPanel over the menu; it is put away so that a test can go
    // straight to a game.
    ui->currencyPanel->setActive(false);
  }
  // The shown dots of the stage row, and which one is the current stage: current and white.
  std::pair<int, int> dots() {
    // A frame runs first so that the row reflects the stage fields a test has just changed.
    engine->frame();
    int shown = 0;
    // Stays -1 when no shown dot is white; a second white dot fails the check in the loop.
    int current = -1;
    const GameObject* row = object("stageDots");
    for (std::size_t i = 0; i < row->children().size(); ++i) {
      const GameObject& d = *row->children()[i];
      if (d.activeSelf()) {
        ++shown;
        if (d.get<Image>()->color == (Color{1, 1, 1, 1})) {
          EXPECT_EQ(current, -1) << "one current stage";
          // The place is the index among all children, hidden ones included, so it matches the
          // stage's place only while the shown dots come first in the row.
          current = int(i);
        }
      }
    }
    return {shown, current};
  }
};

TEST_F(GameScreensTest, TheStageDotsFollowTheGameToItsBossAndStartAgain) {
  click("single");
  engine->frame();
  // Five dots are the four stages of the first row plus its boss.
  EXPECT_EQ(dots(), (std::pair{5, 0}));
  // Stage 4 is the last before the boss, so a single advance starts the boss fight.
  Game::stage = 4;
  game->advance();
  ASSERT_TRUE(Game::bossFight);
  EXPECT_EQ(dots(), (std::pair{5, 4}));
  EXPECT_EQ(object("stageDot4")->get<Image>()->picture, "ui/boss_dot");
  // The boss beaten: the next fruit's row, at its first stage.
  game->advance();
  ASSERT_FALSE(Game::bossFight);
  // Stage 5 opens a row of five stages, which with its boss makes six dots.
  EXPECT_EQ(dots(), (std::pair{6, 0}));
}

TEST_F(GameScreensTest, TheSpearsLeftAreAColumnOfSpearsReadableAtAGlance) {
  click("single");
  engine->advance(0.5);
  ASSERT_GT(Game::spearCount, 0);
  // Just below the bottom edge of the screen, so the first icon may touch that edge. The loop
  // needs spearIcons to run from the bottom up.
  float lastTop = -1;
  int spears = 0;
  for (GameObject* icon : game->spearIcons) {
    const Vec2 s = icon->lossyScale();
    // Lying across: as wide on the screen as the spear is long.
    const float wide = std::fabs(icon->size.y * s.y);
    // The icon is turned by 90 degrees, so its own x size is its height on the screen.
    const float high = std::fabs(icon->size.x * s.x);
    EXPECT_GE(wide, 80);
    EXPECT_GE(high, 12);
    EXPECT_NEAR(std::fabs(icon->rotation()), 90, 0.01);
    const float bottom = icon->position().y - high / 2;
    EXPECT_GT(bottom, lastTop) << icon->name << " overlaps the one below";
    lastTop = icon->position().y + high / 2;
    // Icons with the spear_shadow picture take a place in the column but do not count as spears
    // left.
    spears += icon->get<Image>()->picture != "spear_shadow";
  }
  EXPECT_EQ(spears, Game::spearCount);
}

TEST_F(GameScreensTest, TheSpearsLeftShowOnlyOffTheMenu) {
  auto pictures = [&] {
    // As a set, the pictures equal {"blank"} only when every icon is blank.
    std::set<std::string> seen;
    for (GameObject* icon : game->spearIcons) {
      seen.insert(icon->get<Image>()->picture);
    }
    return seen;
  };
  engine->frame();
  ASSERT_TRUE(object("menuPanel")->activeInHierarchy());
  ASSERT_FALSE(game->spearIcons.empty());
  EXPECT_EQ(pictures(), (std::set<std::string>{"blank"}));
  click("single");
  engine->advance(0.5);
  EXPECT_EQ(pictures().count("blank"), 0u);
}

TEST_F(GameScreensTest, TheGameOverCardShowsTheBestAndMarksANewOne) {
  struct Case {
    const char* language;
    int best;
    int score;
    bool marked;
    const char* title;
    const char* line;
    const char* mark;
  };
  const Case cases[] = {
      {"english", 0, 5, true, "GAME OVER", "BEST 5", "NEW BEST!"},
      {"english", 10, 5, false, "GAME OVER", "BEST 10", "NEW BEST!"},
      {"english", 5, 5, false, "GAME OVER", "BEST 5", "NEW BEST!"},
      {"french", 3, 7, true, "PARTIE TERMINÉE", "RECORD 7", "NOUVEAU RECORD !"},
      {"spanish", 9, 2, false, "FIN DEL JUEGO", "RÉCORD 9", "¡NUEVO RÉCORD!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.score));
    boot();
    ui->currencyPanel->setActive(false);
    FruitUI::currency = c.language;
    engine->settings().setInt("highscore", c.best);
    click("single");
    engine->frame();
    // The score is written once the game is running and before finalizeGameOver, which weighs it
    // against the stored highscore. Only a higher score is a new best: 5 against 5 is not marked,
    // while 7 against 3 is, and the line then reads 7.
    Game::score = c.score;
    game->finalizeGameOver();
    engine->frame();
    EXPECT_TRUE(shows("gameOverCard"));
    EXPECT_EQ(textOf("gameOverTitle"), c.title);
    EXPECT_EQ(textOf("bestText2"), c.line);
    EXPECT_EQ(shows("newBestMark"), c.marked);
    // The mark's wording is checked even in the cases where it stays hidden, so it is read from
    // the object itself.
    EXPECT_EQ(object("newBestMark")->get<Text>()->text, c.mark);
    EXPECT_EQ(textOf("scoreText2"), std::to_string(c.score));
  }
}

// Whatever the card hides (the offer, the best mark), its lines and buttons stay one stack
// inside it, with no hole where the hidden one was and no overlap.
TEST_F(GameScreensTest, TheGameOverCardClosesUpAroundWhatItHides) {
  struct Case {
    bool offer;
    bool newBest;
  };
  float tallest = 0;
  float shortest = 1e9f;
  for (const Case& c :
       {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
    SCOPED_TRACE(std::string(c.offer ? "offer" : "no offer") + (c.newBest ? ", new best" : ""));
    boot();
    ui->currencyPanel->setActive(false);
    // The score below is 5, which beats 0 and falls short of 100.
    engine->settings().setInt("highscore", c.newBest ? 0 : 100);
    click("single");
    engine->frame();
    Game::score = 5;
    game->finalizeGameOver();
    // The offer is forced after finalizeGameOver and before the frame, so that the card is
    // measured with this choice in place.
    object("actionButton")->setActive(c.offer);
    engine->frame();
    const GameObject* card = object("gameOverCard");
    ASSERT_TRUE(shows("gameOverCard"));
    // Heights are in the card's own coordinates, with 0 at its middle. The walk starts at the top
    // edge and moves down, so the children must be listed from top to bottom.
    float above = card->size.y / 2;
    int shown = 0;
    for (const auto& child : card->children()) {
      if (!child->activeSelf()) {
        continue;
      }
      const float top = child->localPosition().y + child->size.y / 2;
      const float bottom = child->localPosition().y - child->size.y / 2;
      EXPECT_LE(top, above) << child->name << " overlaps what is above it";
      EXPECT_LE(above - top, 50) << "a hole above " << child->name;
      EXPECT_NEAR(child->localPosition().x, 0, 1e-3f) << child->name;
      above = bottom;
      ++shown;
    }
    // Seven children show in every case: with the offer and the mark there are 9, with neither 7.
    EXPECT_EQ(shown, 7 + int(c.offer) + int(c.newBest));
    EXPECT_GE(above, -card->size.y / 2) << "the last button reaches out of the card";
    EXPECT_LE(above + card->size.y / 2, 50) << "a hole under the last button";
    tallest = std::max(tallest, card->size.y);
    shortest = std::min(shortest, card->size.y);
  }
  EXPECT_GT(tallest - shortest, 150) << "the card keeps the room of what it hides";
}

} // namespace
} // namespace zv::testing
