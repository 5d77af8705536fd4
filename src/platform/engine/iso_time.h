#pragma once

// UTC time texts for the settable clocks of the game and of its server. Stands alone (no
// engine) so the server can share it.

#include <chrono>
#include <optional>
#include <string>

namespace zv {

using IsoTimePoint = std::chrono::system_clock::time_point;

// A UTC time such as "2028-03-01T00:00:30Z": seconds may carry a fraction, and "+01:00" or
// "-05:00" may stand for the Z. Years 1970 to 2199, since keys and tokens count from 1970 and
// the clock holds nanoseconds. Empty when the text is none of these.
std::optional<IsoTimePoint> parseIsoTime(const std::string& text);
// What parseIsoTime takes, for messages.
inline constexpr const char* kIsoTimeForm =
    "a UTC time from 1970 to 2199 like 2028-03-01T00:00:30Z";
// "2028-03-01T00:00:30Z", whole seconds.
std::string formatIsoTime(IsoTimePoint at);

} // namespace zv
