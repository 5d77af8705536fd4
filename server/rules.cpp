/*
 * Decides which reads and writes an account may make in the main and competition databases, and
 * throws HttpError to refuse. checkAccess judges a write by its paths and, for main, its values;
 * checkChange then weighs the same sets against the stored tree and indexes into main paths whose
 * shape checkAccess has settled, so it runs second. A competition write is mapped by listNodeOf to
 * the list it touches, applied to a copy of that list, and the copies before and after are
 * compared by the rule for the list's kind. No state is kept between calls: the stored tree and
 * the catalogue come in as arguments.
 */
#include "server/rules.h"

#include "server/database.h"
#include "server/invites.h"

#include <algorithm>
#include <charconv>

namespace zv::server::rules {

using tree::Json;
using tree::Path;

namespace {

std::string where(const Path& path) {
  return "/" + tree::joinPath(path);
}

// Callers lean on this never returning: listNodeOf ends in it without a return value, and
// checkEntry dereferences an optional right after refusing the empty case.
[[noreturn]] void refuse(const std::string& why) {
  throw HttpError(403, why);
}

bool isServerOnly(const std::string& top) {
  return std::find(kServerOnly.begin(), kServerOnly.end(), top) != kServerOnly.end();
}

// A whole number written as digits, as the game writes counts ("4").
std::optional<long long> wholeText(const Json& value) {
  if (!value.is_string()) {
    return std::nullopt;
  }
  const auto& s = value.get_ref<const std::string&>();
  long long n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  // from_chars stops quietly at the first character it can't use, so "4x" is caught by the end
  // check, "-4" by the sign check and "04" by the leading zero. A number too large for long long
  // comes back as an error in ec.
  if (ec != std::errc() || end != s.data() + s.size() || s.empty() || n < 0 ||
      (s.size() > 1 && s[0] == '0')) {
    return std::nullopt;
  }
  return n;
}

// Takes 4 and "4" alike. A negative JSON integer passes through unchanged, so the caller checks
// the range; listNodeOf does so for places.
std::optional<long long> wholeNumber(const Json& value) {
  if (value.is_number_integer()) {
    return value.get<long long>();
  }
  return wholeText(value);
}

// A list index as the database keeps it: "0", "1", ..., no sign, no leading zero.
std::optional<std::size_t> indexOf(const std::string& key) {
  std::size_t n = 0;
  auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), n);
  // Refusing "01" beside "1" means two different keys can't yield the same index, which
  // denseElementsOf counts on. The unsigned type already makes from_chars reject a minus sign.
  if (ec != std::errc() || end != key.data() + key.size() || key.empty() ||
      (key.size() > 1 && key[0] == '0')) {
    return std::nullopt;
  }
  return n;
}

