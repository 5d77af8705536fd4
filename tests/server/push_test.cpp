// Push messages on the real server: the subscribe functions and their checks, who may read a
// device's inbox, sending to a topic through the admin route and the command line, the inbox
// bound.

#include "fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>

// These tests drive a real server over HTTP and through its own executable. A signed-in user
// follows a topic with a device, the operator sends a text to the topic, and the test reads the
// device's inbox back to see what arrived. The fixture's helpers wrap those three steps, so a test
// is mostly an order of subscriptions and pushes followed by inbox comparisons. The order matters:
// a message goes to the devices that follow the topic when it is sent. The environment declared
// here is handed to the spawned command unchanged.
extern char** environ;

namespace zv::server::testing {
namespace {

// Runs `zolvane-server --data DIR args...` quietly and answers its exit code.
int runServerCommand(const std::filesystem::path& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {ZV_SERVER_EXE, "--data", dir.string()});
  // These pointers lead into the strings of args, so args must not be changed or resized between
  // here and the spawn.
  std::vector<char*> argv;
  for (auto& a : args) {
    argv.push_back(a.data());
  }
  // posix_spawn finds the end of the arguments by this null pointer, not by a count.
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = 0;
  // posix_spawn returns its error number directly; when it is not 0 there is no child to wait for.
  const int spawned = posix_spawn(&pid, ZV_SERVER_EXE, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    return -1;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit code and gives -1, like a failed spawn. Real exit codes
  // run from 0 to 255, so -1 can't be mistaken for one.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Push : public ServerTest {
protected:
  Reply call(const User& u, const std::string& name, const json& data) {
    return as(u).send("POST", "/functions/" + name, json{{"data", data}}.dump());
  }
  Reply subscribe(const User& u, const std::string& device, const std::string& topic = "players") {
    return call(u, "subscribeTopic", {{"device", device}, {"topic", topic}});
  }
  Reply unsubscribe(const User& u, const std::string& device,
                    const std::string& topic = "players") {
    return call(u, "unsubscribeTopic", {{"device", device}, {"topic", topic}});
  }
  static std::string inboxPath(const User& u, const std::string& device) {
    return "/db/main/pushInbox/" + u.uid + "/" + device + ".json";
  }
  // A device with nothing in its inbox still answers 200, with a null body, so callers compare
  // with json() for "empty".
  json inbox(const User& u, const std::string& device) {
    Reply r = as(u).get(inboxPath(u, device));
    EXPECT_EQ(r.status, 200) << r.raw;
    return r.body;
  }
  // The in-process admin route, as the command line reaches a running server.
  Reply adminPush(const std::string& topic, const std::string& text) {
    // The token is read again on each call, so none is kept over a restart of the server.
    std::ifstream in(dir.path / "admin.json");
    const json admin = json::parse(in);
    return http().send("POST", "/admin/push", json{{"topic", topic}, {"text", text}}.dump(),
                       {{"X-Admin-Token", admin["token"].get<std::string>()}});
  }
  // The texts of an inbox in key order.
  static std::vector<std::string> texts(const json& box) {
    std::vector<std::string> out;
    // A null inbox gives an empty list instead of an error.
    if (box.is_object()) {
      for (const auto& [key, message] : box.items()) {
        out.push_back(message.value("text", ""));
      }
    }
    return out;
  }
};

TEST_F(Push, BadDevicesAndTopicsAreRefused) {
  User u = signUp("push-bad@example.com");
  // Missing fields, a wrong type, a slash, an empty name, a dot, and names of 65 characters, one
  // more than the 64 accepted below.
  const json cases[] = {
      json{{"topic", "players"}},
      json{{"device", "d1"}},
      json{{"device", 12}, {"topic", "players"}},
      json{{"device", "a/b"}, {"topic", "players"}},
      json{{"device", ""}, {"topic", "players"}},
      json{{"device", std::string(65, 'a')}, {"topic", "players"}},
      json{{"device", "d1"}, {"topic", "pla.yers"}},
      json{{"device", "d1"}, {"topic", std::string(65, 't')}},
  };
  for (const char* name : {"subscribeTopic", "unsubscribeTopic"}) {
    for (const json& data : cases) {
      EXPECT_EQ(call(u, name, data).status, 400) << name << " " << data.dump();
    }
  }
  EXPECT_EQ(subscribe(u, std::string(64, 'a')).status, 200) << "64 bytes is the most";
  // The data is well formed here, so the 401 can only come from the missing sign-in.
  EXPECT_EQ(http()
                .send("POST", "/functions/subscribeTopic",
                      json{{"data", {{"device", "d1"}, {"topic", "players"}}}}.dump())
                .status,
            401);
}

TEST_F(Push, ADeviceBelongsToTheAccountLastSignedInOnIt) {
  User owner = signUp("push-owner@example.com");
  User other = signUp("push-other@example.com");
  ASSERT_EQ(subscribe(owner, "dev-a").status, 200);
  ASSERT_EQ(subscribe(owner, "dev-a", "t_bid").status, 200);
  // Puts something in the inbox first, so that the refusals below guard a real message and the
  // takeover has something to remove.
  ASSERT_EQ(adminPush("players", "hello").status, 200);

  EXPECT_EQ(unsubscribe(other, "dev-a").status, 403);
  EXPECT_EQ(as(other).get(inboxPath(owner, "dev-a")).status, 403);
  EXPECT_EQ(http().get(inboxPath(owner, "dev-a")).status, 401);
  // The parent nodes and the device's own entry are closed even to the owner, whose read access
  // starts at the inbox of one device.
  for (const char* path :
       {"/db/main/pushInbox.json", "/db/main/push.json", "/db/main/push/devices/dev-a.json"}) {
    EXPECT_EQ(as(owner).get(path).status, 403) << path;
  }
  // Nobody writes an inbox, its owner neither.
  EXPECT_EQ(as(owner).put(inboxPath(owner, "dev-a"), json::object({{"k", "x"}})).status, 403);
  EXPECT_EQ(as(owner).send("DELETE", inboxPath(owner, "dev-a")).status, 403);
  // Still just "hello": neither the refused write nor the refused delete changed the inbox.
  EXPECT_EQ(texts(inbox(owner, "dev-a")), std::vector<std::string>{"hello"});

  // Another account signing in on the installation takes it over, with what it follows; the
  // account before keeps nothing of it.
  ASSERT_EQ(subscribe(other, "dev-a").status, 200);
  // Read without inbox(), which would also demand a 200; what counts here is that the old message
  // is gone.
  EXPECT_EQ(as(owner).get(inboxPath(owner, "dev-a")).body, json());
  EXPECT_EQ(unsubscribe(owner, "dev-a").status, 403);
  // The new account never subscribed to "t_bid" itself. The delivery shows that the topic came
  // along with the device, and the missing "hello" that the old messages did not.
  ASSERT_EQ(adminPush("t_bid", "bid over").status, 200);
  EXPECT_EQ(texts(inbox(other, "dev-a")), std::vector<std::string>{"bid over"});
  EXPECT_EQ(as(owner).get(inboxPath(owner, "dev-a")).body, json());

  // Following nothing any more, the device is free.
  ASSERT_EQ(unsubscribe(other, "dev-a").status, 200);
  ASSERT_EQ(unsubscribe(other, "dev-a", "t_bid").status, 200);
  // "bid over" was in this inbox a moment ago; dropping the last of the two topics removed it.
  EXPECT_EQ(as(other).get(inboxPath(other, "dev-a")).body, json());
}

TEST_F(Push, AMessageReachesTheTopicsDevicesOnly) {
  User a = signUp("push-a@example.com");
  User b = signUp("push-b@example.com");
  ASSERT_EQ(subscribe(a, "dev-1").status, 200);
  ASSERT_EQ(subscribe(a, "dev-1", "t_bid").status, 200);
  ASSERT_EQ(subscribe(b, "dev-2").status, 200);
  ASSERT_EQ(unsubscribe(b, "dev-2").status, 200);
  ASSERT_EQ(subscribe(b, "dev-3", "t_bid").status, 200);

  Reply sent = adminPush("players", "Double apples today!");
  ASSERT_EQ(sent.status, 200) << sent.raw;
  // One device: dev-1 follows "players", dev-2 has left it and dev-3 follows only "t_bid".
  EXPECT_EQ(sent.body["devices"], 1);

  const json box = inbox(a, "dev-1");
  ASSERT_TRUE(box.is_object()) << box.dump();
  ASSERT_EQ(box.size(), 1u);
  // Compares the whole message, so a field added to what the server stores fails here.
  EXPECT_EQ(box.begin().value(),
            (json{{"from", "/topics/players"}, {"text", "Double apples today!"}}));
  EXPECT_EQ(box.begin().key(), sent.body["key"]);
  EXPECT_EQ(inbox(b, "dev-2"), json()) << "unsubscribed";
  EXPECT_EQ(inbox(b, "dev-3"), json()) << "another topic";

  // Unsubscribing one topic keeps the others.
  ASSERT_EQ(unsubscribe(a, "dev-1").status, 200);
  ASSERT_EQ(adminPush("t_bid", "Bids close at eight").status, 200);
  // The earlier message stays although its topic was dropped, since the device still follows
  // "t_bid".
  EXPECT_EQ(texts(inbox(a, "dev-1")),
            (std::vector<std::string>{"Double apples today!", "Bids close at eight"}));
  EXPECT_EQ(texts(inbox(b, "dev-3")), std::vector<std::string>{"Bids close at eight"});

  // The first pair spells out its type because the list's element type is deduced from it; the
  // others are converted to it. An empty text, one of 4097 characters and a topic with a slash are
  // refused.
  for (const auto& [topic, text] : {std::pair<std::string, std::string>{"players", ""},
                                    {"players", std::string(4097, 'x')},
                                    {"a/b", "hi"}}) {
    EXPECT_EQ(adminPush(topic, text).status, 400) << topic;
  }
}

TEST_F(Push, AnInboxKeepsTheNewestFiftyInOrder) {
  User u = signUp("push-many@example.com");
  ASSERT_EQ(subscribe(u, "dev-m").status, 200);
  std::vector<std::string> sent;
  for (int i = 0; i < 55; ++i) {
    sent.push_back("m" + std::to_string(i));
    ASSERT_EQ(adminPush("players", sent.back()).status, 200);
  }
  // Of m0 to m54 the first five are dropped, leaving m5 to m54. Sorted by text, m10 would come
  // before m5, so the match also shows that the keys keep the order of sending.
  EXPECT_EQ(texts(inbox(u, "dev-m")), std::vector<std::string>(sent.begin() + 5, sent.end()));
}

TEST_F(Push, AccountsAndDevicesHaveCaps) {
  User u = signUp("push-caps@example.com");
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(subscribe(u, "dev" + std::to_string(i)).status, 200) << i;
  }
  // dev0 to dev9 fill the account's ten places; this is the eleventh device.
  EXPECT_EQ(subscribe(u, "dev10").status, 403);
  EXPECT_EQ(subscribe(u, "dev0", "more").status, 200) << "a device it holds takes more topics";

