#include "game_fixture.h"

namespace zv::testing {
namespace {

using SceneTest = GameFixture;

TEST_F(SceneTest, StartSetsUpTheFruitAndTheMenu) {
  EXPECT_FALSE(Game::running);
  EXPECT_FLOAT_EQ(Game::spearY, 1280.0f / 5);
  EXPECT_FLOAT_EQ(Game::center.x, 360);
  EXPECT_EQ(game->statsText->text, "BEST -  STAGE 0 : SCORE 0");
}

} // namespace
} // namespace zv::testing