// The elements of a stored list (an object keyed "0".."n-1") in index order; absent is empty;
// nullopt when the node holds anything but a list. A list with a hole (an entry removed by hand
// or by another client) is still the list it was: it loses nothing in the next merge.
std::optional<std::vector<const Json*>> elementsOf(const Json& stored) {
  // The result points into `stored`, which must outlive it and stay unmodified while it is used.
  std::vector<const Json*> out;
  if (stored.is_null()) {
    return out;
  }
  if (!stored.is_object()) {
    return std::nullopt;
  }
  std::vector<std::pair<std::size_t, const Json*>> keyed;
  keyed.reserve(stored.size());
  for (const auto& [key, value] : stored.items()) {
    auto index = indexOf(key);
    if (!index) {
      return std::nullopt;
    }
    keyed.emplace_back(*index, &value);
  }
  // An object's keys come in text order, "10" before "2", so the order has to be restored by
  // number.
  std::sort(keyed.begin(), keyed.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  out.reserve(keyed.size());
  for (const auto& [index, value] : keyed) {
    out.push_back(value);
  }
  return out;
}

// A list a write leaves behind: an array again, without holes.
std::optional<std::vector<const Json*>> denseElementsOf(const Json& stored) {
  auto out = elementsOf(stored);
  if (!out) {
    return std::nullopt;
  }
  // The n keys are distinct indexes, so finding "0" to "n-1" among them leaves no room for
  // another. Keys "0" and "2" give n = 2, and the missing "1" fails the list. An absent node
  // passes as an empty list.
  for (std::size_t i = 0; i < out->size(); ++i) {
    if (!stored.contains(std::to_string(i))) {
      return std::nullopt;
    }
  }
  return out;
}

void checkMainPath(const std::string& uid, const Path& path, const Json& value) {
  if (path.size() >= 2 && path[0] == "usernames") {
    const std::string& name = path[1];
    // Two spellings of one registration: usernames/ann = {"name": "ann"} and usernames/ann/name =
    // "ann". A null gets through here because checkChange refuses any set on a name that already
    // exists.
    bool shaped = (path.size() == 2 && value == Json{{"name", name}}) ||
                  (path.size() == 3 && path[2] == "name" && value == Json(name));
    if (!shaped && !value.is_null()) {
      refuse("a name is registered as usernames/<name>/name = <name>");
    }
    return;
  }
  // The third segment must be the caller's uid; neither the second segment nor the value is
  // restricted here.
  if (path.size() >= 3 && path[0] == "crashes" && path[2] == uid) {
    return;
  }
  if (invites::rulesOn(path)) {
    invites::checkAccess(uid, path, value);
    return;
  }
  refuse("no write access to " + where(path));
}

// Selects the check in checkCompetitionChange: Entries goes to checkMerge, Tally to checkTally and
// BidCount to checkBidCount.
enum class Kind { Entries, Tally, BidCount };

// A node the game rewrites whole in one transaction, and what a change to it may be.
struct ListNode {
  // The list's own node, always a leading part of the path being set. Sets are grouped by it, and
  // its length is cut off their paths when they are applied.
  Path path;
  Kind kind = Kind::Entries;
  std::string member; // the entry's value member, Entries only
  // The highest value an entry may carry, itself allowed. Left at 0 for the two counter kinds,
  // whose checks don't read it.
  long long ceiling = 0;
  // The number of entries at which a list is full, so that a newcomer has to push one out.
  std::size_t cap = 0;
};

std::optional<int> dayOf(std::string_view key, std::string_view prefix) {
  if (key.substr(0, prefix.size()) != prefix) {
    return std::nullopt;
  }
  // The prefix has matched, so the key is at least that long and substr can't throw.
  std::string_view digits = key.substr(prefix.size());
  int day = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), day);
  // Ruling out a leading zero gives each day a single key: "7" is day 7, while "07", "0" and "32"
  // are no day.
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty() ||
      digits[0] == '0' || day < 1 || day > 31) {
    return std::nullopt;
  }
  return day;
}

// The list node a set at `path` writes into; refuses paths above or beside the lists.
ListNode listNodeOf(const Path& path, const Catalogue& catalogue) {
  if (path.empty()) {
    refuse("no write access to /: write one list at a time");
  }
  const std::string& top = path[0];
  // Deeper paths end at the same node: a set at leaderboard/3/score is judged as a change to the
  // whole leaderboard list.
  if (top == "leaderboard") {
    return {{top}, Kind::Entries, "score", kScoreCeiling, kListCap};
  }
  if (top == "leaderboard_cashhh") {
    return {{top}, Kind::Entries, "score", kCashOutCeiling, kListCap};
  }
  if (top == "leaderboards") {
    if (path.size() >= 2 && dayOf(path[1], "leaderboard_day_")) {
      return {{top, path[1]}, Kind::Entries, "score", kScoreCeiling, kListCap};
    }
    if (path.size() >= 2 && dayOf(path[1], "apple_leaderboard_day_")) {
      return {{top, path[1]}, Kind::Entries, "score", kGreenAppleCeiling, kListCap};
    }
    refuse("no write access to " + where(path) +
           ": the daily lists are leaderboards/leaderboard_day_<day> and "
           "leaderboards/apple_leaderboard_day_<day>, day 1 to 31");
  }
  if (top == "competitors") {
    if (path.size() < 2) {
      refuse("no write access to /competitors: write one tournament's list");
    }
    const std::string& id = path[1];
    auto t = catalogue.find(id);
    if (t == catalogue.end()) {
      refuse("no tournament \"" + id + "\" in the catalogue");
    }
    const std::string& type = t->second.type;
    if (type == "top") {
      // catalogueOf leaves places at 0 when "max" is absent or not a whole number. A negative
      // value has to stop here too, since the cast to size_t below would turn it into an enormous
      // cap.
      if (t->second.places <= 0) {
        refuse("tournament \"" + id + "\" has no places");
      }
      return {{top, id},
              Kind::Entries,
              "score",
              kScoreCeiling,
              static_cast<std::size_t>(t->second.places)};
    }
    if (type == "target" || type == "time") {
      return {{top, id}, Kind::Tally, "", 0, 0};
    }
    // A bid tournament holds two lists under different rules, so the path must reach one of them;
    // a set on the tournament node itself is refused.
    if (type == "bid" && path.size() >= 3 && path[2] == "top") {
      return {{top, id, "top"}, Kind::Entries, "bid", kBidCeiling, kBidListCap};
    }
    if (type == "bid" && path.size() >= 3 && path[2] == "bids") {
      return {{top, id, "bids"}, Kind::BidCount, "", 0, 0};
    }
    refuse("no write access to " + where(path) +
           (type == "bid" ? ": a bid tournament keeps competitors/<id>/top and /bids" : ""));
  }
  refuse("no write access to " + where(path));
}

