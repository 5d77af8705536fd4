// Push messages: the subscribe and unsubscribe functions and sending to a topic (the operator's
// `push` command). One mutex orders every change to the push nodes of this process, so a check
// and the write it decides stay together; a folder changed from the command line has no server.
#include "server/push.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <vector>

namespace zv::server::push {

using nlohmann::json;

namespace {

std::mutex& pushMutex() {
  static std::mutex m;
  return m;
}

using Sets = std::vector<std::pair<tree::Path, json>>;

json node(Instance& main, const tree::Path& path) {
  return main.read(path, {}).value;
}

std::string checkedKey(const json& value, const char* what) {
  const std::string quoted = std::string("\"") + what + "\"";
  if (!value.is_string()) {
    throw HttpError(400, quoted + " must be text");
  }
  const auto& key = value.get_ref<const std::string&>();
  if (key.size() > kMaxKeyBytes) {
    throw HttpError(400, quoted + " is longer than " + std::to_string(kMaxKeyBytes) + " bytes");
  }
  if (std::string problem = tree::keyProblem(key); !problem.empty()) {
    throw HttpError(400, "bad " + quoted + ": " + problem);
  }
  return key;
}

struct Request {
  std::string device;
  std::string topic;
};

Request requestOf(const json& data) {
  for (const char* name : {"device", "topic"}) {
    if (!data.contains(name)) {
      throw HttpError(400, std::string("\"") + name + "\" is missing");
    }
  }
  return {checkedKey(data["device"], "device"), checkedKey(data["topic"], "topic")};
}

// The owner of a registration, "" when the device has none.
std::string ownerOf(const json& device) {
  if (device.is_object() && device.contains("owner") && device["owner"].is_string()) {
    return device["owner"].get<std::string>();
  }
  return "";
}

std::vector<std::string> topicsOf(const json& device) {
  std::vector<std::string> out;
  if (device.is_object() && device.contains("topics") && device["topics"].is_object()) {
    for (const auto& [topic, on] : device["topics"].items()) {
      out.push_back(topic);
    }
  }
  return out;
}

void refuseForeign(const std::string& owner, const std::string& uid) {
  if (!owner.empty() && owner != uid) {
    throw HttpError(403, "this device is registered to another account");
  }
}

// Fixed-width decimal keys sort as their numbers do: milliseconds of the machine's clock (not
// the server's movable one) times a million, and always past the last key handed out.
constexpr int kKeyDigits = 19;

std::string nextKey(Instance& main) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  std::uint64_t key = static_cast<std::uint64_t>(ms) * 1000000;
  const json last = node(main, {"push", "lastKey"});
  if (last.is_string()) {
    const auto& s = last.get_ref<const std::string&>();
    std::uint64_t previous = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), previous);
    if (ec == std::errc() && end == s.data() + s.size() && previous >= key) {
      key = previous + 1;
    }
  }
  char text[kKeyDigits + 1];
  std::snprintf(text, sizeof text, "%019llu", static_cast<unsigned long long>(key));
  return text;
}

} // namespace

