#include "app/game.h"
#include "platform/engine/log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zv::app {
namespace {

class AdSettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("zv-ad-settings-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    setLogSink([this](LogLevel level, const std::string& line) {
      if (level == LogLevel::Error) {
        errors.push_back(line);
      }
    });
  }
  void TearDown() override {
    setLogSink({});
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path write(const std::string& text) {
    const auto f = dir / "ads.json";
    std::ofstream(f) << text;
    return f;
  }
  std::filesystem::path dir;
  std::vector<std::string> errors;
};

TEST_F(AdSettingsTest, TheShippedFileHasKeysOfTheRightForm) {
  const AdSettings s = loadAdSettings(adSettingsFile());
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_TRUE(isValidAdSdkKey(s.adSdkKey));
  EXPECT_TRUE(isValidAdUnitId(s.rewardedAdUnitId));
  EXPECT_GE(s.failureRate, 0);
  EXPECT_LE(s.failureRate, 1);
}

TEST_F(AdSettingsTest, KeysOfTheWrongFormTurnAdsOffWithAnErrorNamingThem) {
  const AdSettings s = loadAdSettings(write(
      R"({"adSdkKey": "short", "rewardedAdUnitId": "0123456789ABCDEF", "adVideoSeconds": 2})"));
  EXPECT_EQ(s.adSdkKey, "");
  EXPECT_EQ(s.rewardedAdUnitId, "");
  EXPECT_DOUBLE_EQ(s.videoSeconds, 2);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("adSdkKey"), std::string::npos);
  EXPECT_NE(errors[1].find("rewardedAdUnitId"), std::string::npos);
}

TEST_F(AdSettingsTest, AMissingOrDamagedFileIsAnErrorNotACrash) {
  loadAdSettings(dir / "none.json");
  loadAdSettings(write("{not json"));
  EXPECT_EQ(errors.size(), 2u);
}

} // namespace
} // namespace zv::app
