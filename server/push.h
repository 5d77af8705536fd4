#pragma once

// Push messages of our own: topic subscriptions per device installation, owned by the account
// that subscribed it, and the bounded inbox each device reads over its open connection.
//
// Main database layout (all written by the server only):
//   push/devices/<device>         {"owner": uid, "topics": {<topic>: true}}
//   push/topics/<topic>/<device>  uid
//   push/owners/<uid>/<device>    true
//   push/lastKey                  the newest message key handed out
//   pushInbox/<uid>/<device>/<key> {"from": "/topics/<topic>", "text": ...}, readable by uid

#include "server/database.h"
#include "server/functions.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace zv::server::push {

inline constexpr std::size_t kMaxKeyBytes = 64;
inline constexpr std::size_t kMaxTextBytes = 4096;
inline constexpr std::size_t kInboxSize = 50;
inline constexpr std::size_t kMaxTopicsPerDevice = 100;
inline constexpr std::size_t kMaxDevicesPerOwner = 10;

// The callable functions; data is {"device", "topic"}. Throws HttpError 400 for a bad device or
// topic, 403 for a device another account owns or past the caps above.
nlohmann::json subscribeTopic(FunctionContext& ctx, const std::string& uid,
                              const nlohmann::json& data);
nlohmann::json unsubscribeTopic(FunctionContext& ctx, const std::string& uid,
                                const nlohmann::json& data);

// Leaves `text` in the inbox of every device subscribed to `topic`, keeping each inbox to its
// newest kInboxSize messages, with the sets of `also` in the same commit (a job's mark that it
// sent). Returns {"topic", "devices", "key"}. Throws HttpError(400) for a bad topic or text.
nlohmann::json sendToTopic(Instance& main, const std::string& topic, const std::string& text,
                           std::vector<std::pair<tree::Path, nlohmann::json>> also = {});

} // namespace zv::server::push