// Compares as JSON, so an id stored as a number doesn't match a uid of the same digits.
bool isOwn(const Json& entry, const std::string& uid) {
  if (!entry.is_object()) {
    return false;
  }
  auto id = entry.find("id");
  return id != entry.end() && *id == Json(uid);
}

std::optional<long long> valueOf(const Json& entry, const std::string& member) {
  if (!entry.is_object()) {
    return std::nullopt;
  }
  auto it = entry.find(member);
  if (it == entry.end() || !it->is_number_integer()) {
    return std::nullopt;
  }
  return it->get<long long>();
}

void checkEntry(const Json& entry, const std::string& uid, const ListNode& list) {
  const std::string shape =
      "an entry is {\"userName\", \"id\", \"photo\", \"" + list.member + "\"}";
  // Each of the four named members is required below, so a size of exactly four leaves no room for
  // an extra one.
  if (!entry.is_object() || entry.size() != 4) {
    refuse(shape);
  }
  auto text = [&](const char* key, std::size_t most) {
    auto it = entry.find(key);
    if (it == entry.end() || !it->is_string()) {
      refuse(shape + " with \"" + key + "\" as text");
    }
    if (it->get_ref<const std::string&>().size() > most) {
      refuse(std::string("\"") + key + "\" is longer than " + std::to_string(most) + " bytes");
    }
  };
  text("userName", kMaxNameBytes);
  text("photo", kMaxPhotoBytes);
  if (!isOwn(entry, uid)) {
    refuse("an entry added to " + where(list.path) + " carries your own uid as \"id\"");
  }
  auto value = valueOf(entry, list.member);
  if (!value) {
    refuse(shape + " with \"" + list.member + "\" a whole number");
  }
  // Both ends are allowed. checkMerge relies on this function having proved the value present and
  // whole when it reads it again.
  if (*value < 0 || *value > list.ceiling) {
    refuse("\"" + list.member + "\" in " + where(list.path) + " is 0 to " +
           std::to_string(list.ceiling));
  }
}

