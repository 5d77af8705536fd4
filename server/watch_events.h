// What a watch's event stream says about one change.
#pragma once

#include "server/database.h"

#include <string>

namespace zv::server {

// The event a watch at `at` is sent for a change: one `put` at the narrowest path the change
// wrote, or, for a write of several paths, one `patch` at the deepest path that holds them all
// (its keys are paths below it). "" when the change does not reach `at`.
std::string watchEvent(const tree::Path& at, const Instance::Change& change);

// The event that tells a watcher to read the value again: it fell too far behind, or what it was
// about to be sent may never have been stored. The stream ends after it.
inline constexpr const char* kResyncEvent =
    "event: resync\ndata: \"too far behind: read the value again\"\n\n";

} // namespace zv::server
