// The game's log: to stderr by default, to a sink in tests.

#include "platform/engine/log.h"

#include <cstdio>
#include <mutex>

namespace zv {
namespace {

// Sends each line to the installed sink or, when there is none, to stderr; one mutex guards both
// the sink and the writing, and both are function-local statics, so they exist from their first
// use, even during static initialisation.
std::mutex& logMutex() {
  static std::mutex m;
  return m;
}

LogSink& sink() {
  static LogSink s;
  return s;
}

const char* prefix(LogLevel level) {
  switch (level) {
  case LogLevel::Warning:
    return "warning: ";
  case LogLevel::Error:
    return "error: ";
  case LogLevel::Info:
    break;
  }
  return "";
}

} // namespace

void logLine(LogLevel level, std::string_view line) {
  std::lock_guard lock(logMutex());
  // The sink runs with the mutex held, and std::mutex is not recursive, so a sink must not log.
  if (sink()) {
    sink()(level, std::string(line));
    return;
  }
  std::fprintf(stderr, "%s%.*s\n", prefix(level), static_cast<int>(line.size()), line.data());
}

void logInfo(std::string_view line) {
  logLine(LogLevel::Info, line);
}
void logWarning(std::string_view line) {
  logLine(LogLevel::Warning, line);
}
void logError(std::string_view line) {
  logLine(LogLevel::Error, line);
}

LogSink setLogSink(LogSink s) {
  std::lock_guard lock(logMutex());
  LogSink old = std::move(sink());
  sink() = std::move(s);
  return old;
}

} // namespace zv
