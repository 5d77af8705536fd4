// Referral codes: the game's rule for making them, and the cleaning that keeps them safe as keys;
// the reward tiers and the "uploadInvites" text.
#include "backend/invites.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zv::backend {
namespace {

TEST(ReferralCode, FollowsTheRuleAndHoldsNothingAKeyMayNot) {
  struct Case {
    const char* name;
    const char* uid;
    const char* code;
  };
  const Case cases[] = {
      {"maryjane", "abcdefghij", "maryjcdefg"},
      {"Jo", "abcdefghij", "jocdefg"},
      {"  Alexander", "abcdefghij", "alecdefg"},
      {"a.b$c", "abcdefghij", "abccdefg"},
      {"[x]#/y.z", "abcdefghij", "xyzcdefg"},
      {"Jos\xc3\xa9 Luis", "abcdefghij", "jos lcdefg"},
      {"", "abcdefghij", "cdefg"},
      {"MaryJane", "ab", "maryj"}, // a short uid adds what it has
  };
  for (const auto& c : cases) {
    const std::string code = referralCode(c.name, c.uid);
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_EQ(code.find_first_of(".$#[]/"), std::string::npos) << c.name;
    EXPECT_TRUE(std::all_of(code.begin(), code.end(), [](unsigned char ch) {
      return ch >= 0x20 && ch < 0x7f;
    })) << c.name;
  }
}

TEST(ReferralCode, TypedCodesAreCleanedLikeMadeOnes) {
  EXPECT_EQ(cleanCode(" MaryJCDEFG "), "maryjcdefg");
  EXPECT_EQ(cleanCode("mary.j/cdefg"), "maryjcdefg") << "never a path";
  EXPECT_EQ(cleanCode(" \t "), "");
  EXPECT_EQ(cleanCode(referralCode("a.b$c", "abcdefghij")), referralCode("a.b$c", "abcdefghij"));
}

TEST(InviteReward, TiersFollowTheAverageBalance) {
  const std::pair<float, float> cases[] = {{800, 150},    {1000.5f, 200}, {1000, 150}, {700, 100},
                                           {450.5f, 100}, {450, 50},      {350, 20},   {0, 20}};
  for (const auto& [average, reward] : cases) {
    EXPECT_EQ(inviteRewardFor(average), reward) << average;
  }
}

TEST(InviteReward, PayloadNamesEveryRowInOrder) {
  std::vector<User> rows{User("a", "Ann", "no", "", 0), User("b", "Bob", "yes", "", 0)};
  EXPECT_EQ(invitesPayload(rows), R"({"a":{"id":"a"},"b":{"id":"b"}})");
  EXPECT_EQ(invitesPayload({}), "{}");
  // An id is JSON text, quoted as such.
  rows = {User("q\"x", "Q", "no", "", 0)};
  EXPECT_EQ(nlohmann::json::parse(invitesPayload(rows)),
            (nlohmann::json{{"q\"x", {{"id", "q\"x"}}}}));
}

} // namespace
} // namespace zv::backend
