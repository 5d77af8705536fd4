/*
 * Registers the play behaviours under the string names that stand for them, then hands the same
 * registry to the economy, UI and back-end layers, so one call covers all four groups.
 */
#include "play/play.h"

#include "backend/network_script.h"
#include "economy/economy.h"
#include "platform/engine/scene.h"
#include "play/spear_physics.h"
#include "play/zolvane_game_code.h"
#include "ui/fruit_ui.h"

namespace zv::play {

void registerBehaviours(BehaviourRegistry& registry) {
  registry.add<ZolvaneGameCode>("ZolvaneGameCode");
  registry.add<SpearPhysics>("SpearPhysics");
  registry.add<SpearObject>("SpearObject");
  registry.add<PeachPhysics>("PeachPhysics");
  registry.add<SpearIconScript>("SpearIconScript");
  registry.add<Spin>("Spin");
  economy::registerBehaviours(registry);
  ui::registerBehaviours(registry);
  backend::registerBehaviours(registry);
}

} // namespace zv::play