  // A second account, so that the ten devices above don't affect the count of topics.
  User t = signUp("push-topics@example.com");
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(subscribe(t, "dev-t", "topic" + std::to_string(i)).status, 200) << i;
  }
  // topic0 to topic99 are the hundred allowed. The repeat of topic7 below adds nothing and so
  // passes at the full count.
  EXPECT_EQ(subscribe(t, "dev-t", "topic100").status, 403);
  EXPECT_EQ(subscribe(t, "dev-t", "topic7").status, 200) << "one it follows already";
}

TEST_F(Push, TheCommandSendsThroughARunningServerAndOnAStoppedFolder) {
  User u = signUp("push-cli@example.com");
  ASSERT_EQ(subscribe(u, "dev-c").status, 200);
  EXPECT_EQ(runServerCommand(dir.path, {"push", "players", "through the server"}), 0);
  EXPECT_EQ(texts(inbox(u, "dev-c")), std::vector<std::string>{"through the server"});

  // From here the command finds no server to ask and has to work on the data folder itself.
  server->stop();
  EXPECT_EQ(runServerCommand(dir.path, {"push", "players", "on the file"}), 0);
  // A missing text is a usage error with code 2; for the empty text after it any code but 0 will
  // do.
  EXPECT_EQ(runServerCommand(dir.path, {"push", "players"}), 2);
  EXPECT_NE(runServerCommand(dir.path, {"push", "players", ""}), 0);
  // The inbox is read over HTTP, so the server must be up again. The list then shows that the
  // offline message was stored after the earlier one and that the two failed commands added
  // nothing.
  startServer();
  EXPECT_EQ(texts(inbox(u, "dev-c")),
            (std::vector<std::string>{"through the server", "on the file"}));
}

} // namespace
} // namespace zv::server::testing
