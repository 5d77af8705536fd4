// The one number-to-text conversion of the game (see decimal.h).

#include "platform/engine/decimal.h"

#include <charconv>

namespace zv {

std::string decimalText(float value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (ec != std::errc()) {
    return std::to_string(value);
  }
  std::string s(buf, end);
  return s == "-0" ? "0" : s;
}

} // namespace zv
