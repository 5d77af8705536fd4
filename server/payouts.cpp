// Reading pay-out request texts and building the entries filed for them.
#include "server/payouts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

namespace zv::server::payouts {

// Locates the markers first, then cuts the fields out between them: "Withdrawal of 10000.0 by u1
// to Acct: abc  - Bal: 5" gives 10000, "u1" and "abc". What follows the balance marker is not
// checked.
std::optional<Request> parseRequest(const std::string& text) {
  static const std::string kHead = "Withdrawal of ";
  static const std::string kBy = " by ";
  static const std::string kTo = " to Acct: ";
  static const std::string kBalance = "  - Bal: ";
  if (text.rfind(kHead, 0) != 0) {
    return std::nullopt;
  }
  const auto by = text.find(kBy, kHead.size());
  const auto to = by == std::string::npos ? by : text.find(kTo, by + kBy.size());
  // Searched from the end, so an account that contains this marker text itself is kept whole. The
  // test below also wants the marker to start after the account does, or the length passed to
  // substr would wrap around.
  const auto balance = text.rfind(kBalance);
  if (to == std::string::npos || balance == std::string::npos || balance < to + kTo.size()) {
    return std::nullopt;
  }
  // The client formats the amount as a number, so "10000" and "10000.0" are the same request.
  double tokens = 0;
  const char* first = text.data() + kHead.size();
  const char* last = text.data() + by;
  const auto [end, ec] = std::from_chars(first, last, tokens);
  // The number must fill the whole stretch: "10000x" stops end short of last. A fraction is
  // refused before the cast could cut it off, so 10000.5 does not pass as 10000.
  if (ec != std::errc() || end != last || std::trunc(tokens) != tokens ||
      std::find(std::begin(kAmounts), std::end(kAmounts), static_cast<std::int64_t>(tokens)) ==
          std::end(kAmounts)) {
    return std::nullopt;
  }
  Request r;
  r.tokens = static_cast<std::int64_t>(tokens);
  r.uid = text.substr(by + kBy.size(), to - by - kBy.size());
  r.account = text.substr(to + kTo.size(), balance - to - kTo.size());
  return r;
}

nlohmann::json entry(const std::string& text, const Request& request, const std::string& date,
                     const std::string& childDate, const std::string& filedAt) {
  return {{"request", text},
          {"amount", request.tokens},
          {"account", request.account},
          {"uid", request.uid},
          {"date", date},
          {"childDate", childDate},
          {"filedAt", filedAt},
          {"status", "queued"}};
}

} // namespace zv::server::payouts
