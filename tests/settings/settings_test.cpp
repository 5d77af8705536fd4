/*
 * Checks zv::Settings through the disk: one store writes, then a second store opened on the same
 * path must read the same values back. The fixture gives the tests a folder of their own and
 * collects log lines, so a test can count warnings, raised when a damaged file is set aside, and
 * errors, raised when a flush fails. A parameterised test feeds damaged contents to the loader.
 * The last test forks a child that keeps rewriting the file until it is killed, and the parent
 * then looks for one whole version.
 */
#include "platform/engine/log.h"
#include "platform/settings/settings.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct LogLine {
  zv::LogLevel level;
  std::string text;
};

// A fresh folder per test and a log sink that keeps every line.
class SettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id separates test runs that overlap, and the test name separates tests within
    // one run. A parameterised test has a slash in its name, so its folder is nested and needs
    // create_directories to make the parents.
    dir = fs::temp_directory_path() /
          ("zv_settings_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A leftover settings.json from an earlier process with the same id would be loaded as saved
    // values, so the folder is emptied first.
    fs::remove_all(dir);
    fs::create_directories(dir);
    file = dir / "settings.json";
    previous = zv::setLogSink([this](zv::LogLevel level, const std::string& text) {
      logs.push_back({level, text});
    });
  }
  void TearDown() override {
    // The sink installed by SetUp captures this, so it has to be replaced before the fixture and
    // its logs vector are destroyed.
    zv::setLogSink(previous);
    fs::remove_all(dir);
  }

  int count(zv::LogLevel level) const {
    int n = 0;
    for (const auto& l : logs)
      n += l.level == level;
    return n;
  }

  // Matches by prefix: rfind with position 0 can only succeed at the start of the name, so
  // "settings.json.damaged-1" counts and "settings.json.tmp" does not. The order of the result is
  // unspecified, as directory iteration gives none.
  std::vector<fs::path> damagedFiles() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().rfind("settings.json.damaged-", 0) == 0)
        out.push_back(e.path());
    return out;
  }

  // The temporary stream closes at the end of the statement, so a store opened on the next line
  // sees the full content. Binary mode keeps the bytes unchanged.
  static void writeFile(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }
  static std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  fs::path dir;
  fs::path file;
  std::vector<LogLine> logs;
  zv::LogSink previous;
};

TEST_F(SettingsTest, ValuesSurviveASecondStoreOnTheSameFile) {
  {
    zv::Settings s(file);
    s.setInt("highscore", 1234);
    s.setInt("low", INT_MIN);
    s.setInt("high", INT_MAX);
    s.setString("Player", "Granted");
    // Covers what JSON has to escape (quotes, backslash, newline) together with multi-byte UTF-8.
    s.setString("name", "\"quoted\" \\ line\nbreak ünï 💸");
    s.setString("blank", "");
    ASSERT_TRUE(s.flush());
    EXPECT_FALSE(s.dirty());
  }
  zv::Settings again(file);
  EXPECT_EQ(again.getInt("highscore"), 1234);
  EXPECT_EQ(again.getInt("low"), INT_MIN);
  EXPECT_EQ(again.getInt("high"), INT_MAX);
  EXPECT_EQ(again.getString("Player"), "Granted");
  EXPECT_EQ(again.getString("name"), "\"quoted\" \\ line\nbreak ünï 💸");
  // getString would return an empty text for a missing key as well, so only hasKey can show that
  // the blank value was stored.
  EXPECT_TRUE(again.hasKey("blank"));
  EXPECT_FALSE(again.dirty());
  EXPECT_TRUE(logs.empty());
}

