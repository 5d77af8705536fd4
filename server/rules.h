#pragma once

// Who may read and write what in the two database instances over REST, and how much one write and
// one player may put there. The server's own code (functions, admin) writes past these rules.
#include "server/shared_tree.h"
#include "server/tree.h"

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zv::server::rules {

// Instance ids, as `Instance::id()` gives them.
inline constexpr int kMain = 0;
inline constexpr int kCompetition = 1;

// Top-level nodes of the main database that only the server reads and writes. `nameOwners` keeps
// who registered each name, so that names count to their owner's stored bytes; `push` holds the
// push subscriptions; `dayJobs` what the day job did on each date; `approvals` who let each
// player's cash-outs enter the cash-out list, and when; `tournamentEnds` each tournament's end;
// `surveyCredits` which survey rewards the survey service has credited.
inline constexpr std::array<std::string_view, 10> kServerOnly = {
    "payouts", "legacy",  "flagged",   "ledger",         "nameOwners",
    "push",    "dayJobs", "approvals", "tournamentEnds", "surveyCredits"};
// pushInbox/<uid>/<device>: written by the server, read only by that uid.
inline constexpr std::string_view kPushInbox = "pushInbox";
// legacyWaiting/<uid>: older data waits to be carried over; written by the server, read only by
// that uid.
inline constexpr std::string_view kLegacyWaiting = "legacyWaiting";

// One REST write holds at most this many keys (object members and array elements, counted before
// the body is parsed). The game's widest write is a full list of 100 entries: about 500.
inline constexpr std::size_t kMaxWriteKeys = 10000;
// What one player's writes may keep in the main database: paths and values of the leaves under
// their owned subtrees (below). A day's crash entry is about 250 bytes.
inline constexpr std::size_t kMaxStoredBytesPerUser = 256 * 1024;

// A subtree of the main database owned by the uid at position `uidAt` of its path; the owned
// root is the path up to and including that uid, e.g. crashes/<day>/<uid>.
struct OwnedArea {
  std::string_view top;
  std::size_t uidAt;
};
inline constexpr std::array<OwnedArea, 3> kOwnedAreas = {
    {{"crashes", 2}, {"invites", 2}, {"nameOwners", 1}}};

// Caps and ceilings of the competition lists.
inline constexpr std::size_t kListCap = 100;
inline constexpr std::size_t kBidListCap = 10;
inline constexpr long long kScoreCeiling = 98999;
inline constexpr long long kGreenAppleCeiling = 50000;
inline constexpr long long kCashOutCeiling = 1000000;
inline constexpr long long kBidCeiling = 500000;
inline constexpr std::size_t kMaxNameBytes = 256;
inline constexpr std::size_t kMaxPhotoBytes = 2048;

using Set = std::pair<tree::Path, tree::Json>;

// What the competition rules need from the main database's tournament catalogue.
struct Tournament {
  std::string type;
  long long places = 0; // "top" only
};
using Catalogue = std::map<std::string, Tournament>; // by tournament id
Catalogue catalogueOf(const tree::Json& tournaments);

bool mayRead(int instance, const tree::Path& path, const std::optional<std::string>& uid);
// Throws HttpError: 401 without a token where one is needed, 403 where nobody may read.
void checkRead(int instance, const tree::Path& path, const std::optional<std::string>& uid);

// Throws HttpError 403 with the reason unless the caller may write where every set (canonical
// values) goes; needs no tree, so it runs before anything is compared or shown.
void checkAccess(int instance, const std::string& uid, std::span<const Set> sets,
                 const Catalogue& catalogue);
// Throws HttpError 403 with the reason unless the sets, applied to the current tree (the one a
// conditional write was based on), make a change the caller may make.
void checkChange(int instance, const std::string& uid, std::span<const Set> sets,
                 const tree::NodePtr& root, const Catalogue& catalogue);

// The server's own sets that go into the same commit as an allowed client write.
std::vector<Set> bookkeeping(int instance, const std::string& uid, std::span<const Set> sets);

} // namespace zv::server::rules
