#pragma once

#include "platform/engine/engine.h"

#include <filesystem>

namespace zv::app {

// The folder the scene files are read from.
std::filesystem::path sceneDir();

// Registers every behaviour class of the game and loads the scene files.
// Throws SceneError naming what is wrong.
void setupGame(Engine& engine);

} // namespace zv::app
