// Referral codes of new players: made from the name and the uid, cleaned so that they are safe as
// keys of invites/<code>.

#include "backend/invites.h"

#include "backend/network_script.h"
#include "backend/record_values.h"

#include "platform/engine/log.h"

#include <algorithm>
#include <string_view>

namespace zv {
namespace backend {
namespace {

// `text` without what a key may not hold, and without bytes of non-ASCII letters.
std::string keptOnly(const std::string& text) {
  std::string kept;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f &&
        std::string_view(".$#[]/").find(char(c)) == std::string_view::npos) {
      kept += char(c);
    }
  }
  return kept;
}

} // namespace

std::string cleanCode(const std::string& text) {
  return trim(lower(keptOnly(text)));
}

std::string referralCode(const std::string& name, const std::string& uid) {
  const std::string n = keptOnly(name);
  std::string code = trim(n).size() > 5 ? trim(n.substr(0, 5)) : n;
  code += uid.substr(std::min<std::size_t>(2, uid.size()), 5);
  return cleanCode(code);
}

} // namespace backend

void NetworkScript::generateRefID() {
  me.refID = backend::Identity::refID = backend::referralCode(me.name, backend::Identity::userID);
  coins = me.coins = 500;
  pend = surveyPend = cashout = 0;
  if (isFB) {
    logInfo("pending: openInvitePanel");
    finalizeUpdateData("", "");
    return;
  }
  if (bonused) {
    finalizeUpdateData("", "");
    return;
  }
  bonused = true;
  giveCash(300, " for  registeration bonus");
}

} // namespace zv
