#pragma once

#include "server/database.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Server-side changes to the main instance: the seeding at first start, the day kept current and
// the admin commands. Each waits for its commit before returning. Also the operators' reading of
// flagged players.
namespace zv::server::admin {

// Adds every `info` key that is missing, with its default.
void seedInfo(Instance& main, std::chrono::system_clock::time_point now);
// One valid tournament of each type.
void seedTournaments(Instance& main, std::chrono::system_clock::time_point now);
// Writes info/day and info/month when the clock has moved on; returns true when it wrote.
bool keepDayCurrent(Instance& main, std::chrono::system_clock::time_point now);

// Sets an info key, converting the text to the key's form. Throws HttpError(400) when it does
// not convert.
nlohmann::json infoSet(Instance& main, const std::string& key, const std::string& value);
// Fields as key=value texts; missing ones are filled from the type's defaults.
nlohmann::json tournamentAdd(Instance& main, const std::map<std::string, std::string>& fields,
                             std::chrono::system_clock::time_point now);
nlohmann::json tournamentList(Instance& main);
// False when no tournament has that id.
bool tournamentRemove(Instance& main, const std::string& id);

// A node of main as committed in the folder's store (null when absent; storeUrl as storeFor
// takes it), read straight from the store: it needs no running server and does not disturb one.
// For the server-side nodes operators read, such as flagged/<uid> and payouts/<id>.
nlohmann::json committedNode(const std::filesystem::path& dataDir, const tree::Path& path,
                             const std::string& storeUrl = "");
// Players whose saves were refused (flagged/<uid>), the latest refusal first.
nlohmann::json flaggedPlayers(const std::filesystem::path& dataDir,
                              const std::string& storeUrl = "");
// The same as a table for people.
std::string flaggedTable(const nlohmann::json& players);
// Rows (objects) as aligned columns under their heads: (key, head) per column.
std::string textTable(const std::vector<std::pair<const char*, const char*>>& columns,
                      const nlohmann::json& rows);

// Sets (null: removes) one key of users/<uid>, and the ledger's copy of it where the ledger keeps
// one. Throws HttpError(400) for a uid or key the tree cannot hold.
nlohmann::json userSet(Instance& main, const std::string& uid, const std::string& key,
                       const nlohmann::json& value);
// Lets the player's cash-outs enter the cash-out list: the record's "coins" = "yes", with who
// approved and when (UTC) under approvals/<uid>. Throws HttpError 404 when the uid has neither a
// record nor an account. The caller holds the player's lock.
nlohmann::json userApprove(Instance& main, const std::string& uid, const std::string& by,
                           std::int64_t now);

} // namespace zv::server::admin