json subscribeTopic(FunctionContext& ctx, const std::string& uid, const json& data) {
  const Request r = requestOf(data);
  std::lock_guard lock(pushMutex());
  const json device = node(ctx.main, {"push", "devices", r.device});
  std::string owner = ownerOf(device);
  std::vector<std::string> topics = topicsOf(device);
  Sets sets;
  if (!owner.empty() && owner != uid) {
    // Another account signed in on this installation: it takes the device over with what it
    // follows; what was left for the account before goes.
    for (const std::string& topic : topics) {
      sets.push_back({{"push", "topics", topic, r.device}, uid});
    }
    sets.push_back({{"push", "owners", owner, r.device}, json()});
    sets.push_back({{"pushInbox", owner, r.device}, json()});
    owner.clear();
  }
  const bool known = std::find(topics.begin(), topics.end(), r.topic) != topics.end();
  if (!known && topics.size() >= kMaxTopicsPerDevice) {
    throw HttpError(403,
                    "a device follows at most " + std::to_string(kMaxTopicsPerDevice) + " topics");
  }
  if (owner.empty()) {
    const json owned = node(ctx.main, {"push", "owners", uid});
    if (owned.is_object() && owned.size() >= kMaxDevicesPerOwner) {
      throw HttpError(403, "an account registers at most " + std::to_string(kMaxDevicesPerOwner) +
                               " devices");
    }
  }
  sets.push_back({{"push", "devices", r.device, "owner"}, uid});
  sets.push_back({{"push", "devices", r.device, "topics", r.topic}, true});
  sets.push_back({{"push", "topics", r.topic, r.device}, uid});
  sets.push_back({{"push", "owners", uid, r.device}, true});
  commitSets(ctx.main, {}, std::move(sets));
  if (!known) {
    topics.push_back(r.topic);
    std::sort(topics.begin(), topics.end());
  }
  return {{"device", r.device}, {"topics", topics}};
}

json unsubscribeTopic(FunctionContext& ctx, const std::string& uid, const json& data) {
  const Request r = requestOf(data);
  std::lock_guard lock(pushMutex());
  const json device = node(ctx.main, {"push", "devices", r.device});
  const std::string owner = ownerOf(device);
  refuseForeign(owner, uid);
  std::vector<std::string> topics = topicsOf(device);
  topics.erase(std::remove(topics.begin(), topics.end(), r.topic), topics.end());
  if (owner.empty()) {
    return {{"device", r.device}, {"topics", topics}};
  }
  Sets sets = {{{"push", "topics", r.topic, r.device}, json()}};
  if (topics.empty()) {
    // Following nothing, the device is free for the next account that signs in on it; what
    // was left for this one goes with it.
    sets.push_back({{"push", "devices", r.device}, json()});
    sets.push_back({{"push", "owners", uid, r.device}, json()});
    sets.push_back({{"pushInbox", uid, r.device}, json()});
  } else {
    sets.push_back({{"push", "devices", r.device, "topics", r.topic}, json()});
  }
  commitSets(ctx.main, {}, std::move(sets));
  return {{"device", r.device}, {"topics", topics}};
}

json sendToTopic(Instance& main, const std::string& topic, const std::string& text, Sets also) {
  const std::string name = checkedKey(json(topic), "topic");
  if (text.empty() || text.size() > kMaxTextBytes) {
    throw HttpError(400, "a message is 1 to " + std::to_string(kMaxTextBytes) + " bytes");
  }
  std::lock_guard lock(pushMutex());
  const json followers = node(main, {"push", "topics", name});
  const std::string key = nextKey(main);
  const json message = {{"from", "/topics/" + name}, {"text", text}};
  Sets sets = {{{"push", "lastKey"}, key}};
  std::size_t devices = 0;
  if (followers.is_object()) {
    for (const auto& [device, owner] : followers.items()) {
      if (!owner.is_string()) {
        continue;
      }
      const std::string uid = owner.get<std::string>();
      const json inbox = node(main, {"pushInbox", uid, device});
      if (inbox.is_object() && inbox.size() >= kInboxSize) {
        // Keys sort by age: the oldest go first.
        std::size_t drop = inbox.size() - kInboxSize + 1;
        for (const auto& [old, value] : inbox.items()) {
          if (drop-- == 0) {
            break;
          }
          sets.push_back({{"pushInbox", uid, device, old}, json()});
        }
      }
      sets.push_back({{"pushInbox", uid, device, key}, message});
      ++devices;
    }
  }
  std::move(also.begin(), also.end(), std::back_inserter(sets));
  commitSets(main, {}, std::move(sets));
  return {{"topic", name}, {"devices", devices}, {"key", key}};
}

} // namespace zv::server::push
