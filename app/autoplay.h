#pragma once

// The bot that plays the game headless, for --autoplay, tests and benchmarks: it reads the
// scene as a player sees it and taps.

#include <iosfwd>

namespace zv {
class Engine;
class ZolvaneGameCode;
} // namespace zv

namespace zv::app {

// Plays `games` Normal games with a bot on a loaded scene, headless. Prints
// one JSON line per game and a summary line; returns 0 when every game ran.
int runAutoplay(Engine& engine, int games, std::ostream& out);

// No obstacle spear is still to come and no spear on the fruit will be below
// it while a spear thrown now passes. The bot's guess leaves out the input
// and contact latency, so it sometimes clashes; a careful one does not.
bool pathClear(ZolvaneGameCode& game, bool careful);

} // namespace zv::app
