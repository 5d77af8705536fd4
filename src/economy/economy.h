#pragma once

namespace zv {
class BehaviourRegistry;
} // namespace zv

namespace zv::economy {

// The wheel and the market items.
void registerBehaviours(BehaviourRegistry& registry);
// The class-wide fields of the wheel and of the award and market state, for
// the driver's dump.
void registerDump();

} // namespace zv::economy