// One top-list merge by the caller: at most their own entry added or replaced, and at most one
// other entry pushed out of a full list, the lowest, and not above the caller's new value.
void checkMerge(const Json& before, const Json& after, const std::string& uid,
                const ListNode& list) {
  auto next = denseElementsOf(after);
  if (!next) {
    refuse(where(list.path) + " must stay a list of entries, without gaps");
  }
  // Anything but a list counts as absent, so the first merge replaces it.
  auto old = elementsOf(before).value_or(std::vector<const Json*>{});
  // Entries are matched by their full text, not their index, so those that merely move down don't
  // count as changed. From A 90, B 80 to A 90, mine 85, B 80, both old entries are struck off and
  // only mine is left as added. A multimap, because a stored list may hold two identical entries
  // and each match must use up just one.
  std::multimap<std::string, const Json*> kept;
  for (const Json* e : old) {
    kept.emplace(e->dump(), e);
  }
  std::vector<const Json*> added;
  for (const Json* e : *next) {
    auto it = kept.find(e->dump());
    if (it != kept.end()) {
      kept.erase(it);
    } else {
      added.push_back(e);
    }
  }
  if (added.size() > 1) {
    refuse("a write to " + where(list.path) + " adds at most your own entry");
  }
  long long newValue = 0;
  if (!added.empty()) {
    checkEntry(*added.front(), uid, list);
    newValue = *valueOf(*added.front(), list.member);
  }
  // Counted over the whole new list, because an added entry could otherwise stand beside an older
  // one of the caller's that was kept.
  if (std::count_if(next->begin(), next->end(), [&](const Json* e) { return isOwn(*e, uid); }) >
      1) {
    refuse(where(list.path) + " holds one entry of yours");
  }
  // What is left in `kept` has vanished from the list. The caller's own old entry may do so, being
  // replaced or withdrawn; only other players' entries are counted.
  std::vector<const Json*> pushedOut;
  for (const auto& [text, e] : kept) {
    if (!isOwn(*e, uid)) {
      pushedOut.push_back(e);
    }
  }
  if (pushedOut.size() > 1) {
    refuse("a write to " + where(list.path) + " removes at most one other player's entry");
  }
  if (pushedOut.size() == 1) {
    if (added.empty()) {
      refuse("another player's entry leaves " + where(list.path) + " only to make room for yours");
    }
    // Replacing one's own entry doesn't lengthen the list, so nobody else has to make room.
    if (std::any_of(old.begin(), old.end(), [&](const Json* e) { return isOwn(*e, uid); })) {
      refuse("with an entry of yours in " + where(list.path) + ", only that entry is replaced");
    }
    if (old.size() < list.cap) {
      refuse("an entry is pushed out of " + where(list.path) + " only when it holds " +
             std::to_string(list.cap) + " entries");
    }
    // In a full list ending in 50 and 40, a new 45 may push out the 40 but not the 50. A tie with
    // the new value is enough to be pushed out. An entry without a whole-number value can't be
    // shown to be the lowest, so its removal is refused.
    auto out = valueOf(*pushedOut.front(), list.member);
    bool lowest =
        out && *out <= newValue && std::none_of(next->begin(), next->end(), [&](const Json* e) {
          auto v = valueOf(*e, list.member);
          return !isOwn(*e, uid) && v && *v < *out;
        });
    if (!lowest) {
      refuse("only the lowest entry of " + where(list.path) +
             ", and not above yours, is pushed out");
    }
  }
  // Only growth is refused: a list already over the cap can still be rewritten at the same or a
  // smaller size.
  if (next->size() > old.size() && next->size() > list.cap) {
    refuse(where(list.path) + " holds at most " + std::to_string(list.cap) + " entries");
  }
}

// A counter the game rewrites as element 0 of a list and keeps the other elements: the new
// element 0 must be `want`, the rest unchanged.
void checkCounter(const std::vector<const Json*>& old, const Json& after, const Json& want,
                  const Path& path) {
  auto next = denseElementsOf(after);
  // An absent list may be created with one element; an existing one keeps its length, so nothing
  // is appended or dropped. It also guarantees a front element for the comparison at the end.
  if (!next || next->size() != std::max<std::size_t>(old.size(), 1)) {
    refuse(where(path) + " is a list whose first element is the count");
  }
  for (std::size_t i = 1; i < old.size(); ++i) {
    if (*(*next)[i] != *old[i]) {
      refuse("only the first element of " + where(path) + " changes");
    }
  }
  // The whole element is compared, so an extra member, or a count written as a number instead of
  // text, is refused.
  if (*next->front() != want) {
    refuse(where(path) + " counts on by one: its first element must become " + want.dump());
  }
}

