#pragma once

// What identifies this installation of the game to the server: its push subscriptions and the
// order of its saves.

#include <string>

namespace zv::backend {

// A random id made on first use and kept in the stored settings, never drawn from the game's
// seeded random (two devices started with one seed must still differ).
std::string installId();

// The next number of this installation's saves; rises across runs and accounts, so the server
// can tell an older save that arrives late from a newer one.
long long nextSaveSeq();

} // namespace zv::backend