TEST_F(SettingsTest, MissingKeysReadZeroOrEmptyOrTheFallback) {
  zv::Settings s(file);
  EXPECT_EQ(s.getInt("highstage"), 0);
  EXPECT_EQ(s.getString("muzic"), "");
  EXPECT_EQ(s.getInt("highstage", 7), 7);
  EXPECT_EQ(s.getString("muzic", "on"), "on");
  // Reading with a fallback must not insert the key, or the store would become dirty and the flush
  // below would create a file.
  EXPECT_FALSE(s.hasKey("highstage"));
  EXPECT_FALSE(s.dirty());
  EXPECT_TRUE(s.flush());
  EXPECT_FALSE(fs::exists(file)) << "nothing changed, nothing to write";
}

TEST_F(SettingsTest, NumbersAndTextsAreKeptApartAcrossAReload) {
  {
    zv::Settings s(file);
    s.setInt("a", 5);
    s.setString("a", "6"); // replaces the number
    s.setString("b", "7");
    s.setInt("b", 8);       // replaces the text
    s.setString("c", "12"); // a text of digits stays a text
    // A value of the other type reads as missing: "a" now holds the text "6", so the fallback -1
    // comes back and the text is not converted.
    EXPECT_EQ(s.getInt("a", -1), -1);
    EXPECT_EQ(s.getString("b", "none"), "none");
    ASSERT_TRUE(s.flush());
  }
  zv::Settings again(file);
  EXPECT_EQ(again.getString("a"), "6");
  EXPECT_EQ(again.getInt("a"), 0);
  EXPECT_EQ(again.getInt("b"), 8);
  EXPECT_EQ(again.getString("b"), "");
  EXPECT_EQ(again.getInt("c"), 0);
  EXPECT_EQ(again.getString("c"), "12");
}

TEST_F(SettingsTest, DeletesAreSavedAndOnlyRealChangesMakeTheStoreDirty) {
  {
    zv::Settings s(file);
    s.setInt("keep", 1);
    s.setInt("drop", 2);
    ASSERT_TRUE(s.flush());
    // Setting the value already held and deleting a key that does not exist both leave the saved
    // content the same, so neither may cause another write.
    s.setInt("keep", 1);
    s.deleteKey("absent");
    EXPECT_FALSE(s.dirty());
    s.deleteKey("drop");
    EXPECT_TRUE(s.dirty());
    ASSERT_TRUE(s.flush());
  }
  {
    zv::Settings s(file);
    EXPECT_TRUE(s.hasKey("keep"));
    EXPECT_FALSE(s.hasKey("drop"));
    s.deleteAll();
    EXPECT_FALSE(s.hasKey("keep"));
    ASSERT_TRUE(s.flush());
  }
  zv::Settings empty(file);
  EXPECT_FALSE(empty.hasKey("keep"));
}

TEST_F(SettingsTest, TextThatIsNotUtf8IsSavedWithReplacementCharacters) {
  {
    zv::Settings s(file);
    s.setString("name", std::string("ab\xff", 3));
    ASSERT_TRUE(s.flush());
  }
  zv::Settings again(file);
  // The single invalid byte becomes U+FFFD, which is EF BF BD in UTF-8. The absence of a warning
  // shows that the saved file was accepted on reload.
  EXPECT_EQ(again.getString("name"), "ab\xEF\xBF\xBD");
  EXPECT_EQ(count(zv::LogLevel::Warning), 0);
}

struct DamagedCase {
  const char* name;
  std::string content;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name on failure
// instead of the raw content.
void PrintTo(const DamagedCase& c, std::ostream* os) {
  *os << c.name;
}

class DamagedFileTest : public SettingsTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedFileTest, IsSetAsideWithAWarningAndTheStoreStartsEmpty) {
  const std::string content = GetParam().content;
  writeFile(file, content);

  zv::Settings s(file);
  EXPECT_FALSE(s.hasKey("highscore"));
  EXPECT_EQ(s.getInt("highscore"), 0);
  EXPECT_EQ(s.getString("Player"), "");
  // Asserted, not just expected, because the next line indexes logs[0].
  ASSERT_EQ(count(zv::LogLevel::Warning), 1);
  EXPECT_NE(logs[0].text.find(file.string()), std::string::npos) << logs[0].text;