// Adds up the stored tally and allows just two outcomes, one more win or one more loss. From
// {"won": "3", "lost": "1"} the first element may become {"won": "4", "lost": "1"} or {"won": "3",
// "lost": "2"}.
void checkTally(const Json& before, const Json& after, const Path& path) {
  auto old = elementsOf(before).value_or(std::vector<const Json*>{});
  long long won = 0;
  long long lost = 0;
  for (const Json* e : old) {
    if (!e->is_object()) {
      continue;
    }
    auto w = e->contains("won") ? wholeText((*e)["won"]) : std::nullopt;
    auto l = e->contains("lost") ? wholeText((*e)["lost"]) : std::nullopt;
    if (!w || !l) {
      refuse(where(path) + " holds a malformed tally and is not counted on");
    }
    won += *w;
    lost += *l;
  }
  auto next = denseElementsOf(after);
  bool wins = false;
  // The caller's new element only picks which of the two outcomes to expect; checkCounter then
  // compares it in full, so raising both numbers at once fails.
  if (next && !next->empty() && next->front()->is_object()) {
    const Json& first = *next->front();
    wins = first.contains("won") && wholeText(first["won"]) == won + 1;
  }
  Json want = wins ? Json{{"won", std::to_string(won + 1)}, {"lost", std::to_string(lost)}}
                   : Json{{"won", std::to_string(won)}, {"lost", std::to_string(lost + 1)}};
  checkCounter(old, after, want, path);
}

// The last object in the list sets the count, with no summing. An absent list must become "1", and
// a stored "4" must become "5".
void checkBidCount(const Json& before, const Json& after, const Path& path) {
  auto old = elementsOf(before).value_or(std::vector<const Json*>{});
  long long count = 1;
  for (const Json* e : old) {
    if (!e->is_object()) {
      continue;
    }
    auto c = e->contains("count") ? wholeText((*e)["count"]) : std::nullopt;
    if (!c) {
      refuse(where(path) + " holds a malformed count and is not counted on");
    }
    count = *c + 1;
  }
  checkCounter(old, after, Json{{"count", std::to_string(count)}}, path);
}

void checkCompetitionChange(const std::string& uid, std::span<const Set> sets,
                            const tree::NodePtr& root, const Catalogue& catalogue) {
  // Sets grouped by the list they write into, each list checked as one change.
  std::map<Path, std::pair<ListNode, std::vector<const Set*>>> lists;
  for (const auto& set : sets) {
    ListNode node = listNodeOf(set.first, catalogue);
    auto& entry = lists[node.path];
    // The map key was copied from node.path on the line above, so the move has to come after it.
    entry.first = std::move(node);
    entry.second.push_back(&set);
  }
  for (const auto& [path, list] : lists) {
    const auto& [node, writes] = list;
    Json before = tree::get(root, path);
    Json after = before;
    for (const Set* set : writes) {
      // Sets are applied in the order given, so a later one overrides an earlier one. The path is
      // made relative to the list: leaderboards/leaderboard_day_7/0/score becomes 0/score, and a
      // set on the list node itself becomes the empty path and replaces it all.
      tree::set(
          after,
          Path(set->first.begin() + static_cast<std::ptrdiff_t>(path.size()), set->first.end()),
          set->second);
    }
    // A write that changes nothing is accepted here; the counter checks would refuse it, as they
    // demand a step of one.
    if (after == before) {
      continue;
    }
    switch (node.kind) {
    case Kind::Entries:
      checkMerge(before, after, uid, node);
      break;
    case Kind::Tally:
      checkTally(before, after, path);
      break;
    case Kind::BidCount:
      checkBidCount(before, after, path);
      break;
    }
  }
}

} // namespace

// Keyed by each tournament's "id" member, not by its key in the node. Malformed records are
// skipped, so writes to their lists are refused as unknown, and of two records with the same id
// the first one met is kept.
Catalogue catalogueOf(const Json& tournaments) {
  Catalogue out;
  if (!tournaments.is_object()) {
    return out;
  }
  for (const auto& [key, t] : tournaments.items()) {
    if (!t.is_object() || !t.contains("id") || !t["id"].is_string() || !t.contains("type") ||
        !t["type"].is_string()) {
      continue;
    }
    Tournament entry{t["type"].get<std::string>(), 0};
    if (t.contains("max")) {
      entry.places = wholeNumber(t["max"]).value_or(0);
    }
    out.emplace(t["id"].get<std::string>(), std::move(entry));
  }
  return out;
}

