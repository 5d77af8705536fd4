// Referral invites: the REST rules for recording one, and what counts as a valid invite.
#include "server/invites.h"

#include "server/database.h"

namespace zv::server::invites {

using tree::Json;
using tree::Path;

namespace {

[[noreturn]] void refuse(const std::string& why) {
  throw HttpError(403, why);
}

bool isInvite(const Path& path) {
  return !path.empty() && path[0] == "invites";
}

bool isReferredBy(const Path& path) {
  return path.size() == 3 && path[0] == "users" && path[2] == "referredBy";
}

std::string textAt(const tree::NodePtr& root, const Path& path) {
  const tree::NodePtr v = tree::find(root, path);
  return v && v->scalar().is_string() ? v->scalar().get<std::string>() : "";
}

} // namespace

bool rulesOn(const Path& path) {
  return isInvite(path) || isReferredBy(path);
}

void checkAccess(const std::string& uid, const Path& path, const Json& value) {
  if (isReferredBy(path)) {
    if (path[1] != uid) {
      refuse("a player sets only their own \"referredBy\"");
    }
    if (!value.is_string() || value.get_ref<const std::string&>().empty()) {
      refuse("\"referredBy\" is set to the inviter's user id, and never removed");
    }
    return;
  }
  const std::string shape = "an invite is invites/<code>/<your uid> = {\"id\": <your uid>}";
  if (path.size() < 3 || path.size() > 4 || path[2] != uid) {
    refuse(shape);
  }
  const bool shaped =
      path.size() == 4 ? path[3] == "id" && value == Json(uid) : value == Json{{"id", uid}};
  if (!shaped) {
    refuse(value.is_null() ? "an invite, once recorded, stays" : shape);
  }
}

void checkChange(const std::string& uid, std::span<const Set> sets, const tree::NodePtr& root) {
  std::string referredBy = textAt(root, {"users", uid, "referredBy"});
  bool setsReferrer = false;
  std::vector<std::string> codes;
  for (const auto& [path, value] : sets) {
    if (isReferredBy(path)) {
      if (!referredBy.empty() && referredBy != value.get<std::string>()) {
        refuse("\"referredBy\" is set once");
      }
      referredBy = value.get<std::string>();
      setsReferrer = true;
    } else if (isInvite(path)) {
      codes.push_back(path[1]);
    }
  }
  if (setsReferrer && codes.empty()) {
    refuse("\"referredBy\" is set together with the invite it names");
  }
  for (const std::string& code : codes) {
    if (tree::find(root, {"invites", code, uid}) != nullptr) {
      refuse("your invite under \"" + code + "\" is already recorded");
    }
    if (referredBy.empty()) {
      refuse("an invite goes with \"referredBy\" naming the player whose code it is under");
    }
    if (referredBy == uid) {
      refuse("you cannot invite yourself");
    }
    if (textAt(root, {"users", referredBy, "refID"}) != code) {
      refuse("\"" + code + "\" is not the code of the player your \"referredBy\" names");
    }
  }
}

bool isValid(const Reader& read, const std::string& inviter, const std::string& invitee) {
  if (inviter == invitee) {
    return false;
  }
  const Json code = read({"users", inviter, "refID"});
  if (!code.is_string() || !tree::keyProblem(code.get_ref<const std::string&>()).empty()) {
    return false;
  }
  return !read({"invites", code.get<std::string>(), invitee}).is_null() &&
         read({"users", invitee, "referredBy"}) == Json(inviter);
}

} // namespace zv::server::invites
