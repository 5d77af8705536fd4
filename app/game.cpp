#include "app/game.h"

#include "play/play.h"

#include <cstdlib>

namespace zv::app {

std::filesystem::path sceneDir() {
  if (const char* dir = std::getenv("ZOLVANE_ASSETS")) {
    return std::filesystem::path(dir) / "scene";
  }
  return std::filesystem::path(ZOLVANE_ASSETS_DIR) / "scene";
}

void setupGame(Engine& engine) {
  play::registerBehaviours(engine.behaviours());
  engine.scene().loadDirectory(sceneDir());
}

} // namespace zv::app
