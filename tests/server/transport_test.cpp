// The server's HTTP transport against raw sockets on loopback: peers that stall, trickle, pipeline,
// send odd framing or open many watches, and what the server owes everyone else meanwhile.
#include "fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace zv::server::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A plain TCP client that writes exactly the bytes it is given.
class Raw {
public:
  // A receive buffer set before connecting keeps the window small for a peer that stops reading.
  explicit Raw(int port, int receiveBuffer = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0) {
      ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~Raw() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  // Leaves -1 behind, so that the destructor of the moved-from object closes nothing. Vectors of
  // Raw depend on this: when they grow, they move each element and destroy the old one.
  Raw(Raw&& o) noexcept : fd_(std::exchange(o.fd_, -1)), buffer_(std::move(o.buffer_)) {}
  Raw& operator=(Raw&&) = delete;

  bool connected() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  void send(std::string_view bytes) const {
    // MSG_NOSIGNAL turns a write to a closed connection into an error here; without it the SIGPIPE
    // signal could end the whole test program.
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }

  // Reads until `marker` has arrived (true), or the peer closed or the time ran out (false).
  bool readUntil(std::string_view marker, std::chrono::milliseconds limit = 10s) {
    // One deadline covers the whole wait, so a trickle of bytes can't stretch it. Nothing is taken
    // out of the buffer: a marker that came earlier is found at once, and later checks can still
    // look at the same bytes.
    const auto deadline = Clock::now() + limit;
    while (buffer_.find(marker) == std::string::npos) {
      if (!readSome(deadline)) {
        return false;
      }
    }
    return true;
  }
  // True when the peer closes (end of stream or reset) within the limit.
  bool closesWithin(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    // Reads on until the stream ends, since waiting data hides the close. What arrives stays in
    // the buffer, and closed_ tells an end of stream from a time limit reached.
    while (readSome(deadline)) {
    }
    return closed_;
  }

  struct Answer {
    int status = 0;
    std::string head;
    std::string body;
  };
  // The next whole response (Content-Length framed); status 0 when none came.
  Answer answer(std::chrono::milliseconds limit = 10s) {
    Answer a;
    if (!readUntil("\r\n\r\n", limit)) {
      return a;
    }
    const std::size_t end = buffer_.find("\r\n\r\n") + 4;
    a.head = buffer_.substr(0, end);
    // The status follows the nine characters of "HTTP/1.1 ". Without a Content-Length the body is
    // taken as empty, as for 204 and 100.
    a.status = std::atoi(a.head.c_str() + 9);
    std::size_t length = 0;
    if (auto at = a.head.find("Content-Length: "); at != std::string::npos) {
      length = std::stoul(a.head.substr(at + 16));
    }
    const auto deadline = Clock::now() + limit;
    while (buffer_.size() < end + length && readSome(deadline)) {
    }
    if (buffer_.size() < end + length) {
      return {};
    }
    a.body = buffer_.substr(end, length);
    // Only this response is removed; the start of a next one, pipelined behind it, stays for the
    // next call.
    buffer_.erase(0, end + length);
    return a;
  }
  const std::string& buffer() const { return buffer_; }

private:
  bool readSome(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{fd_, POLLIN, 0};
    // The check for a time already past has to come first: poll takes a negative timeout as no
    // limit at all.
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
      return false;
    }
    char buf[65536];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    buffer_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  int fd_ = -1;
  std::string buffer_;
  bool closed_ = false;
};

// How many of `sockets` the server has closed within the limit.
std::size_t closedBy(std::vector<Raw>& sockets, std::chrono::milliseconds limit) {
  std::vector<pollfd> open;
  for (auto& s : sockets) {
    open.push_back({s.fd(), POLLIN, 0});
  }
  std::size_t closed = 0;
  const auto deadline = Clock::now() + limit;
  while (!open.empty() && Clock::now() < deadline) {
    if (::poll(open.data(), open.size(), 200) <= 0) {
      continue;
    }
    for (std::size_t i = 0; i < open.size();) {
      char c;
      // One byte is read per round. A result above 0 is only data, such as a reply sent before the
      // close, and the socket stays in the list until its bytes are used up and recv reports the
      // end.
      if (open[i].revents != 0 && ::recv(open[i].fd, &c, 1, MSG_DONTWAIT) <= 0) {
        ++closed;
        // The last socket takes the freed place and i doesn't move on, so that one is examined
        // next with its own revents.
        open[i] = open.back();
        open.pop_back();
      } else {
        ++i;
      }
    }
  }
  return closed;
}

std::string get(const std::string& path, const std::string& extra = "") {
  // The extra text goes right before the blank line that ends the head, so each header in it must
  // bring its own line ending.
  return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

class Transport : public ServerTest {
protected:
  // Restarts the server with some settings changed.
  void restartWith(const json& changes) {
    // The server is stopped while its settings change. The inner blocks close each stream before
    // the next step, so the text is written out in full when the new server reads it.
    server->stop();
    json settings;
    {
      std::ifstream in(dir.path / "settings.json");
      settings = json::parse(in);
    }
    settings.update(changes);
    {
      std::ofstream out(dir.path / "settings.json");
      out << settings.dump();
    }
    startServer();
  }

  Raw watch(const std::string& path, const std::string& token = "", int receiveBuffer = 0) {
    Raw w(server->port(), receiveBuffer);
    // The Accept header asks for a stream instead of a single answer. Only the request is sent
    // here; a caller that needs to know that the watch is running has to read its first event.
    w.send(get(path, "Accept: text/event-stream\r\n" +
                         (token.empty() ? "" : "Authorization: Bearer " + token + "\r\n")));
    return w;
  }
};

TEST_F(Transport, StalledAndSilentSocketsNeitherStarveRequestsNorStayOpen) {
  // Half the peers stop inside the request line, the others never send a byte. Client and server
  // share this process, so the 4000 connections take about 8000 descriptors, and its limit on open
  // files has to allow for that.
  std::vector<Raw> hostile;
  for (int i = 0; i < 2000; ++i) {
    hostile.emplace_back(server->port());
    hostile.back().send("GET /db/main/info.json HT");
  }
  for (int i = 0; i < 2000; ++i) {
    hostile.emplace_back(server->port());
  }
  for (const auto& h : hostile) {
    ASSERT_TRUE(h.connected());
  }
  Http h = http();
  EXPECT_EQ(h.get("/ping").status, 204) << "a normal request still answers";
  EXPECT_EQ(h.get("/db/main/info/day.json").status, 200);
  EXPECT_EQ(closedBy(hostile, 20s), hostile.size()) << "every idle and half-sent socket is closed";
  EXPECT_EQ(http().get("/ping").status, 204);
}

TEST_F(Transport, ARequestTrickledByteByByteIsCutOff) {
  Raw slow(server->port());
  // The padding makes the request 252 bytes long. At 100 ms a byte, sending it would take about 25
  // seconds, so an end within 15 shows that the server cut it off. The loop leaves out the last
  // byte, so the request is never complete.
  const std::string request = get("/ping", "X-Padding: " + std::string(200, 'p') + "\r\n");
  const auto start = Clock::now();
  bool closed = false;
  for (std::size_t i = 0; i < request.size() - 1 && !closed; ++i) {
    // Each byte comes well inside the idle limit; only a limit on the whole head stops this.
    if (::send(slow.fd(), &request[i], 1, MSG_NOSIGNAL) != 1) {
      closed = true;
    }
    std::this_thread::sleep_for(100ms);
    pollfd p{slow.fd(), POLLIN, 0};
    closed = closed || ::poll(&p, 1, 0) > 0;
  }
  EXPECT_TRUE(closed || slow.closesWithin(1s));
  EXPECT_LT(Clock::now() - start, 15s);
}

TEST_F(Transport, PipelinedAndKeptAliveRequestsAreAnsweredInOrder) {
  Raw c(server->port());
  // Four requests in one write. The PUT is refused for lack of a token, yet its one-byte body must
  // still be consumed: left in the stream, the 1 would become the start of the next request.
  c.send(get("/ping") + "PUT /db/competition/leaderboard/p.json HTTP/1.1\r\nHost: x\r\n" +
         "Content-Length: 1\r\n\r\n1" + get("/db/main/info/nothing.json") + get("/no/route"));
  EXPECT_EQ(c.answer().status, 204);
  Raw::Answer denied = c.answer();
  EXPECT_EQ(denied.status, 401);
  EXPECT_TRUE(json::parse(denied.body).contains("error"));
  Raw::Answer absent = c.answer();
  EXPECT_EQ(absent.status, 200);
  EXPECT_EQ(absent.body, "null");
  Raw::Answer missing = c.answer();
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(json::parse(missing.body)["error"], "no route for GET /no/route");

  c.send(get("/ping"));
  EXPECT_EQ(c.answer().status, 204) << "the connection stays open";
  c.send(get("/ping", "Connection: close\r\n"));
  EXPECT_EQ(c.answer().status, 204);
  EXPECT_TRUE(c.closesWithin(2s));

  Raw old(server->port());
  old.send("GET /ping HTTP/1.0\r\n\r\n");
  EXPECT_EQ(old.answer().status, 204);
  EXPECT_TRUE(old.closesWithin(2s)) << "HTTP/1.0 closes unless asked to keep alive";
}

TEST_F(Transport, BodiesArriveByLengthChunksOrAfterContinue) {
  User u = signUp("bodies@example.com");
  const std::string put = "PUT /db/main/crashes/2021-03-07/" + u.uid +
                          "/b.json HTTP/1.1\r\nHost: x\r\n"
                          "Authorization: Bearer " +
                          u.idToken + "\r\n";
  Raw c(server->port());
  // In pieces, as a client streaming its body sends it.
  c.send(put + "Transfer-Encoding: chunked\r\n\r\n4\r\n{\"a\"\r\n3;ext=1");
  for (const char* piece : {"\r\n: 1\r\n", "1\r\n}\r\n0\r\n", "\r\n"}) {
    std::this_thread::sleep_for(50ms);
    c.send(piece);
  }
  Raw::Answer chunked = c.answer();
  EXPECT_EQ(chunked.status, 200) << chunked.body;
  EXPECT_EQ(json::parse(chunked.body), json::parse(R"({"a": 1})"));

  c.send(put + "Content-Length: 7\r\nExpect: 100-continue\r\n\r\n");
  // The interim reply has to come before the body: a server that waited for the body first would
  // leave both sides waiting, and the status here would be 0.
  EXPECT_EQ(c.answer().status, 100);
  c.send("{\"b\":2}");
  Raw::Answer continued = c.answer();
  EXPECT_EQ(continued.status, 200);
  EXPECT_EQ(json::parse(continued.body), json::parse(R"({"b": 2})"));

  Raw big(server->port());
  // One byte over 16 MiB, which is 16777216. Only the head is sent, so the refusal rests on the
  // announced length, and the value stored before stays.
  big.send(put + "Content-Length: 16777217\r\n\r\n");
  Raw::Answer refused = big.answer();
  EXPECT_EQ(refused.status, 400) << "refused before the body is sent";
  EXPECT_EQ(json::parse(refused.body)["error"], "body larger than 16 MiB");
  EXPECT_EQ(as(u).get("/db/main/crashes/2021-03-07/" + u.uid + "/b.json").body,
            json::parse(R"({"b": 2})"));
}

TEST_F(Transport, MalformedRequestsGetAnErrorAndTheConnectionCloses) {
  struct Case {
    std::string bytes;
    int status;
  };
  // The last case has no end of the head, unlike the one before it: the limit on the head's size
  // has to apply while the head is still arriving.
  const std::vector<Case> cases = {
      {"NONSENSE\r\n\r\n", 400},
      {"GET /ping HTTP/1.1 extra\r\n\r\n", 400},
      {"get /ping HTTP/1.1\r\n\r\n", 400},
      {"GET ping HTTP/1.1\r\n\r\n", 400},
      {"GET /ping HTTP/2.0\r\n\r\n", 505},
      {"GET /ping HTTP/1.1\r\nNo colon here\r\n\r\n", 400},
      {"GET /ping HTTP/1.1\r\nA: 1\r\n folded\r\n\r\n", 400},
      {"GET /ping HTTP/1.1\r\nBad Name: 1\r\n\r\n", 400},
      {"PUT /x HTTP/1.1\r\nContent-Length: 1x\r\n\r\n", 400},
      {"PUT /x HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n", 400},
      {"PUT /x HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", 501},
      {"PUT /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n", 400},
      {"PUT /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
      // 413 is answered as the 400 that a body over 16 MiB always got.
      {"PUT /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFF\r\n", 400},
      {"GET /ping HTTP/1.1\r\nX-Big: " + std::string(70 * 1024, 'b') + "\r\n\r\n", 431},
      {"GET /ping HTTP/1.1\r\nX-Big: " + std::string(70 * 1024, 'b'), 431},
  };
  for (const auto& c : cases) {
    Raw s(server->port());
    s.send(c.bytes);
    Raw::Answer a = s.answer();
    EXPECT_EQ(a.status, c.status) << c.bytes.substr(0, 60);
    // Parsing without exceptions gives a discarded value for a body that is no JSON, so contains()
    // is false and the case fails without ending the test.
    EXPECT_TRUE(json::parse(a.body, nullptr, false).contains("error")) << a.body;
    EXPECT_NE(a.head.find("Connection: close"), std::string::npos);
    EXPECT_TRUE(s.closesWithin(2s)) << c.bytes.substr(0, 60);
    EXPECT_EQ(server->answer(c.bytes).substr(0, 12), "HTTP/1.1 " + std::to_string(c.status))
        << "the socketless entry point answers alike";
  }
  EXPECT_EQ(server->answer("GET /ping HTTP/1.1\r\n"), "") << "incomplete";
  EXPECT_EQ(server->answer(get("/ping")).substr(0, 12), "HTTP/1.1 204");
  EXPECT_EQ(http().get("/ping").status, 204);
}

TEST_F(Transport, WatchesBeyondThePerAddressCapAre503AndAGoneWatchFreesItsPlace) {
  restartWith({{"maxWatchesPerAddress", 3}});
  std::vector<Raw> watches;
  for (int i = 0; i < 3; ++i) {
    watches.push_back(watch("/db/main/info/day.json"));
    ASSERT_TRUE(watches.back().readUntil("event: put\ndata: ")) << i;
  }
  Raw extra = watch("/db/main/info/day.json");
  Raw::Answer refused = extra.answer();
  EXPECT_EQ(refused.status, 503);
  EXPECT_TRUE(json::parse(refused.body).contains("error"));
  EXPECT_EQ(http().get("/db/main/info/day.json").status, 200) << "requests still answer";

  watches.pop_back(); // the peer goes away without a word
  bool admitted = false;
  // The server learns of the lost peer some time after the close, so refusals may come at first
  // and the test tries again.
  for (int attempt = 0; attempt < 50 && !admitted; ++attempt) {
    Raw again = watch("/db/main/info/day.json");
    admitted = again.readUntil("event: put\ndata: ", 2s);
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(admitted) << "the dropped watch's place is free again";
}

TEST_F(Transport, AWatchSendsTheValueItsChangesAndAuthRevokedOnExpiry) {
  User u = signUp("revoke@example.com", "revoke-password");
  Http h = as(u);
  ASSERT_EQ(h.put("/db/main/crashes/2021-03-07/" + u.uid + "/r.json", 1).status, 200);
  Raw w = watch("/db/main/crashes/2021-03-07/" + u.uid + "/r.json", u.idToken);
  ASSERT_TRUE(w.readUntil("\r\n\r\n"));
  EXPECT_EQ(w.buffer().rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_NE(w.buffer().find("Content-Type: text/event-stream"), std::string::npos);
  EXPECT_TRUE(w.readUntil("event: put\ndata: {\"data\":1,\"path\":\"/\"}\n\n"));
  ASSERT_EQ(h.put("/db/main/crashes/2021-03-07/" + u.uid + "/r.json", 2).status, 200);
  EXPECT_TRUE(w.readUntil("event: put\ndata: {\"data\":2,\"path\":\"/\"}\n\n"));

  // One second past an hour, which puts the watch's token beyond its life. The client signs in
  // again because its own token dates from the same time; its next write must not reach the old
  // watch.
  clockOffsetSeconds = 3601;
  Reply fresh =
      http().send("POST", v1("signInWithPassword"),
                  json{{"email", "revoke@example.com"}, {"password", "revoke-password"}}.dump());
  h.token = fresh.body.value("idToken", "");
  ASSERT_EQ(h.put("/db/main/crashes/2021-03-07/" + u.uid + "/r.json", 3).status, 200);
  EXPECT_TRUE(w.readUntil("event: auth_revoked\ndata: \"token expired\"\n\n"));
  // Reading to the close first puts everything the server sent into the buffer, so the two
  // searches below cover the whole stream.
  EXPECT_TRUE(w.closesWithin(5s));
  EXPECT_EQ(w.buffer().find("\"data\":3"), std::string::npos) << "nothing after expiry";
  EXPECT_NE(w.buffer().find("0\r\n\r\n"), std::string::npos) << "the chunked body ends properly";
}

TEST_F(Transport, AWatcherTooSlowToKeepUpIsToldToReadAgainAndDropped) {
  User u = signUp("slow@example.com");
  const std::string path = "/db/main/crashes/2021-03-07/" + u.uid + "/slow.json";
  // With a receive buffer this small, and no reads after the first event, the unsent changes pile
  // up on the server's side.
  Raw slow = watch(path, u.idToken, 4096);
  ASSERT_TRUE(slow.readUntil("event: put\ndata: {\"data\":null"));
  Raw keeping = watch(path, u.idToken);
  ASSERT_TRUE(keeping.readUntil("event: put\ndata: {\"data\":null"));
  // 4 MB of changes to a peer that reads none of them: far past what the server buffers for it.
  Http h = as(u);
  const std::string big = std::string(16 * 1024, 'x');
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(h.put(path, big + std::to_string(i)).status, 200) << i;
    // Reading along at every fourth change keeps this watch from falling behind, while the slow
    // one reads nothing until the writes are over.
    if (i % 4 == 0) {
      ASSERT_TRUE(keeping.readUntil(std::to_string(i) + "\",\"path\":\"/\"}")) << i;
    }
  }
  EXPECT_TRUE(
      slow.readUntil("event: resync\ndata: \"too far behind: read the value again\"\n\n", 20s));
  EXPECT_TRUE(slow.closesWithin(5s));
  EXPECT_EQ(slow.buffer().find("255\",\"path\""), std::string::npos)
      << "it was dropped before the last change";
  EXPECT_TRUE(keeping.readUntil(big + "255\",\"path\":\"/\"}")) << "a reader that keeps up goes on";
  Raw again = watch(path, u.idToken);
  EXPECT_TRUE(again.readUntil(big + "255\",\"path\":\"/\"}"))
      << "a new watch starts with the value";
}

TEST_F(Transport, ManyWatchesFollowManyWritesToTheLastValue) {
  User u = signUp("many@example.com");
  const std::string path = "/db/main/crashes/2021-03-07/" + u.uid + "/many.json";
  std::vector<Raw> watches;
  for (int i = 0; i < 200; ++i) {
    watches.push_back(watch(path, u.idToken));
  }
  for (auto& w : watches) {
    // All watches have their first value, null, before a writer starts, so none can miss a change
    // by opening late.
    ASSERT_TRUE(w.readUntil("event: put\ndata: {\"data\":null"));
  }
  // Writers race the streams being fed, so the last writes land while snapshots are taken.
  json last = json::object();
  std::vector<std::thread> writers;
  for (int t = 0; t < 10; ++t) {
    const std::string key = "w" + std::to_string(t);
    last[key] = 49;
    writers.emplace_back([&, key] {
      Http h = as(u);
      for (int i = 0; i < 50; ++i) {
        h.put("/db/main/crashes/2021-03-07/" + u.uid + "/many/" + key + ".json", i);
      }
    });
  }
  EXPECT_EQ(http().get("/ping").status, 204) << "requests answer while watches are fed";
  for (auto& t : writers) {
    t.join();
  }
  // Each watch is sent every change, so each ends with every writer's last one.
  std::size_t sawLast = 0;
  for (auto& w : watches) {
    bool all = true;
    for (const auto& [key, value] : last.items()) {
      // The buffer keeps what was read, so the writers' last events may come in any order: one
      // that arrived earlier is still found. After a miss the remaining keys of this watch are
      // skipped, which saves waiting out the limit for each.
      all = all && w.readUntil("event: put\ndata: {\"data\":49,\"path\":\"/" + key + "\"}");
    }
    sawLast += all ? 1 : 0;
  }
  EXPECT_EQ(sawLast, watches.size()) << "no watch loses a change";
}

TEST_F(Transport, ConnectionsBeyondTheCapAre503AndRequestsResumeOnceTheyGo) {
  restartWith({{"maxConnections", 40}});
  // The loops accept side by side, so which of the 41 is the one beyond the cap is not fixed.
  // Each starts a request head and never ends it: on a slow machine a silent one could reach
  // the idle limit and make room before the last is accepted.
  std::vector<Raw> idle;
  for (int i = 0; i < 41; ++i) {
    idle.emplace_back(server->port());
    idle.back().send("GET /ping HTTP/1.1\r\n");
  }
  int refused = 0;
  for (auto& c : idle) {
    // The 40 admitted peers don't count, whatever ends their unfinished heads: they give another
    // status, or 0 when no reply comes.
    refused += c.answer().status == 503 ? 1 : 0;
  }
  EXPECT_EQ(refused, 1) << "the one beyond the cap is answered at once, before any request";
  // Closing all of them frees the places, but the server may notice only after a while, hence the
  // retries.
  idle.clear();
  bool answered = false;
  for (int attempt = 0; attempt < 50 && !answered; ++attempt) {
    Raw c(server->port());
    c.send(get("/ping"));
    answered = c.answer().status == 204;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(answered);
}

std::size_t entriesIn(const char* dir) {
  std::size_t n = 0;
  // On /proc/self/fd the count includes the descriptor of the iterator itself. It does so both
  // before and after, so the comparison holds.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) {
    ++n;
  }
  return n;
}

TEST_F(Transport, StopLeavesNoThreadAndNoSocketBehind) {
  server->stop();
  const std::size_t threads = entriesIn("/proc/self/task");
  const std::size_t fds = entriesIn("/proc/self/fd");
  startServer();
  {
    User u = signUp("stop@example.com");
    std::vector<Raw> peers;
    for (int i = 0; i < 20; ++i) {
      peers.push_back(watch("/db/competition/leaderboard.json", u.idToken));
      peers.emplace_back(server->port());
      peers.back().send("GET /pi");
    }
    for (std::size_t i = 0; i < peers.size(); i += 2) {
      ASSERT_TRUE(peers[i].readUntil("event: put"));
    }
    // The server stops with all 40 peers still connected. They are destroyed at the end of the
    // block, before the counting, because their descriptors belong to this process too.
    server->stop();
    for (auto& p : peers) {
      EXPECT_TRUE(p.closesWithin(2s));
    }
  }
  EXPECT_EQ(entriesIn("/proc/self/task"), threads);
  EXPECT_EQ(entriesIn("/proc/self/fd"), fds);
  startServer();
}

} // namespace
} // namespace zv::server::testing
