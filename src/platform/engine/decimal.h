#pragma once

// Numbers as the player reads them, the one way every screen, notice and ledger line writes
// them.

#include <string>

namespace zv {

// Fixed notation with the fewest digits that read the value back: "170", "0.5", "2500000",
// never an exponent; -0 is "0".
std::string decimalText(float value);

} // namespace zv