  EXPECT_FALSE(fs::exists(file));
  auto aside = damagedFiles();
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(readFile(aside[0]), content) << "the damaged file is kept as it was";

  s.setInt("highscore", 3);
  ASSERT_TRUE(s.flush());
  zv::Settings again(file);
  EXPECT_EQ(again.getInt("highscore"), 3);
  // The count is still the one from the first load, so the rewritten file was read without a
  // second warning.
  EXPECT_EQ(count(zv::LogLevel::Warning), 1);
}

const std::string kGood = R"({"highscore": 120, "Player": "Granted", "muzic": "off"})";

// Some cases are not JSON at all, others parse but hold something other than a flat object of
// texts and 32-bit integers. 2147483648 is one above INT_MAX and -2147483649 one below INT_MIN.
// Truncated keeps 27 of 55 characters, so a complete highscore of 120 precedes the cut and must
// still not be used. Garbage passes its length because it contains zero bytes, which would
// otherwise end the string. The lambda supplies the test name suffixes, which must be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedFileTest,
    ::testing::Values(DamagedCase{"Truncated", kGood.substr(0, kGood.size() / 2)},
                      DamagedCase{"Empty", ""},
                      DamagedCase{"Garbage", std::string("\x89PNG\r\n\x1a\n\0\0\xff", 11)},
                      DamagedCase{"BadUtf8InText", std::string("{\"a\": \"\xff\"}")},
                      DamagedCase{"TopLevelArray", "[1, 2, 3]"},
                      DamagedCase{"TopLevelNumber", "42"},
                      DamagedCase{"NestedObject", R"({"highscore": {"v": 1}})"},
                      DamagedCase{"FractionalNumber", R"({"highscore": 1.5})"},
                      DamagedCase{"Boolean", R"({"highscore": true})"},
                      DamagedCase{"Null", R"({"highscore": null})"},
                      DamagedCase{"BeyondInt32", R"({"highscore": 2147483648})"},
                      DamagedCase{"BelowInt32", R"({"highscore": -2147483649})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, AFolderInPlaceOfTheFileIsSetAside) {
  fs::create_directories(file / "inner");
  zv::Settings s(file);
  EXPECT_EQ(count(zv::LogLevel::Warning), 1);
  EXPECT_EQ(damagedFiles().size(), 1u);
  s.setString("Player", "Granted");
  EXPECT_TRUE(s.flush());
  EXPECT_EQ(zv::Settings(file).getString("Player"), "Granted");
}

TEST_F(SettingsTest, DamageTwiceInOneSecondKeepsBothCopies) {
  writeFile(file, "first{");
  zv::Settings first(file);
  writeFile(file, "second{");
  // Setting aside the second file must pick an unused name, otherwise it would overwrite the first
  // copy.
  zv::Settings second(file);
  auto aside = damagedFiles();
  ASSERT_EQ(aside.size(), 2u);
  std::vector<std::string> contents{readFile(aside[0]), readFile(aside[1])};
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"first{", "second{"}));
}

TEST_F(SettingsTest, FlushIntoAnUnwritableFolderFailsLogsOnceAndStaysDirty) {
  // A regular file where the folder should be: fails even for root.
  fs::path blocker = dir / "blocked";
  writeFile(blocker, "x");
  zv::Settings s(blocker / "settings.json");
  s.setInt("highscore", 9);

  EXPECT_FALSE(s.flush());
  EXPECT_TRUE(s.dirty());
  ASSERT_EQ(count(zv::LogLevel::Error), 1);
  EXPECT_NE(logs.back().text.find((blocker / "settings.json").string()), std::string::npos);
  EXPECT_FALSE(s.flush());
  EXPECT_EQ(count(zv::LogLevel::Error), 1) << "a per-frame retry does not flood the log";

  // With a real folder in place, the same store retries using the value it kept in memory; nothing
  // is set again before the flush.
  fs::remove(blocker);
  fs::create_directory(blocker);
  EXPECT_TRUE(s.flush());
  EXPECT_FALSE(s.dirty());
  EXPECT_EQ(zv::Settings(blocker / "settings.json").getInt("highscore"), 9);

  fs::remove_all(blocker);
  writeFile(blocker, "x");
  // A new value is needed to make the store dirty, since flushing a clean store succeeds without
  // writing.
  s.setInt("highscore", 10);
  EXPECT_FALSE(s.flush());
  EXPECT_EQ(count(zv::LogLevel::Error), 2) << "a new failure after a success is logged again";
}

