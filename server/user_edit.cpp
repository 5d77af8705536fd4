// Operators' edits of one player record: approving cash-outs ("coins" = "yes"), mending a value
// support found broken. The server's own view follows, so the player's next save is judged
// against the edited value rather than refused for it.
#include "server/accounts.h"
#include "server/admin.h"
#include "server/save_check.h"

namespace zv::server::admin {

using nlohmann::json;

json userSet(Instance& main, const std::string& uid, const std::string& key, const json& value) {
  for (const auto& [what, text] : {std::pair{"uid", uid}, std::pair{"key", key}}) {
    if (std::string problem = tree::keyProblem(text); !problem.empty()) {
      throw HttpError(400, std::string("bad ") + what + ": " + problem);
    }
  }
  Instance::Write w;
  w.base = {"users", uid};
  w.sets.emplace_back(tree::Path{"users", uid, key}, tree::canonical(value));
  const bool hasLedger = main.read({"ledger", uid}, {}).value.is_object();
  if (hasLedger && savecheck::kept(key)) {
    w.sets.emplace_back(tree::Path{"ledger", uid, key}, tree::canonical(value));
  }
  main.store().waitCommitted(main.write(w).seq);
  return {{"uid", uid}, {"key", key}, {"value", value}};
}

json userApprove(Instance& main, const std::string& uid, const std::string& by, std::int64_t now) {
  if (std::string problem = tree::keyProblem(uid); !problem.empty()) {
    throw HttpError(400, "bad uid: " + problem);
  }
  if (main.read({"users", uid}, {}).value.is_null() && !accountExists(main.store(), uid)) {
    throw HttpError(404, "no player " + uid + ": there is neither a record nor an account");
  }
  // Players read each other's records, so who approved is kept on the server's side.
  const json approval = {{"coins", "yes"}, {"by", by}, {"at", savecheck::utcText(now)}};
  commitSets(main, {"users", uid},
             {{{"users", uid, "coins"}, "yes"}, {{"approvals", uid}, approval}});
  return {{"uid", uid}, {"approval", approval}};
}

} // namespace zv::server::admin
