#pragma once

// The log, usable from any thread.

#include <functional>
#include <string>
#include <string_view>

namespace zv {

enum class LogLevel { Info, Warning, Error };

// The engine log. Lines go to stderr unless a sink is installed (tests and
// the script driver capture them). Safe to call from any thread.
void logInfo(std::string_view line);
void logWarning(std::string_view line);
void logError(std::string_view line);
void logLine(LogLevel level, std::string_view line);

using LogSink = std::function<void(LogLevel, const std::string&)>;
// Replaces the sink; returns the previous one. An empty sink restores stderr.
LogSink setLogSink(LogSink sink);

} // namespace zv