TEST_F(SettingsTest, AFailedReplaceLeavesNoTempFileBehind) {
  zv::Settings s(file);
  // Created after the store was opened, so loading has no chance to set the folder aside and the
  // flush itself meets the obstacle.
  fs::create_directories(file / "inner"); // rename over a non-empty folder fails
  s.setInt("highscore", 1);
  EXPECT_FALSE(s.flush());
  EXPECT_EQ(count(zv::LogLevel::Error), 1);
  EXPECT_FALSE(fs::exists(dir / "settings.json.tmp"));
  EXPECT_TRUE(fs::exists(file / "inner"));
}

// The child rewrites the file as fast as it can; each version holds a counter and a large
// text made of that counter, so a torn or mixed write shows.
std::string payloadFor(int n) {
  // Neighbouring counters give different letters: 27 gives all 'b' and 28 all 'c', so a payload
  // paired with the wrong counter is noticed.
  return std::string(200000, static_cast<char>('a' + n % 26));
}

TEST_F(SettingsTest, AKillDuringWritesLeavesOneWholeVersion) {
  int lastSeen = -1;
  for (int round = 0; round < 12; ++round) {
    // The child says when its first write of the round landed, so a slow machine still kills
    // it mid-write rather than before it ever wrote.
    int landed[2];
    ASSERT_EQ(::pipe(landed), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(landed[0]);
      zv::Settings s(file);
      // Continues from the counter on disk, so the numbers keep rising from round to round and the
      // parent can compare them with lastSeen.
      for (int n = s.getInt("n") + 1;; ++n) {
        s.setInt("n", n);
        s.setString("payload", payloadFor(n));
        // _exit ends the forked copy without running destructors or test teardown, which would
        // otherwise act on the folder the parent is still using.
        if (!s.flush())
          ::_exit(3);
        if (landed[1] >= 0) {
          char one = 1;
          if (::write(landed[1], &one, 1) != 1)
            ::_exit(4);
          ::close(landed[1]);
          landed[1] = -1;
        }
      }
    }
    ::close(landed[1]);
    char one = 0;
    // The parent has closed its own write end, so if the child dies early this read returns 0
    // instead of blocking forever.
    ASSERT_EQ(::read(landed[0], &one, 1), 1) << "the child stopped before its first write";
    ::close(landed[0]);
    // The delay grows from 0 to 77 ms over the twelve rounds, so the kill falls at different
    // points of the write cycle.
    std::this_thread::sleep_for(std::chrono::milliseconds(round * 7));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped on its own, status " << status;

    // Read the raw file too, so a torn file fails here and not only as a set-aside.
    auto doc = nlohmann::json::parse(readFile(file), nullptr, false);
    // The parse call has exceptions turned off, so a torn file arrives here as a discarded value.
    ASSERT_FALSE(doc.is_discarded()) << "round " << round;
    zv::Settings check(file);
    int n = check.getInt("n");
    EXPECT_GE(n, lastSeen) << "round " << round;
    EXPECT_EQ(check.getString("payload"), payloadFor(n)) << "round " << round;
    lastSeen = n;
  }
  EXPECT_GT(lastSeen, 0) << "the child never finished a write";
  EXPECT_TRUE(damagedFiles().empty());
  EXPECT_EQ(count(zv::LogLevel::Warning), 0);
}

} // namespace
