// The tournament rules on their own: catalogue children, the player's entries, time left, the
// winners' shares, the tally and bid-counter steps and the bid list's merge.

#include "backend/tournament_rules.h"

#include <gtest/gtest.h>

namespace zv::backend {
namespace {

using Json = nlohmann::json;

// 2026-12-10 20:00:00 UTC, and `days` whole days and `hours` hours on from it.
constexpr std::time_t kTenthAt20 = 1796932800;
// Negative hours step back from 20:00, so at(23, -8) is 2 January at 20:00 less eight hours, 12:00
// on the 2nd.
constexpr std::time_t at(int days, int hours) {
  return kTenthAt20 + days * 86400 + hours * 3600;
}

// Without `ends` the day and hour decide when the tournament is over. With it they should have no
// say, so some cases pass a day and hour that contradict it.
Tournament ending(int day, int hour, std::optional<long long> ends = std::nullopt,
                  const char* type = "target") {
  Tournament t;
  t.type = type;
  t.day = day;
  t.hour = hour;
  t.ends = ends;
  return t;
}

TEST(TournamentTimeLeft, DayAndHourInUtcAndTheEndInstant) {
  struct Case {
    const char* what;
    Tournament t;
    std::time_t now;
    const char* text;
  };
  // An end 9 hours off is told in hours, later ones in calendar days, not spans of 24 hours: 22:00
  // on the 11th is 26 hours off and gives 1, 05:00 on the 12th is 33 hours off and gives 2. A day
  // and hour last through their hour, so hour 20 seen at 20:00 is not over, while an `ends`
  // instant is over once reached. A bare day has no month, so the 2nd seen on the 30th has passed;
  // `ends` carries across the month.
  const Case cases[] = {
      {"day 11 hour 5", ending(11, 5), kTenthAt20, "9 Hrs Left"},
      {"day 11 hour 22", ending(11, 22), kTenthAt20, "1 Days Left"},
      {"day 10 hour 20", ending(10, 20), kTenthAt20, "0 Hrs Left"},
      {"day 10 hour 19", ending(10, 19), kTenthAt20, "Ended"},
      {"day 12 hour 5", ending(12, 5), kTenthAt20, "2 Days Left"},
      {"the 2nd seen on the 30th, by day and hour", ending(2, 12), at(20, 0), "Ended"},
      {"a top tournament ends by filling up", ending(1, 0, std::nullopt, "top"), kTenthAt20, ""},
      {"a top tournament before its end", ending(1, 0, at(0, 2), "top"), kTenthAt20, ""},
      {"a top tournament past its end, its prize paid", ending(1, 0, at(0, 0), "top"), kTenthAt20,
       "Ended"},
      {"ends on the 11th at 05:00", ending(1, 0, at(0, 9)), kTenthAt20, "9 Hrs Left"},
      {"ends on the 11th at 22:00", ending(1, 0, at(1, 2)), kTenthAt20, "1 Days Left"},
      {"ends this hour, later", ending(1, 0, at(0, 0) + 1800), kTenthAt20, "0 Hrs Left"},
      {"ends now", ending(31, 23, at(0, 0)), kTenthAt20, "Ended"},
      {"ends on the 2nd of next month, seen on the 30th", ending(2, 12, at(23, -8)), at(20, 0),
       "3 Days Left"},
      {"ends after midnight, next month", ending(1, 2, at(22, -18)), at(21, 0), "6 Hrs Left"},
  };
  for (const Case& c : cases) {
    const TimeLeft left = timeLeft(c.t, c.now);
    EXPECT_EQ(left.text, c.text) << c.what;
    // Wrapping the text in std::string compares characters; two char pointers would compare
    // addresses. The empty text of a running top tournament must come with a false flag.
    EXPECT_EQ(left.ended, std::string(c.text) == "Ended") << c.what;
  }
  // The third argument drops the word "Left" and keeps the same count.
  EXPECT_EQ(timeLeft(ending(11, 5), kTenthAt20, true).text, "9 Hrs");
  EXPECT_EQ(timeLeft(ending(12, 5), kTenthAt20, true).text, "2 Days");
}

// Builds a complete child: the keys all types share, then those its type adds. Numbers are held as
// strings, so reading one back also tests the parsing.
Json child(const std::string& type) {
  Json c = {{"name", "Cup"},   {"id", "c1"},  {"type", type},   {"info", "i"}, {"goal", "g"},
            {"valid", "true"}, {"fee", "50"}, {"prize", "2.5"}, {"day", "11"}, {"hour", "5"}};
  if (type == "bid") {
    c.update({{"winner1", ""}, {"winner2", ""}, {"winner3", ""}});
  } else if (type == "top") {
    c["max"] = "10";
  } else if (type == "target") {
    c.update({{"amount", "5"}, {"shots", "10"}, {"decoys", "3"}, {"speed", "250.5"}});
  } else if (type == "time") {
    c.update({{"shots", "20"}, {"decoys", "2"}, {"time", "60"}});
  }
  return c;
}

// Takes its own copy, so the erased key is gone from the result alone.
Json without(Json c, const char* key) {
  c.erase(key);
  return c;
}

TEST(TournamentCatalogue, ReadsEachTypesKeysAndRefusesAChildMissingOne) {
  std::string problem;
  auto target = catalogueEntry(child("target"), problem);
  // Stops the test here when nothing was read, since the lines below dereference the optional.
  ASSERT_TRUE(target) << problem;
  EXPECT_EQ(target->fee, 50);
  EXPECT_FLOAT_EQ(target->prize, 2.5f);
  EXPECT_EQ(target->amount, 5);
  EXPECT_EQ(target->shots, 10);
  EXPECT_EQ(target->spears, 3) << "\"decoys\" are the spears already stuck";
  EXPECT_FLOAT_EQ(target->speed, 250.5f);
  EXPECT_FALSE(target->ends);
  EXPECT_FALSE(target->winner1ID) << "only a bid tournament has winner slots";

  Json withEnd = child("time");
  // The end instant is a JSON number, unlike the quoted values from child(); it lies 30 hours
  // after kTenthAt20.
  withEnd["ends"] = 1797040800LL;
  auto time = catalogueEntry(withEnd, problem);
  ASSERT_TRUE(time);
  EXPECT_EQ(time->time, 60);
  EXPECT_EQ(time->ends, 1797040800);

  auto bid = catalogueEntry(child("bid"), problem);
  ASSERT_TRUE(bid);
  // An open slot is an optional that holds an empty string, which differs from the unset one a
  // target tournament has.
  EXPECT_EQ(bid->winner1ID, "");

  // A hidden child and a broken one both give no entry, so the problem text is what tells them
  // apart: empty for hidden, filled for broken.
  Json hidden = child("top");
  hidden["valid"] = "false";
  EXPECT_FALSE(catalogueEntry(hidden, problem));
  EXPECT_EQ(problem, "") << "a tournament that is not valid is skipped, not broken";

  // Each child lacks one key. The first three lose a key of their own type, the last two a key
  // that all types share.
  const Json broken[] = {without(child("bid"), "winner3"), without(child("top"), "max"),
                         without(child("target"), "speed"), without(child("time"), "fee"),
                         without(child("time"), "goal")};
  for (const Json& c : broken) {
    EXPECT_FALSE(catalogueEntry(c, problem)) << c.dump();
    EXPECT_NE(problem, "") << c.dump();
  }
  // Here the key is present but its text is no number, which must be refused like a missing key.
  Json notWhole = child("target");
  notWhole["fee"] = "fifty";
  EXPECT_FALSE(catalogueEntry(notWhole, problem));
  EXPECT_NE(problem, "");
}

// `ids` and `plays` run in parallel: the count at an index belongs to the id at that index, and
// the tournament under test is c1.
TEST(TournamentEntries, AttemptsWinsAndTopEntriesMakeATournamentUsed) {
  struct Case {
    const char* type;
    std::vector<std::string> ids;
    std::vector<int> plays;
    int wantPlays;
    bool used;
  };
  // A target tournament is used up at three plays, not at two. For a time tournament 10 marks a
  // win, for a top one having an entry is enough even with 0 plays, and for a bid one the number
  // is kept without using it up. With ids x, c1, c1 and plays 3, 1, 3 the result is 1, taken from
  // index 1.
  const Case cases[] = {
      {"target", {"c1"}, {2}, 2, false},
      {"target", {"c1"}, {3}, 3, true},
      {"time", {"c1"}, {10}, 10, true}, // "won"
      {"top", {"c1"}, {0}, 0, true},
      {"bid", {"c1"}, {120}, 120, false},
      {"target", {"x", "c1", "c1"}, {3, 1, 3}, 1, false}, // the first entry of its id counts
      {"target", {"x"}, {3}, 0, false},
  };
  for (const Case& c : cases) {
    Tournament t;
    t.id = "c1";
    t.type = c.type;
    applyEntries(t, c.ids, c.plays);
    EXPECT_EQ(t.plays, c.wantPlays) << c.type;
    EXPECT_EQ(t.used, c.used) << c.type;
  }
}

TEST(TournamentWinners, CountsFilledSlotsAndSharesThePrize) {
  struct Case {
    std::optional<std::string> w1, w2, w3;
    int count;
    std::vector<float> shares;
  };
  // The count is the position of the last filled slot, so an empty first slot before "b" still
  // gives 2. A single space counts as unfilled, like an empty or unset slot. A prize of 10 splits
  // into 5, 2.5 and 2.5 for three, halves for two, and no shares at all for none.
  const Case cases[] = {
      {"a", "b", "c", 3, {5, 2.5f, 2.5f}},
      {"a", "b", "", 2, {5, 5}},
      {"a", " ", std::nullopt, 1, {10}},
      {"", "b", "", 2, {5, 5}},
      {" ", "", "", 0, {}},
      {std::nullopt, std::nullopt, std::nullopt, 0, {}},
  };
  for (const Case& c : cases) {
    Tournament t;
    t.winner1ID = c.w1;
    t.winner2ID = c.w2;
    t.winner3ID = c.w3;
    EXPECT_EQ(winnerCount(t), c.count);
    EXPECT_EQ(prizeShares(10, winnerCount(t)), c.shares);
  }
}

TEST(TournamentTally, CountsAfreshAndTakesABrokenElementAsNothing) {
  struct Case {
    const char* what;
    Json current;
    const char* status;
    Json expected;
  };
  // A count that is not whole is taken as 0 while its neighbour is kept. In the last case the
  // readable elements sum to 2 + 3 won and 1 + 1 lost; the new loss makes 5 and 3, written to the
  // first element, and the others stay as they were.
  const Case cases[] = {
      {"absent", Json(), "won", Json::parse(R"([{"won":"1","lost":"0"}])")},
      {"a loss", Json::parse(R"([{"won":"4","lost":"11"}])"), "lost",
       Json::parse(R"([{"won":"4","lost":"12"}])")},
      {"not an array", Json{{"won", "9"}}, "lost", Json::parse(R"([{"won":"0","lost":"1"}])")},
      {"counts that are not whole numbers", Json::parse(R"([{"won":"x","lost":"2.5"}])"), "won",
       Json::parse(R"([{"won":"1","lost":"0"}])")},
      {"one broken count, the other kept", Json::parse(R"([{"won":"3","lost":null}])"), "won",
       Json::parse(R"([{"won":"4","lost":"0"}])")},
      {"a broken element between counted ones",
       Json::parse(
           R"([{"won":"2","lost":"1"},{"won":"abc","lost":true},"x",{"won":3,"lost":"1"}])"),
       "lost",
       Json::parse(
           R"([{"won":"5","lost":"3"},{"won":"abc","lost":true},"x",{"won":3,"lost":"1"}])")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tallyStep(c.current, c.status), c.expected) << c.what;
  }
}

TEST(TournamentBidCounter, StartsAtOneAndCountsOn) {
  // A counter that is absent and one that is an empty array both start at "1". The count is stored
  // as a string, so the second step has to read its own output back.
  const Json first = bidCountStep(Json());
  EXPECT_EQ(first, Json::parse(R"([{"count":"1"}])"));
  EXPECT_EQ(bidCountStep(first), Json::parse(R"([{"count":"2"}])"));
  EXPECT_EQ(bidCountStep(Json::array()), first);
}

// The local player, whose id matches no entry made by bids(), so merging there adds an entry
// rather than raising one.
const OwnEntry kMe{"pat", "uid-me", ""};

Json bidder(const std::string& id, long long bid) {
  return Json{{"userName", id}, {"id", id}, {"photo", ""}, {"bid", bid}};
}

// The lowest bid comes first and the rest rise by 10: bids(10, 100) runs from 100 to 190. There is
// always at least the "low" entry, even for n = 0.
Json bids(int n, long long lowest) {
  Json list = Json::array({bidder("low", lowest)});
  for (int i = 1; i < n; ++i) {
    list.push_back(bidder("p" + std::to_string(i), lowest + 10 * i));
  }
  return list;
}

TEST(TournamentBidList, OneEntryPerPlayerCappedAtTenWithTheLocalMinimum) {
  // The player's id is already listed with 50, so the bid is raised in place and the list keeps
  // its single entry.
  const MergeResult raised =
      mergeTopList(Json::array({bidder("uid-me", 50)}), kMe, 120, kBidListCap, kBidCeiling, "bid");
  ASSERT_EQ(raised.list.size(), 1u);
  EXPECT_EQ(raised.list[0]["bid"], 120);
  EXPECT_EQ(raised.outcome, MergeOutcome::Updated);

  // The list is full and 90 is under its lowest bid of 100, so the merge must hand the list back
  // unchanged.
  const MergeResult below = mergeTopList(bids(10, 100), kMe, 90, kBidListCap, kBidCeiling, "bid");
  EXPECT_EQ(below.outcome, MergeOutcome::NotUpToMinimum);
  EXPECT_EQ(below.list, bids(10, 100));

  // 150 beats the lowest bid of 100, which drops out to keep ten entries. The newcomer goes to the
  // end although bids up to 190 stand before it: the list is not sorted by bid.
  const MergeResult above = mergeTopList(bids(10, 100), kMe, 150, kBidListCap, kBidCeiling, "bid");
  EXPECT_EQ(above.outcome, MergeOutcome::Added);
  ASSERT_EQ(above.list.size(), 10u);
  for (const Json& e : above.list) {
    EXPECT_NE(e["id"], "low") << "the lowest bid makes room";
  }
  EXPECT_EQ(above.list.back(),
            (Json{{"userName", "pat"}, {"id", "uid-me"}, {"photo", ""}, {"bid", 150}}));

  struct Case {
    int entries;
    int minimum;
  };
  // With up to four earlier entries, five after the merge, the minimum is the 500 passed in; from
  // five earlier entries on it is the lowest bid, 100. bids() cannot make an empty list, so 0
  // entries is given as null.
  for (const Case& c : {Case{0, 500}, Case{3, 500}, Case{4, 500}, Case{5, 100}, Case{6, 100}}) {
    const Json list = c.entries ? bids(c.entries, 100) : Json();
    const MergeResult merged = mergeTopList(list, kMe, 500, kBidListCap, kBidCeiling, "bid");
    EXPECT_EQ(bidListMinimum(merged, 500), c.minimum) << c.entries << " entries";
  }
}

} // namespace
} // namespace zv::backend
