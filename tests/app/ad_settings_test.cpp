#include "app/game.h"
#include "platform/engine/log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace zv::app {
namespace {

class AdSettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("zv-ad-settings-" + std::to_string(::getpid()) + "-" +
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
  std::filesystem::path write(const std::string& name, const std::string& text) {
    const auto f = dir / name;
    std::ofstream(f) << text;
    return f;
  }
  std::filesystem::path dir;
  std::vector<std::string> errors;
};

TEST_F(AdSettingsTest, TheShippedFilesGiveKeysOfTheRightForm) {
  const AdSettings s = loadAdSettings(servicesFile(), adSettingsFile());
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_TRUE(isValidAdSdkKey(s.adSdkKey));
  EXPECT_TRUE(isValidAdUnitId(s.rewardedAdUnitId));
  EXPECT_GE(s.failureRate, 0);
  EXPECT_LE(s.failureRate, 1);
  EXPECT_GT(s.videoSeconds, 0);
}

TEST_F(AdSettingsTest, KeysOfTheWrongFormTurnAdsOffWithAnErrorNamingThem) {
  // The rate of 7 is cut to 1 without an error line, so the two errors belong to the key and the
  // unit, in that order.
  const AdSettings s = loadAdSettings(
      write("services.json", R"({"adSdkKey": "short", "rewardedAdUnitId": "0123456789ABCDEF"})"),
      write("ads.json", R"({"adVideoSeconds": 2, "adFailureRate": 7})"));
  EXPECT_EQ(s.adSdkKey, "");
  EXPECT_EQ(s.rewardedAdUnitId, "");
  EXPECT_DOUBLE_EQ(s.videoSeconds, 2);
  EXPECT_DOUBLE_EQ(s.failureRate, 1) << "a share is at most all loads";
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("adSdkKey"), std::string::npos);
  EXPECT_NE(errors[1].find("rewardedAdUnitId"), std::string::npos);
}

TEST_F(AdSettingsTest, MissingOrDamagedFilesAreErrorsNotCrashes) {
  // "none.json" is not written anywhere, and the other text doesn't parse. The video length then
  // falls back to 5 seconds.
  const AdSettings s = loadAdSettings(dir / "none.json", write("ads.json", "{not json"));
  EXPECT_EQ(s.adSdkKey, "");
  EXPECT_DOUBLE_EQ(s.videoSeconds, 5);
  // Both files, then the key and the unit they could not give.
  EXPECT_EQ(errors.size(), 4u);
}

} // namespace
} // namespace zv::app
