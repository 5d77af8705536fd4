/*
 * Checks how the default data folder is picked from XDG_DATA_HOME and HOME, and how ensure turns a
 * path into an existing absolute folder. The parameterised cases only compare paths and create
 * nothing, while the fixture tests work in a scratch folder on disk. Environment variables and the
 * current folder belong to the whole process, so the tests put them back after changing them.
 */
#include "platform/settings/settings.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Saves and restores the environment variables a test changes.
class EnvGuard {
public:
  explicit EnvGuard(const char* name) : name_(name) {
    // The value is copied because a later setenv may invalidate the pointer from getenv. An unset
    // variable leaves old_ without a value, which the destructor tells apart from one set to an
    // empty text.
    if (const char* v = std::getenv(name))
      old_ = v;
  }
  ~EnvGuard() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  void set(const char* value) const {
    if (value)
      ::setenv(name_, value, 1);
    else
      ::unsetenv(name_);
  }

private:
  const char* name_;
  std::optional<std::string> old_;
};

struct DirCase {
  const char* name;
  const char* xdg; // nullptr: unset
  const char* expected;
};

void PrintTo(const DirCase& c, std::ostream* os) {
  *os << c.name;
}

class DefaultDataDirTest : public ::testing::TestWithParam<DirCase> {};

TEST_P(DefaultDataDirTest, FollowsXdgDataHomeThenHome) {
  EnvGuard xdg("XDG_DATA_HOME");
  EnvGuard home("HOME");
  home.set("/home/player");
  xdg.set(GetParam().xdg);
  EXPECT_EQ(zv::AppPaths::defaultDataDir(), fs::path(GetParam().expected));
}

// An empty or relative XDG_DATA_HOME counts as unset: "rel/xdg" gives the folder under HOME.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultDataDirTest,
    ::testing::Values(DirCase{"XdgSet", "/data/xdg", "/data/xdg/zolvane"},
                      DirCase{"XdgUnset", nullptr, "/home/player/.local/share/zolvane"},
                      DirCase{"XdgEmpty", "", "/home/player/.local/share/zolvane"},
                      DirCase{"XdgRelative", "rel/xdg", "/home/player/.local/share/zolvane"}),
    [](const auto& info) { return std::string(info.param.name); });

class EnsureTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's folder.
    root = fs::temp_directory_path() / ("zv_paths_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

TEST_F(EnsureTest, CreatesAMissingExplicitFolderAndReturnsItAbsolute) {
  fs::path wanted = root / "a" / "b" / "data";
  EXPECT_EQ(zv::AppPaths::ensure(wanted), wanted);
  EXPECT_TRUE(fs::is_directory(wanted));
  EXPECT_EQ(zv::AppPaths::ensure(wanted), wanted) << "an existing folder is fine";
}

TEST_F(EnsureTest, MakesARelativeFolderAbsolute) {
  fs::path before = fs::current_path();
  fs::current_path(root);
  fs::path got = zv::AppPaths::ensure("rel/./data");
  fs::current_path(before);
  EXPECT_TRUE(got.is_absolute());
  // The current folder is reported with symbolic links resolved, so root must be resolved as well
  // before comparing.
  EXPECT_EQ(got, fs::canonical(root) / "rel" / "data");
  EXPECT_TRUE(fs::is_directory(root / "rel" / "data"));
}

TEST_F(EnsureTest, DefaultFolderUnderXdgDataHomeIsCreated) {
  EnvGuard xdg("XDG_DATA_HOME");
  xdg.set((root / "xdg").c_str());
  fs::path got = zv::AppPaths::ensure(zv::AppPaths::defaultDataDir());
  EXPECT_EQ(got, root / "xdg" / "zolvane");
  EXPECT_TRUE(fs::is_directory(got));
}

TEST_F(EnsureTest, AFileInTheWayThrowsWithThePath) {
  fs::path file = root / "taken";
  std::ofstream(file) << "x";
  // Covers a file at the wanted path itself and a file where a parent folder is needed.
  for (const fs::path& p : {file, file / "below"}) {
    try {
      zv::AppPaths::ensure(p);
      ADD_FAILURE() << "no error for " << p;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(p.string()), std::string::npos) << e.what();
    }
  }
}

} // namespace
