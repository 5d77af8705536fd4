#pragma once

// Referral codes: made from the player's name and user id, and safe as database keys.

#include <nlohmann/json.hpp>

#include "competition/user.h"

#include <optional>
#include <string>
#include <vector>

namespace zv::backend {

// `text` lower-cased and trimmed, without the characters a database key may not hold (".", "$",
// "#", "[", "]", "/", control characters) and without non-ASCII letters. Typed codes are cleaned
// the same way before they are looked up.
std::string cleanCode(const std::string& text);

// The code of a player: the first five characters of the cleaned name (trimmed) when the name is
// longer than five, else the whole name, then the five characters of the uid from position 2.
std::string referralCode(const std::string& name, const std::string& uid);

// The uid of the record a lookup of users by "refID" found, none when it found none.
std::optional<std::string> codeOwner(const nlohmann::json& found);

// Cash tokens per invite from the average balance of paid-for invitees.
float inviteRewardFor(float average);

// The "uploadInvites" text for `rows`: {"a":{"id":"a"},"b":{"id":"b"}}.
std::string invitesPayload(const std::vector<User>& rows);

} // namespace zv::backend