bool mayRead(int instance, const Path& path, const std::optional<std::string>& uid) {
  if (instance == kMain) {
    // Reading the root would hand over the server-only nodes with it, so it is refused to
    // signed-in accounts as well.
    if (path.empty() || isServerOnly(path[0])) {
      return false;
    }
    if (path[0] == "info" || path[0] == "usernames") {
      return true;
    }
    // The uid segment is required, so these nodes can't be read as a whole, not even by an account
    // with data inside.
    if (path[0] == kPushInbox || path[0] == kLegacyWaiting) {
      return uid && path.size() >= 2 && path[1] == *uid;
    }
    return uid.has_value();
  }
  // The competition lists are public: guests see the leaderboards too.
  return true;
}

// mayRead alone decides; the branches after it only choose the status and message. The empty path
// is dealt with before path[0] is touched, and a guest asking for an account's data falls through
// to the 401.
void checkRead(int instance, const Path& path, const std::optional<std::string>& uid) {
  if (mayRead(instance, path, uid)) {
    return;
  }
  if (instance == kMain && path.empty()) {
    throw HttpError(403, "the root of main cannot be read; read a child node");
  }
  if (instance == kMain && isServerOnly(path[0])) {
    throw HttpError(403, "\"" + path[0] + "\" is kept on the server side");
  }
  if (instance == kMain && path[0] == kPushInbox && uid) {
    throw HttpError(403, "a device's push messages are read by the account it is registered to");
  }
  if (instance == kMain && path[0] == kLegacyWaiting && uid) {
    throw HttpError(403, "an account's older data is its own");
  }
  throw HttpError(401, "sign in to read this (send an ID token)");
}

void checkAccess(int instance, const std::string& uid, std::span<const Set> sets,
                 const Catalogue& catalogue) {
  if (instance == kCompetition) {
    for (const auto& set : sets) {
      // Called only for its refusals, the returned node being dropped. The values are judged later
      // in checkChange, which has the stored list to compare with.
      listNodeOf(set.first, catalogue);
    }
    return;
  }
  int names = 0;
  for (const auto& [path, value] : sets) {
    checkMainPath(uid, path, value);
    // Nulls register nothing and don't count. Two sets on the same name count as two.
    if (path[0] == "usernames" && !value.is_null()) {
      ++names;
    }
  }
  if (names > 1) {
    refuse("one write registers one name");
  }
}

void checkChange(int instance, const std::string& uid, std::span<const Set> sets,
                 const tree::NodePtr& root, const Catalogue& catalogue) {
  if (instance == kCompetition) {
    checkCompetitionChange(uid, sets, root, catalogue);
    return;
  }
  for (const auto& [path, value] : sets) {
    // `root` is the tree the sets are checked against, so a name found there is closed to every
    // set, a null or its owner's included. path[1] exists because checkMainPath lets through no
    // bare usernames path.
    if (path[0] == "usernames" && tree::find(root, {"usernames", path[1]}) != nullptr) {
      refuse("the name \"" + path[1] + "\" is taken");
    }
  }
  // Invites: who recorded them pays nobody on their own say.
  if (std::any_of(sets.begin(), sets.end(),
                  [](const Set& s) { return invites::rulesOn(s.first); })) {
    // Gets all the sets of the write, not just those on invite paths.
    invites::checkChange(uid, sets, root);
  }
}

// Returns the extra sets that record each newly registered name under its account, as
// nameOwners/<uid>/<name> = <name>, and writes nothing itself. The name is read from the path, so
// both spellings of a registration give the same record.
std::vector<Set> bookkeeping(int instance, const std::string& uid, std::span<const Set> sets) {
  std::vector<Set> out;
  if (instance != kMain) {
    return out;
  }
  for (const auto& [path, value] : sets) {
    if (path.size() >= 2 && path[0] == "usernames" && !value.is_null()) {
      out.push_back({{"nameOwners", uid, path[1]}, Json(path[1])});
    }
  }
  return out;
}

} // namespace zv::server::rules
