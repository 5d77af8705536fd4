#pragma once

// Registration, dump and reset of the economy's behaviours (the wheel and the market items).

namespace zv {
class BehaviourRegistry;
} // namespace zv

namespace zv::economy {

// The wheel and the market items.
void registerBehaviours(BehaviourRegistry& registry);
// The class-wide fields of the wheel and the market items, for the driver's
// dump.
void registerDump();
// Puts those fields back to their values at class set-up.
void resetClassState();

} // namespace zv::economy
