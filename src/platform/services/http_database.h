#pragma once

// The HTTP database backend.

#include "platform/services/database.h"
#include "platform/services/http_context.h"

#include <string_view>
#include <vector>

namespace zv::services {

// How often a transaction step is re-run after a conflicting write before the transaction is
// reported as not committed.
inline constexpr int kTransactionReruns = 40;

// One database instance at `baseUrl` ("http://host:port/db/main"), over REST and server-sent
// events.
std::shared_ptr<DatabaseBackend> makeHttpDatabase(std::string baseUrl, HttpContext context);

// Reads a server-sent event stream piece by piece.
class EventStreamParser {
public:
  struct Event {
    std::string name;
    std::string data;
  };
  // Returns the events completed by this piece.
  std::vector<Event> feed(std::string_view piece);

private:
  std::string buffer_;
  std::string name_;
  std::string data_;
  bool hasData_ = false;
};

// Applies one "put" or "patch" event's data ({"path": "...", "data": ...}) to a watched value
// kept in stored form (arrays as objects with number keys; toRead shows it as a read would). A
// patch's keys may be paths below its own. False when the event is not one of those or its data
// is malformed.
bool applyWatchEvent(Json& value, const std::string& event, const Json& payload);

} // namespace zv::services
