/*
 * Checks the text tables without an engine or scene: a test puts a key in FruitUI::currency, calls
 * Strings::setLanguage() and reads the static texts and tips it filled. The invite text also
 * depends on NetworkScript::inviteReward, so that has to be set before the call. Number formatting
 * is tested on its own at the end.
 */
#include "backend/network_script.h"
#include "platform/engine/decimal.h"
#include "ui/fruit_ui.h"
#include "ui/language_table.h"
#include "ui/strings.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

class StringsTest : public ::testing::Test {
protected:
  // These classes keep their state in statics, which outlive a test. Resetting before and after
  // keeps one test's language or reward out of the next.
  void SetUp() override {
    Strings::resetClassState();
    FruitUI::resetClassState();
    NetworkScript::resetClassState();
  }
  void TearDown() override { SetUp(); }
};

TEST_F(StringsTest, InviteTextDoublesTheRewardOrOffersSixHundred) {
  struct Case {
    float reward;
    const char* want;
  };
  // A reward of 0 gives the fixed offer of 600. Otherwise the reward is doubled: 75 gives 150 and
  // 75.25 gives 150.5, with no trailing zeros.
  const Case cases[] = {
      {0, "Get 600 cash tokens for every 2 friends you invite !!!"},
      {75, "Get 150 cash tokens for every 2 friends you invite !!!"},
      {75.25f, "Get 150.5 cash tokens for every 2 friends you invite !!!"},
  };
  FruitUI::currency = "english";
  for (const Case& c : cases) {
    NetworkScript::inviteReward = c.reward;
    Strings::setLanguage();
    EXPECT_EQ(Strings::invite1, c.want) << c.reward;
  }
}

TEST_F(StringsTest, EveryLanguageFillsEveryKeyAndTip) {
  for (auto key : ui::languageKeys()) {
    // Clears the texts of the previous key, so a text this language fails to fill cannot pass on a
    // leftover.
    Strings::resetClassState();
    FruitUI::currency = std::string(key);
    Strings::setLanguage();
    const auto all = Strings::snapshot();
    ASSERT_EQ(all.size(), 33u);
    for (auto& [name, text] : all.items()) {
      EXPECT_NE(text.get<std::string>(), "") << key << " " << name;
    }
    const ui::LanguageTexts* l = ui::languageTexts(key);
    ASSERT_NE(l, nullptr);
    // The reward is still at its reset value here, so the number between prefix and suffix is the
    // fixed 600.
    EXPECT_EQ(Strings::invite1, std::string(l->invitePrefix) + "600" + l->inviteSuffix) << key;
    EXPECT_EQ(Strings::leaderboard, "Leaderboard") << key;
    for (std::size_t i = 0; i < FruitUI::tips.size(); ++i) {
      EXPECT_EQ(FruitUI::tips[i], l->tips[i]) << key << " tip " << i;
    }
  }
}

TEST_F(StringsTest, SwitchingLanguageReplacesTheTextsOfTheLast) {
  FruitUI::currency = "german";
  Strings::setLanguage();
  EXPECT_EQ(Strings::play, "Abspielen");
  EXPECT_EQ(Strings::exit, "Ausgang");
  FruitUI::currency = "french";
  Strings::setLanguage();
  EXPECT_EQ(Strings::play, "Jouer");
  EXPECT_EQ(Strings::exit, "sortir");
  EXPECT_EQ(Strings::earn, "GAGNE PLUS!");
}

TEST_F(StringsTest, AnUnknownKeyLeavesEveryTextAsItWas) {
  FruitUI::currency = "spanish";
  Strings::setLanguage();
  const auto before = Strings::snapshot();
  const auto tipsBefore = FruitUI::tips;
  // Keys match exactly, including case: "English" is as unknown as "klingon", and the Spanish
  // texts stay.
  for (const char* key : {"", "usd", "English", "klingon"}) {
    FruitUI::currency = key;
    Strings::setLanguage();
    EXPECT_EQ(Strings::snapshot(), before) << key;
    EXPECT_EQ(FruitUI::tips, tipsBefore) << key;
  }
}

TEST(PlainDecimalTest, ReadsAsAPlayerWrites) {
  EXPECT_EQ(decimalText(600), "600");
  EXPECT_EQ(decimalText(150.5), "150.5");
  EXPECT_EQ(decimalText(0), "0");
  // The float nearest to 0.1 is about 0.1000000015, so the text has to be rounded to read "0.1".
  EXPECT_EQ(decimalText(0.1f), "0.1");
  EXPECT_EQ(decimalText(2500000), "2500000");
  EXPECT_EQ(decimalText(-3.25), "-3.25");
}

} // namespace
} // namespace zv
