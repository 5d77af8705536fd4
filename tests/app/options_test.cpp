/*
 * Runs command-line parsing on argument lists written in the tests and checks both outcomes. A
 * good list must give an Options holding the values passed, or the defaults for what was left out.
 * A bad one must give no Options and an exact message in the error string.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace zv::app {
namespace {

std::optional<Options> parse(std::vector<const char*> args, std::string& error) {
  // Argument lists start with the program name, so "--seed 42" goes in as three entries; args is a
  // copy, which leaves the caller's table unchanged.
  args.insert(args.begin(), "zolvane");
  return parseOptions(int(args.size()), args.data(), error);
}

TEST(OptionsTest, ReadsEveryOption) {
  std::string error;
  auto o = parse({"--headless", "--seed", "42", "--size", "600x1000", "--data-dir", "/tmp/z",
                  "--autoplay", "3", "--server", "http://127.0.0.1:9"},
                 error);
  // Stops the test here on a refusal, since the lines below dereference the optional.
  ASSERT_TRUE(o) << error;
  EXPECT_TRUE(o->headless);
  EXPECT_TRUE(o->seedGiven);
  EXPECT_EQ(o->seed, 42u);
  EXPECT_EQ(o->width, 600);
  EXPECT_EQ(o->height, 1000);
  EXPECT_EQ(o->dataDir, "/tmp/z");
  EXPECT_EQ(o->autoplay, 3);
  EXPECT_EQ(o->server, "http://127.0.0.1:9");

  auto defaults = parse({}, error);
  ASSERT_TRUE(defaults);
  EXPECT_FALSE(defaults->headless);
  EXPECT_EQ(defaults->width, 720);
  EXPECT_EQ(defaults->height, 1280);
}

TEST(OptionsTest, RefusesBadArgumentsWithAReason) {
  struct Case {
    std::vector<const char*> args;
    const char* error;
  };
  // Messages must match to the letter: "10x10" has the right form but falls below 64, yet shares
  // the text of the malformed "720".
  const Case cases[] = {
      {{"--seed"}, "--seed needs a value"},
      {{"--seed", "-3"}, "--seed needs a whole number, not \"-3\""},
      {{"--size", "720"}, "--size needs WIDTHxHEIGHT between 64 and 8192, not \"720\""},
      {{"--size", "10x10"}, "--size needs WIDTHxHEIGHT between 64 and 8192, not \"10x10\""},
      {{"--size", "720x1280x3"},
       "--size needs WIDTHxHEIGHT between 64 and 8192, not \"720x1280x3\""},
      {{"--autoplay", "0", "--headless"}, "--autoplay needs a number of games, not \"0\""},
      {{"--autoplay", "2"}, "--autoplay runs headless: add --headless"},
      {{"--headless"}, "--headless needs --script FILE or --autoplay N"},
      {{"--headless", "--autoplay", "1", "--script", "a"},
       "--autoplay and --script cannot run together"},
      {{"--fullscreen"}, "unknown option \"--fullscreen\""},
      {{"--server-config", "s.json"}, "--server-config goes with --server URL"},
  };
  for (const auto& c : cases) {
    // Fresh for each case, so a message left by the one before cannot satisfy the comparison.
    std::string error;
    EXPECT_FALSE(parse(c.args, error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

} // namespace
} // namespace zv::app
