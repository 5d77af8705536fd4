#pragma once

// Referral invites: who may record an invite over REST, and which invites a player may mark as
// used. An invite pays its inviter, so the server, not the invitee's client, decides what counts.
#include "server/shared_tree.h"
#include "server/tree.h"

#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace zv::server::invites {

using Set = std::pair<tree::Path, tree::Json>;

// True for the paths this module rules on: invites/... and users/<uid>/referredBy.
bool rulesOn(const tree::Path& path);
// Throws HttpError 403 unless the set has the shape of the caller's own invite: invites/<code>/
// <uid> = {"id": <uid>} (or its "id" child), or users/<uid>/referredBy = an id, never removed.
void checkAccess(const std::string& uid, const tree::Path& path, const tree::Json& value);
// Throws HttpError 403 unless the write records the caller's first and only invite: under a code
// that is the one of the player the caller's "referredBy" names (set once, in the same write or
// before), not the caller's own. A "referredBy" is set only together with its invite.
void checkChange(const std::string& uid, std::span<const Set> sets, const tree::NodePtr& root);

// Reads one node of the main database in stored form (null when absent).
using Reader = std::function<tree::Json(const tree::Path&)>;
// Whether `invitee` is a valid invite of `inviter`: recorded under the inviter's code and naming
// the inviter in "referredBy".
bool isValid(const Reader& read, const std::string& inviter, const std::string& invitee);

} // namespace zv::server::invites
