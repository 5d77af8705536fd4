// The top-list merge on its own: what one run makes of a list, its outcome and the minimum it
// leaves for the next game.

#include "backend/top_list.h"

#include <gtest/gtest.h>

namespace zv::backend {
namespace {

using Json = nlohmann::json;

// The one player all cases merge for. No entry made by other() has this id, and mine() copies all
// three fields, so an entry written by the merge can be compared as a whole.
const OwnEntry kMe{"pat", "uid-me", "http://pics/pat.png"};

Json other(const std::string& id, long long score) {
  return Json{{"userName", "name-" + id}, {"id", id}, {"photo", ""}, {"score", score}};
}

Json mine(long long score) {
  return Json{{"userName", kMe.userName}, {"id", kMe.id}, {"photo", kMe.photo}, {"score", score}};
}

// `n` entries of other players scoring 100 and up, the first one `lowest`.
Json fullList(int n, long long lowest) {
  Json list = Json::array({other("low", lowest)});
  // Starts at 1 because the lowest entry already fills place 0. fullList(100, 40) therefore scores
  // 40, then 101 up to 199, and its lowest is unique and comes first.
  for (int i = 1; i < n; ++i) {
    list.push_back(other("p" + std::to_string(i), 100 + i));
  }
  return list;
}

// Takes the list by value, as with() does, so the shared lists below stay as they are while rows
// derive their own versions from them.
Json without(Json list, std::size_t at) {
  list.erase(at);
  return list;
}

// Appends at the end, which is where a merge is expected to put a new or changed own entry.
Json with(Json list, const Json& entry) {
  list.push_back(entry);
  return list;
}

TEST(TopListMerge, CasesOfOneRun) {
  struct Case {
    const char* what;
    Json list;
    // A double because cash-out totals have fractions. 12.9 beats a stored 12 and counts as an
    // update, yet the entry is written as 12 again.
    double value;
    std::size_t cap;
    long long ceiling;
    Json expected;
    MergeOutcome outcome;
    // No value means the stored minimum is left alone, which is not the same as a minimum of 0.
    std::optional<long long> minimum;
  };
  // Exactly as long as the cap of 100 in the rows using it. Dropping place 99 makes room for an
  // own entry without touching the lowest.
  const Json full = fullList(100, 40);
  const Json ownSixty = Json::array({other("a", 30), mine(60), other("b", 80)});
  // Replacing the own entry takes it from the front and appends it. With a cap of 3 the list is
  // full, and "b" with 10 is both the lowest and now the first, so pushing somebody out as well
  // would show at once.
  const Json ownFirst = Json::array({mine(50), other("b", 10), other("c", 20)});
  // In these rows the minimum is the larger of the list's lowest score before the merge and the
  // whole part of the value: 60 and 90 with a value of 50 give 60, while 30, 60 and 80 with 50
  // give 50. An absent list has no lowest, so the value itself stands, 7 for 7. An empty array
  // gives no minimum.
  const Case cases[] = {
      {"a full list loses its lowest to a better newcomer", full, 41, 100, 5000,
       with(without(full, 0), mine(41)), MergeOutcome::Added, 41},
      {"a lower score keeps the own entry as it is", ownSixty, 50, 100, 5000, ownSixty,
       MergeOutcome::Kept, 50},
      {"the minimum is the list's lowest when that is above the score",
       Json::array({mine(60), other("b", 90)}), 50, 100, 5000,
       Json::array({mine(60), other("b", 90)}), MergeOutcome::Kept, 60},
      {"a higher score replaces the own entry, even in a full list",
       with(without(full, 99), mine(60)), 70, 100, 5000, with(without(full, 99), mine(70)),
       MergeOutcome::Updated, 70},
      {"no entry after the own one is pushed out", ownFirst, 60, 3, 5000,
       Json::array({other("b", 10), other("c", 20), mine(60)}), MergeOutcome::Updated, 60},
      {"a list with room gains the entry whatever its lowest value",
       Json::array({other("a", 10), other("b", 20)}), 5, 100, 5000,
       Json::array({other("a", 10), other("b", 20), mine(5)}), MergeOutcome::Added, 10},
      {"of two equal lowest entries the earlier one goes",
       Json::array({other("a", 10), other("b", 10), other("c", 20)}), 15, 3, 5000,
       Json::array({other("b", 10), other("c", 20), mine(15)}), MergeOutcome::Added, 15},
      {"entries at the ceiling are never pushed out",
       Json::array({other("a", 5000), other("b", 7000)}), 6000, 2, 5000,
       Json::array({other("a", 5000), other("b", 7000)}), MergeOutcome::NotUpToMinimum, 6000},
      {"a score equal to a full list's lowest does not enter", full, 40, 100, 5000, full,
       MergeOutcome::NotUpToMinimum, 40},
      {"a cash-out total enters with its whole part", Json::array({other("a", 3)}), 12.9, 100,
       1000000, Json::array({other("a", 3), mine(12)}), MergeOutcome::Added, 12},
      {"a cash-out total compares unrounded: 12 is beaten by 12.9",
       Json::array({mine(12), other("a", 3)}), 12.9, 100, 1000000,
       Json::array({other("a", 3), mine(12)}), MergeOutcome::Updated, 12},
      {"a node holding a text becomes the player's entry alone", Json("broken"), 41, 100, 5000,
       Json::array({mine(41)}), MergeOutcome::Added, 41},
      {"an absent list becomes the player's entry alone", Json(), 7, 100, 5000,
       Json::array({mine(7)}), MergeOutcome::Added, 7},
      {"an object that is no list counts as absent", Json{{"a", other("a", 3)}}, 7, 100, 5000,
       Json::array({mine(7)}), MergeOutcome::Added, 7},
      {"an empty list gains the entry and leaves the minimum alone", Json::array(), 7, 100, 5000,
       Json::array({mine(7)}), MergeOutcome::Added, std::nullopt},
      {"a list with a hole is the list it is, in key order",
       Json{{"3", other("c", 30)}, {"0", other("a", 10)}, {"2", other("b", 20)}}, 15, 3, 5000,
       Json::array({other("b", 20), other("c", 30), mine(15)}), MergeOutcome::Added, 15},
      {"a list with a hole and room loses nothing",
       Json{{"0", other("a", 10)}, {"5", other("b", 20)}}, 15, 100, 5000,
       Json::array({other("a", 10), other("b", 20), mine(15)}), MergeOutcome::Added, 15},
      {"elements that are no entries are skipped and kept",
       Json::array({"junk", other("a", 10), 7, Json{{"id", "x"}}}), 15, 4, 5000,
       Json::array({"junk", 7, Json{{"id", "x"}}, mine(15)}), MergeOutcome::Added, 15},
      {"a list already above its cap pushes nobody out",
       Json::array({other("a", 10), other("b", 20), other("c", 30)}), 50, 2, 5000,
       Json::array({other("a", 10), other("b", 20), other("c", 30)}), MergeOutcome::NotUpToMinimum,
       50},
      {"a list with no places takes no entry", Json::array(), 7, 0, 5000, Json::array(),
       MergeOutcome::NotUpToMinimum, std::nullopt},
  };
  for (const auto& c : cases) {
    // All rows share the same three expectations, so a failure needs the row's text to say which
    // one it was.
    SCOPED_TRACE(c.what);
    const MergeResult r = mergeTopList(c.list, kMe, c.value, c.cap, c.ceiling);
    // Arrays compare element by element in order, so the place of each entry is checked along with
    // its content, also in rows where the list must come back unchanged.
    EXPECT_EQ(r.list, c.expected);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.minimum, c.minimum);
  }
}

} // namespace
} // namespace zv::backend
