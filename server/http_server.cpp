// The HTTP/1.1 transport: the parser, the route table, the event loop and its two thread pools.
// Only the loop thread touches sockets and connection state; the pools hand their results back
// through one inbox (a locked list and an eventfd), so nothing else here needs a lock.
#include "server/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zv::server {

namespace {

using Clock = std::chrono::steady_clock;

// Listener, wake-up eventfd and connections all share the one epoll data word, so their values
// must never meet. The smallest connection id is 16 * 64 + 0 = 1024, far above these two, and no
// connection ever gets id 0, which openStream() takes as "no connection behind this request".
constexpr std::uint64_t kListenId = 1;
constexpr std::uint64_t kWakeId = 2;
constexpr std::uint64_t kFirstConnectionId = 16;
// Connection ids carry their loop's index in their low bits.
constexpr std::uint64_t kMaxLoops = 64;
// A stream whose peer is this far behind is not fed again until it catches up.
constexpr std::size_t kStreamBacklog = 256 * 1024;
// Bytes a stream's peer may send us (it should send nothing) before it is dropped.
constexpr std::size_t kStreamInput = 64 * 1024;
// Bounds the work of walkChunks(), which starts again from the first chunk each time more of an
// unfinished chunked body arrives. Without it a body sent in one-byte chunks would make each pass
// long while staying under maxBody.
constexpr std::size_t kMaxChunks = 16384;
constexpr std::size_t kMaxChunkLine = 1024;
// A refused request's body is read and thrown away for at most this long, so that the peer
// gets to read our answer instead of a reset.
constexpr auto kMaxDrain = std::chrono::seconds(30);
// Descriptors that listen() keeps back from client connections, so that the rest of the process
// can still open files and sockets when the server is full.
constexpr int kFdReserve = 256;

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

// Looks for one item of a comma-separated header value, ignoring case and the blanks around items.
// "keep-alive, Close" holds the token "close", but "closed" does not, since whole items are
// compared. An empty list is one empty item and matches no real token.
bool hasToken(std::string_view list, std::string_view token) {
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t comma = list.find(',', start);
    std::string_view item =
        list.substr(start, comma == std::string_view::npos ? list.npos : comma - start);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) {
      item.remove_prefix(1);
    }
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) {
      item.remove_suffix(1);
    }
    if (equalsNoCase(item, token)) {
      return true;
    }
    if (comma == std::string_view::npos) {
      break;
    }
    start = comma + 1;
  }
  return false;
}

// Returns -1 for anything that is not a hex digit, so callers test the sign before they use the
// value.
int hexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// %XX escapes; a malformed escape stays as it is.
std::string decodeUrl(std::string_view s, bool plusIsSpace) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Both digits have to lie inside the string: "%41" becomes "A", while "%4" at the end or "%zz"
    // falls through and is copied byte by byte.
    if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else if (plusIsSpace && s[i] == '+') {
      out += ' ';
    } else {
      out += s[i];
    }
  }
  return out;
}

// The characters a header name may have. A space and a colon are not among them, so "Host : x" is
// refused rather than read as a header called "Host ".
bool isTokenChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
    s.remove_suffix(1);
  }
  return s;
}

// The line starting at `pos` without its "\n" or "\r\n"; npos in `next` when incomplete.
std::string_view lineAt(std::string_view bytes, std::size_t pos, std::size_t& next) {
  std::size_t nl = bytes.find('\n', pos);
  if (nl == std::string_view::npos) {
    next = std::string_view::npos;
    return {};
  }
  next = nl + 1;
  std::string_view line = bytes.substr(pos, nl - pos);
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  return line;
}

// The status is the HTTP code the peer is refused with; nothing is marked as consumed, as the
// connection is not read as HTTP any further.
ParseResult invalid(int status) {
  ParseResult r;
  r.status = ParseStatus::Invalid;
  r.error = status;
  return r;
}

// Walks a chunked body from `pos`; collects it into `body` when given. Complete with the end
// in `consumed`, or Incomplete, or Invalid.
ParseResult walkChunks(std::string_view bytes, std::size_t pos, const HttpLimits& limits,
                       std::string* body) {
  std::size_t total = 0;
  for (std::size_t chunks = 0;; ++chunks) {
    if (chunks > kMaxChunks) {
      return invalid(400);
    }
    std::size_t next;
    std::string_view line = lineAt(bytes, pos, next);
    if (next == std::string_view::npos) {
      // An unfinished size line may simply be on its way, but one longer than this will never be a
      // sensible size, so it is not waited for.
      return bytes.size() - pos > kMaxChunkLine ? invalid(400) : ParseResult{};
    }
    std::string_view digits = trimmed(line.substr(0, line.find(';')));
    // Eight hex digits are at most 0xffffffff, so the sum below cannot overflow. Longer numbers
    // count as too large without being worked out, even when they are only padded with zeros.
    if (digits.empty() || digits.size() > 8) {
      return invalid(digits.size() > 8 ? 413 : 400);
    }
    std::size_t size = 0;
    for (char c : digits) {
      if (hexValue(c) < 0) {
        return invalid(400);
      }
      size = size * 16 + static_cast<std::size_t>(hexValue(c));
    }
    // Written as a subtraction so that it cannot wrap: total never exceeds maxBody, because each
    // chunk passed this same test before it was added.
    if (size > limits.maxBody - total) {
      return invalid(413);
    }
    pos = next;
    if (size == 0) {
      // The trailer section ends at the first empty line, which directly follows the 0 chunk when
      // there are no trailers. It has the head's size limit, as otherwise a peer could send
      // trailer lines without end.
      while (true) { // trailers, ignored
        std::string_view trailer = lineAt(bytes, pos, next);
        if (next == std::string_view::npos) {
          return bytes.size() - pos > limits.maxHead ? invalid(431) : ParseResult{};
        }
        pos = next;
        if (trailer.empty()) {
          ParseResult done;
          done.status = ParseStatus::Complete;
          done.consumed = pos;
          return done;
        }
      }
    }
    // The one extra byte is the first of the line end after the data; without it the check below
    // could not tell "\r\n" from "\n" and would read past the buffer.
    if (bytes.size() < pos + size + 1) {
      return {};
    }
    if (body != nullptr) {
      body->append(bytes.substr(pos, size));
    }
    total += size;
    pos += size;
    if (bytes[pos] == '\r') {
      if (bytes.size() < pos + 2) {
        return {};
      }
      if (bytes[pos + 1] != '\n') {
        return invalid(400);
      }
      pos += 2;
    } else if (bytes[pos] == '\n') {
      pos += 1;
    } else {
      return invalid(400);
    }
  }
}

const char* reasonOf(int status) {
  switch (status) {
  case 100:
    return "Continue";
  case 200:
    return "OK";
  case 201:
    return "Created";
  case 204:
    return "No Content";
  case 304:
    return "Not Modified";
  case 400:
    return "Bad Request";
  case 401:
    return "Unauthorized";
  case 403:
    return "Forbidden";
  case 404:
    return "Not Found";
  case 405:
    return "Method Not Allowed";
  case 408:
    return "Request Timeout";
  case 409:
    return "Conflict";
  case 412:
    return "Precondition Failed";
  case 413:
    return "Payload Too Large";
  case 429:
    return "Too Many Requests";
  case 431:
    return "Request Header Fields Too Large";
  case 500:
    return "Internal Server Error";
  case 501:
    return "Not Implemented";
  case 503:
    return "Service Unavailable";
  case 505:
    return "HTTP Version Not Supported";
  default:
    return "Status";
  }
}

// Leaves the head open: the caller adds its framing headers and the blank line. serialize() does
// so for whole answers and answerOnWorker() for streams, whose length is not known.
std::string statusLineAndHeaders(const httplib::Response& res) {
  std::string out = "HTTP/1.1 " + std::to_string(res.status) + " " + reasonOf(res.status) + "\r\n";
  for (const auto& [name, value] : res.headers) {
    // The framing is ours to set, and no header may break the head open.
    if (equalsNoCase(name, "Content-Length") || equalsNoCase(name, "Connection") ||
        equalsNoCase(name, "Transfer-Encoding") ||
        name.find_first_of("\r\n") != std::string::npos ||
        value.find_first_of("\r\n") != std::string::npos) {
      continue;
    }
    out += name;
    out += ": ";
    out += value;
    out += "\r\n";
  }
  return out;
}

std::string serialize(const httplib::Response& res, const HttpRequest& req) {
  std::string out = statusLineAndHeaders(res);
  // These statuses have no body by the HTTP rules, so neither a length nor bytes may follow. A
  // client would take stray bytes for the start of the next answer.
  const bool bodyless = res.status < 200 || res.status == 204 || res.status == 304;
  if (!bodyless) {
    out += "Content-Length: " + std::to_string(res.body.size()) + "\r\n";
  }
  // Only the departure from each version's default is written out: HTTP/1.1 connections stay open
  // unless told otherwise, HTTP/1.0 ones close unless told otherwise.
  if (!req.keepAlive) {
    out += "Connection: close\r\n";
  } else if (req.version == "HTTP/1.0") {
    out += "Connection: keep-alive\r\n";
  }
  out += "\r\n";
  // A HEAD answer still carries the Content-Length that GET would have had, but none of the bytes.
  if (!bodyless && req.method != "HEAD") {
    out += res.body;
  }
  return out;
}

// Ten bytes come out as "a\r\n", the bytes, "\r\n". Must not be called with an empty string: that
// gives "0\r\n\r\n", which ends the whole body. deliver() checks for this before it calls.
std::string chunkOf(const std::string& bytes) {
  char size[24];
  std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
  return size + bytes + "\r\n";
}

// For families other than IPv4 and IPv6 the text is empty and `port` keeps the value it had.
std::string addressOf(const sockaddr_storage& ss, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (ss.ss_family == AF_INET) {
    const auto& a = reinterpret_cast<const sockaddr_in&>(ss);
    ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    port = ntohs(a.sin_port);
  } else if (ss.ss_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6&>(ss);
    ::inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
    port = ntohs(a.sin6_port);
  }
  return text;
}

// A fixed set of threads working through one queue.
class WorkerPool {
public:
  ~WorkerPool() { stop(false); }

  // Call while no thread of the pool is running, as stopping_ is reset here without the lock.
  void start(std::size_t threads) {
    stopping_ = false;
    for (std::size_t i = 0; i < threads; ++i) {
      threads_.emplace_back([this] { work(); });
    }
  }

  void post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    cv_.notify_one();
  }

  // Joins every thread; tasks still queued run first when `finishQueued`, else are dropped.
  void stop(bool finishQueued) {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      if (!finishQueued) {
        tasks_.clear();
      }
    }
    cv_.notify_all();
    for (auto& t : threads_) {
      t.join();
    }
    threads_.clear();
  }

private:
  // A thread leaves only when the queue is empty, so after stop(true) the remaining tasks still
  // run, and after stop(false) there are none left. The task runs outside the lock, or the pool
  // would do one thing at a time. An exception that escapes a task ends the process, so tasks that
  // call handlers which may throw catch them themselves.
  void work() {
    while (true) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty()) {
          return;
        }
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

// One type for all three kinds, so that a single list keeps their order. `connection` is filled in
// for Answer only; Wake and Produced find their connection through `stream`.
struct Message {
  enum class Kind { Answer, Wake, Produced } kind = Kind::Answer;
  std::uint64_t connection = 0;
  std::string bytes;
  bool keepAlive = true;    // Answer
  bool failed = false;      // Answer: the peer was gone when the worker wrote to it
  bool opensStream = false; // Answer: `stream` starts; otherwise `stream` was refused
  bool end = false;         // Produced
  std::shared_ptr<HttpStream::Core> stream;
};

// What the pools and the streams' wakers hand to the loop.
struct Inbox {
  std::mutex mutex;
  std::vector<Message> messages;
  int eventFd = -1;
  // Set by the last take(true) in HttpServer::stop(). Later posts are dropped, so a waker that
  // outlives the server cannot write to an event descriptor that has been closed and perhaps given
  // out again.
  bool closed = false;
  // The eventfd has been written since the last take, so further posts need no system call: a
  // hundred messages between two takes cost one write.
  bool rung = false;
  bool wanted = false; // the loop is waiting for an answer it has not got yet

  // A message that is not `urgent` waits for the loop's next wake-up, whatever wakes it: a
  // fully sent answer only has to be known before the connection's next request is read, and
  // that request's arrival wakes the loop anyway (see takeOrWant for when it came too early).
  void post(Message m, bool urgent = true) {
    std::lock_guard lock(mutex);
    if (closed) {
      return;
    }
    messages.push_back(std::move(m));
    // `wanted` overrides a message that is not urgent: the loop has looked, found nothing and
    // relies on being woken for it.
    if ((urgent || wanted) && !rung) {
      rung = true;
      ring();
    }
  }
  void ring() const {
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(eventFd, &one, sizeof one);
  }
  // Empties the list in one step, so messages are handled without holding the lock and a handler
  // that posts in the meantime does not deadlock. With `close` set it is the last take.
  std::vector<Message> take(bool close) {
    std::lock_guard lock(mutex);
    closed = closed || close;
    rung = false;
    wanted = false;
    return std::exchange(messages, {});
  }
  // What there is; when nothing, the next message rings, urgent or not.
  std::vector<Message> takeOrWant() {
    std::lock_guard lock(mutex);
    if (messages.empty()) {
      wanted = true;
      return {};
    }
    rung = false;
    wanted = false;
    return std::exchange(messages, {});
  }
};

} // namespace

struct HttpStream::Core {
  std::shared_ptr<Inbox> inbox;
  // Set by wake() on any thread and cleared when the loop delivers the message, so at most one
  // Wake per stream waits in the inbox however often the value changes.
  std::atomic<bool> wakeQueued{false};
  StreamHandler handler;
  std::uint64_t connection = 0;
  std::string address;
  bool chunked = true;
  // The loop's own from here on.
  bool attached = false;
  // True from posting a produce() until the loop handles its Produced message. It keeps produce()
  // from running twice at once for one stream, and keeps close() from finishing a stream whose
  // produce() may still be at work.
  bool running = false;
  bool wakePending = true; // the first produce() sends the value
  bool tickPending = false;
  // `ending` means the last bytes are queued and produce() is not called again; `over` means
  // finish() has given back the stream's place, and makes a second finish() do nothing.
  bool ending = false;
  bool over = false;
  Clock::time_point lastSent;
};

// May be called from any thread and before the stream is attached. It carries no data, it only
// asks for another produce(), so several calls may end in a single one. A wake that arrives after
// the flag was cleared posts again, so the newest change is never lost.
void HttpStream::wake() {
  if (!core_->wakeQueued.exchange(true)) {
    Message m;
    m.kind = Message::Kind::Wake;
    m.stream = core_;
    core_->inbox->post(std::move(m));
  }
}

namespace {

struct Connection {
  int fd = -1;
  std::uint64_t id = 0;
  std::string address;
  int port = 0;
  std::string localAddress;
  int localPort = 0;
  // Bytes received but not yet parsed. They may hold the start of the next request, or several
  // requests sent without waiting; parse() takes one at a time off the front.
  std::string in;
  std::size_t headScanned = 0;
  bool headSeen = false;
  // Size `in` must reach before parsing again is worth the effort, once the head has named a
  // Content-Length; 0 when unknown, as for chunked bodies. sweep() also picks its time limit by
  // it.
  std::size_t needed = 0;
  std::string out;
  std::size_t outSent = 0;
  // Epoll is edge-triggered and reports new data once. This remembers that the socket may still
  // hold some, until recv() says EAGAIN, so that reading can stop for a busy request and go on
  // later without a new event.
  bool readable = false;
  bool busy = false;
  bool closeAfterWrite = false;
  // An error answer was given; whatever still arrives is read and dropped until the peer closes or
  // sweep() loses patience.
  bool draining = false;
  bool sentContinue = false;
  std::size_t ignored = 0;
  Clock::time_point lastActivity, requestStart, lastRead, lastWrite, drainStart;
  std::shared_ptr<HttpStream::Core> stream;
  bool pendingOut() const { return outSent < out.size(); }
  // One request at a time, and the next only once the last answer is out: while a request is
  // busy its worker writes the answer to the socket itself, so the loop must not.
  bool waiting() const { return !stream && !draining && (busy || pendingOut()); }
};

} // namespace

struct HttpServer::Impl {
  struct Route {
    std::string method;
    std::regex pattern;
    Handler handler;
  };
  HttpLimits limits;
  // Read by the request threads without a lock, so routes, error handler and limits have to be in
  // place before listen().
  std::vector<Route> routes;
  Handler errorHandler;

  int listenFd = -1;
  std::atomic<bool> stopping{false};
  bool stopped = false; // after stop() joined every thread: ended() runs inline
  WorkerPool requests;
  WorkerPool streams;
  std::size_t maxConnections = 0;
  std::string busyReply;

  std::atomic<std::size_t> connectionCount{0};
  // Shared by the loops. The loop's index is put into the low bits when a connection is accepted:
  // the first one on loop 3 gets 16 * 64 + 3 = 1027, and 1027 % 64 leads openStream() back to loop
  // 3. Ids are not used twice, so a late message or event cannot hit a newer connection that got
  // the same descriptor.
  std::atomic<std::uint64_t> nextId{kFirstConnectionId};

  // Guards the two stream counts, which request threads raise in openStream() and loop threads
  // lower in finish().
  std::mutex capMutex;
  std::size_t streamCount = 0;
  std::map<std::string, std::size_t> streamsByAddress;

  HttpServer& owner;
  explicit Impl(HttpServer& o) : owner(o) {}

  // Runs the error handler on the calling loop's thread, while dispatch() runs it on the request
  // threads, so it must stand being called from several at once. If it throws, the status is still
  // sent, with no body. The connection always closes after this answer, since there is no telling
  // where a next request would start.
  std::string errorReply(int status, HttpRequest& req) {
    httplib::Response res;
    res.status = status;
    if (errorHandler) {
      try {
        errorHandler(req, res);
      } catch (const std::exception&) {
        res.body.clear();
      }
    }
    req.keepAlive = false;
    return serialize(res, req);
  }

  // --- streams ---------------------------------------------------------------------------------

  void finish(const std::shared_ptr<HttpStream::Core>& core) {
    if (core->over) {
      return;
    }
    core->over = true;
    {
      std::lock_guard lock(capMutex);
      --streamCount;
      auto it = streamsByAddress.find(core->address);
      if (it != streamsByAddress.end() && --it->second == 0) {
        // Addresses without streams are removed, or the map would grow with each address ever
        // seen.
        streamsByAddress.erase(it);
      }
    }
    if (!core->handler.ended) {
      return;
    }
    // After stop() the pool has no threads left that would run the task.
    if (stopped) {
      core->handler.ended();
    } else {
      // ended() may wait for a lock a long write holds; the loop must not.
      streams.post([core] { core->handler.ended(); });
    }
  }

  // Starts the next produce() when there is a reason for one and nothing speaks against it. The
  // reason stays noted in wakePending or tickPending when it returns early; flush() calls it again
  // once all output is out, so a slow peer gets one newer value later instead of a growing queue.
  void schedule(Connection& c) {
    auto& core = c.stream;
    if (!core || core->running || core->ending || core->over ||
        !(core->wakePending || core->tickPending) || c.out.size() - c.outSent > kStreamBacklog) {
      return;
    }
    // A wake outranks a tick: if both are due, one produce(false) serves both.
    const bool tick = !core->wakePending;
    core->wakePending = false;
    core->tickPending = false;
    core->running = true;
    streams.post([this, core, tick] {
      StreamChunk chunk;
      // While stopping, stream tasks still in the queue run without calling the handler, so stop()
      // does not wait for each of them to build a value.
      if (stopping) {
        chunk.end = true;
      } else {
        try {
          chunk = core->handler.produce(tick);
        } catch (const std::exception&) {
          chunk = {"", true};
        }
      }
      Message m;
      m.kind = Message::Kind::Produced;
      m.bytes = std::move(chunk.bytes);
      m.end = chunk.end;
      m.stream = core;
      core->inbox->post(std::move(m));
    });
  }

  // Runs the request and writes what the socket takes at once, saving the answer a trip
  // through the loop; the loop sends the rest.
  void answerOnWorker(HttpRequest& req, int fd, Inbox& inbox) {
    httplib::Response res = owner.dispatch(req);
    Message m;
    m.connection = req.connection;
    if (req.stream) {
      m.stream = req.stream->core_;
      // A handler may open a stream and then answer with an error, or throw, which dispatch()
      // turns into 500. The stream then travels along only so that deliver() can finish it.
      m.opensStream = res.status < 400;
    }
    if (m.opensStream) {
      std::string head = statusLineAndHeaders(res);
      if (m.stream->chunked) {
        head += "Transfer-Encoding: chunked\r\n";
      }
      m.bytes = head + "Connection: close\r\n\r\n";
      m.keepAlive = false;
    } else {
      m.bytes = serialize(res, req);
      m.keepAlive = req.keepAlive;
    }
    std::size_t sent = 0;
    while (sent < m.bytes.size()) {
      ssize_t n =
          ::send(fd, m.bytes.data() + sent, m.bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        // A full socket buffer is not a failure: the loop sends the rest when the socket takes
        // more.
        m.failed = n < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
        break;
      }
    }
    m.bytes.erase(0, sent);
    // The loop has something to do at once in these cases: send the rest, start or finish a
    // stream, or close. Otherwise the message only clears `busy` and can wait.
    const bool urgent = !m.bytes.empty() || m.stream || m.failed || !m.keepAlive;
    inbox.post(std::move(m), urgent);
  }

  // One event loop: its own epoll set, inbox and connections, on its own thread.
  struct Loop {
    Impl& s;
    std::size_t index;
    int epollFd = -1;
    std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
    std::thread thread;
    std::unordered_map<std::uint64_t, std::unique_ptr<Connection>> connections;
    bool acceptPaused = false;
    bool answerMissed = false;
    Clock::time_point now, lastSweep;

    Loop(Impl& server, std::size_t i) : s(server), index(i) {}

    // --- connections -----------------------------------------------------------------------------

    Connection* find(std::uint64_t id) {
      auto it = connections.find(id);
      return it == connections.end() ? nullptr : it->second.get();
    }

    // `c` is destroyed here, so callers must not touch it afterwards; that is what the false
    // results of flush(), read() and parse() tell them. The stream is moved out first because the
    // erase would take it along.
    void close(Connection& c) {
      ::close(c.fd);
      auto core = std::move(c.stream);
      connections.erase(c.id);
      --s.connectionCount;
      // If a produce() is still running, its Produced message finds no connection and finishes the
      // stream then. After stop() no such message will be handled any more, so it is finished
      // here.
      if (core && (!core->running || s.stopped)) {
        s.finish(core);
      }
    }

    void append(Connection& c, std::string_view bytes) {
      // New output after a quiet time starts the stall clock afresh; otherwise the pause before it
      // would count as a peer that does not read.
      if (!c.pendingOut()) {
        c.out.clear();
        c.outSent = 0;
        c.lastWrite = now;
      } else if (c.outSent > (1u << 20)) {
        c.out.erase(0, c.outSent);
        c.outSent = 0;
      }
      c.out.append(bytes);
    }

    // Writes what it can; false when the connection is gone.
    bool flush(Connection& c) {
      const bool had = c.pendingOut();
      while (c.pendingOut()) {
        ssize_t n = ::send(c.fd, c.out.data() + c.outSent, c.out.size() - c.outSent, MSG_NOSIGNAL);
        if (n > 0) {
          c.outSent += static_cast<std::size_t>(n);
          c.lastWrite = now;
        } else if (n < 0 && errno == EINTR) {
          continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
          // Not done, but nothing is lost: EPOLLOUT will report when the socket takes more, and
          // run() calls flush() again.
          return true;
        } else {
          close(c);
          return false;
        }
      }
      if (had) {
        c.out.clear();
        c.outSent = 0;
        c.lastActivity = now;
      }
      if (c.closeAfterWrite) {
        if (!c.draining) {
          close(c);
          return false;
        }
        ::shutdown(c.fd, SHUT_WR);
        c.closeAfterWrite = false;
      }
      // Reached only with all output gone, which is when a stream that was held back for its
      // backlog may produce again.
      s.schedule(c);
      return true;
    }

    // Answers with an error and closes once the peer has stopped sending.
    bool refuse(Connection& c, int status, HttpRequest& req) {
      append(c, s.errorReply(status, req));
      c.in.clear();
      c.draining = true;
      c.drainStart = now;
      c.closeAfterWrite = true;
      return flush(c);
    }

    bool headArrived(Connection& c) {
      if (c.headSeen) {
        return true;
      }
      // The end of the head can be split between two reads. If the last one stopped after "\n\r",
      // its "\n" lies two bytes back, so the search starts there. Anything earlier was already
      // ruled out, which keeps a head that arrives byte by byte from being searched from the front
      // each time.
      std::size_t from = c.headScanned >= 2 ? c.headScanned - 2 : 0;
      c.headScanned = c.in.size();
      std::string_view in = c.in;
      for (std::size_t nl = in.find('\n', from); nl != std::string_view::npos;
           nl = in.find('\n', nl + 1)) {
        if ((nl + 1 < in.size() && in[nl + 1] == '\n') ||
            (nl + 2 < in.size() && in[nl + 1] == '\r' && in[nl + 2] == '\n')) {
          c.headSeen = true;
          return true;
        }
      }
      return false;
    }

    // Takes at most one request out of `in` and hands it to the request threads; later ones stay
    // until its answer is out, so answers leave in the order of the requests. Returns false only
    // when the connection is gone; true also covers "nothing to do yet".
    bool parse(Connection& c) {
      if (c.waiting() || c.stream || c.draining || c.in.empty() ||
          (c.needed != 0 && c.in.size() < c.needed)) {
        return true;
      }
      if (!headArrived(c)) {
        if (c.in.size() > s.limits.maxHead) {
          HttpRequest req;
          return refuse(c, 431, req);
        }
        return true;
      }
      auto req = std::make_shared<HttpRequest>();
      ParseResult p = parseHttpRequest(c.in, s.limits, *req);
      if (p.status == ParseStatus::Incomplete) {
        c.needed = p.needed;
        // Sent once per request. A chunked body leaves `needed` at 0 and is parsed again with each
        // read, which would otherwise repeat the interim answer.
        if (p.expectsContinue && !c.sentContinue) {
          c.sentContinue = true;
          append(c, "HTTP/1.1 100 Continue\r\n\r\n");
          return flush(c);
        }
        return true;
      }
      if (p.status == ParseStatus::Invalid) {
        return refuse(c, p.error, *req);
      }
      c.in.erase(0, p.consumed);
      c.needed = 0;
      c.headScanned = 0;
      c.headSeen = false;
      c.sentContinue = false;
      c.requestStart = now;
      req->remote_addr = c.address;
      req->remote_port = c.port;
      req->local_addr = c.localAddress;
      req->local_port = c.localPort;
      req->connection = c.id;
      // Has to be set before the task is posted: from then on a worker may be writing to this
      // socket.
      c.busy = true;
      s.requests.post([this, req, fd = c.fd] { s.answerOnWorker(*req, fd, *inbox); });
      return true;
    }

    // Goes on with requests that waited for the last answer to go out.
    void resume(Connection& c) {
      if (!c.waiting() && parse(c)) {
        // Without this call, data that arrived during the last answer would lie in the socket
        // unseen, as its edge was reported long ago and will not come again.
        read(c);
      }
    }

    // Reads what there is; false when the connection is gone.
    bool read(Connection& c) {
      char buf[64 * 1024];
      while (c.readable) {
        if (c.waiting()) {
          // The rest waits in the socket. A request that came this soon may have overtaken
          // its connection's last answer on the way to the inbox.
          answerMissed = answerMissed || c.busy;
          return true;
        }
        ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
        if (n > 0) {
          c.lastRead = now;
          if (c.stream || c.draining) {
            c.ignored += static_cast<std::size_t>(n);
            // The count only matters for streams; a refused request may send on until sweep() ends
            // it by time.
            if (c.stream && c.ignored > kStreamInput) {
              close(c);
              return false;
            }
            continue;
          }
          if (c.in.empty()) {
            c.requestStart = now;
          }
          c.in.append(buf, static_cast<std::size_t>(n));
          if (!parse(c)) {
            return false;
          }
        } else if (n == 0) {
          // A stream's peer never half-closes to read on: gone means gone, now.
          if (c.pendingOut() && !c.draining && !c.stream) {
            c.readable = false;
            c.closeAfterWrite = true;
            return true;
          }
          close(c);
          return false;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
          c.readable = false;
        } else if (errno != EINTR) {
          close(c);
          return false;
        }
      }
      return true;
    }

    // The listener is edge-triggered as well, so it must be emptied until EAGAIN; a connection
    // left in the queue might not be reported again.
    void acceptAll() {
      acceptPaused = false;
      while (true) {
        sockaddr_storage ss{};
        socklen_t len = sizeof ss;
        int fd = ::accept4(s.listenFd, reinterpret_cast<sockaddr*>(&ss), &len,
                           SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
          if (errno == EINTR || errno == ECONNABORTED) {
            continue;
          }
          // Out of descriptors or memory: try again at the next sweep instead of spinning.
          acceptPaused = errno != EAGAIN && errno != EWOULDBLOCK;
          return;
        }
        // The loops accept side by side: a place is taken in the same step that counts, or two
        // of them could both see room for one.
        std::size_t open = s.connectionCount.load();
        while (open < s.maxConnections &&
               !s.connectionCount.compare_exchange_weak(open, open + 1)) {
        }
        // The place was not taken in this case, so the count stays as it is. The reply was built
        // in listen() and costs nothing but the send.
        if (open >= s.maxConnections) {
          [[maybe_unused]] auto n =
              ::send(fd, s.busyReply.data(), s.busyReply.size(), MSG_NOSIGNAL);
          ::close(fd);
          continue;
        }
        int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        c->id = s.nextId++ * kMaxLoops + index;
        c->address = addressOf(ss, c->port);
        sockaddr_storage local{};
        socklen_t localLen = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) == 0) {
          c->localAddress = addressOf(local, c->localPort);
        }
        c->lastActivity = c->lastRead = c->requestStart = now;
        epoll_event ev{};
        // Registered once for both directions and never changed again. Edge triggering makes that
        // cheap, as an idle writable socket does not wake the loop over and over.
        ev.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
        ev.data.u64 = c->id;
        if (::epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev) != 0) {
          ::close(fd);
          // Gives back the place taken above, since close() will never see this connection.
          --s.connectionCount;
          continue;
        }
        connections.emplace(c->id, std::move(c));
      }
    }

    // --- the inbox -------------------------------------------------------------------------------

    void deliver(Message& m) {
      switch (m.kind) {
      case Message::Kind::Answer: {
        Connection* c = find(m.connection);
        // The stream was refused, or there is nobody left to send it to. It was never attached to
        // a connection, so close() would not finish it and it has to happen here.
        if (m.stream && (!m.opensStream || c == nullptr || m.failed)) {
          s.finish(m.stream);
        }
        if (c == nullptr) {
          return;
        }
        c->busy = false;
        c->lastActivity = now;
        if (m.failed) {
          close(*c);
          return;
        }
        append(*c, m.bytes);
        if (m.opensStream) {
          c->stream = m.stream;
          c->stream->attached = true;
          c->stream->lastSent = now;
          // What a peer sent after the request that opened the stream is of no use: the connection
          // ends with the stream.
          c->in.clear();
        } else if (!m.keepAlive) {
          c->closeAfterWrite = true;
        }
        if (flush(*c)) {
          resume(*c);
        }
        return;
      }
      case Message::Kind::Wake: {
        auto& core = m.stream;
        // Cleared before anything is scheduled, so that a change made while produce() runs posts a
        // new Wake and leads to one more run.
        core->wakeQueued = false;
        core->wakePending = true;
        // Before the Answer has attached the stream there is nothing to write to. wakePending
        // stays set, and the flush() that sends the head starts the first produce().
        if (Connection* c = core->attached ? find(core->connection) : nullptr) {
          s.schedule(*c);
        }
        return;
      }
      case Message::Kind::Produced: {
        auto& core = m.stream;
        core->running = false;
        Connection* c = find(core->connection);
        // The connection closed while produce() ran, and close() left the finishing to this
        // message.
        if (c == nullptr || c->stream != core) {
          s.finish(core);
          return;
        }
        if (!m.bytes.empty()) {
          append(*c, core->chunked ? chunkOf(m.bytes) : m.bytes);
          core->lastSent = now;
        }
        if (m.end) {
          core->ending = true;
          if (core->chunked) {
            // The 0 chunk tells the client that the body is complete and not cut off. HTTP/1.0
            // peers have no chunks and see the end by the close.
            append(*c, "0\r\n\r\n");
          }
          c->closeAfterWrite = true;
        }
        // Also starts the next produce() through schedule(), if a wake or tick came in while this
        // one ran.
        flush(*c);
        return;
      }
      }
    }

    void sweep() {
      lastSweep = now;
      if (acceptPaused) {
        acceptAll();
      }
      // Collected first and closed after the loop, because close() erases from the map that is
      // being walked.
      std::vector<Connection*> expired;
      for (auto& [id, cp] : connections) {
        Connection& c = *cp;
        if (c.busy) {
          continue; // its worker may be writing to the socket
        }
        if (c.pendingOut() && now - c.lastWrite > s.limits.stalledWrite) {
          expired.push_back(&c);
        } else if (c.stream) {
          if (!c.stream->running && now - c.stream->lastSent >= s.limits.streamTick) {
            c.stream->tickPending = true;
            // Set already when the tick is asked for, or each sweep until the result arrives would
            // ask again.
            c.stream->lastSent = now;
            s.schedule(c);
          }
        } else if (c.draining) {
          if (now - c.lastRead > s.limits.request || now - c.drainStart > kMaxDrain) {
            expired.push_back(&c);
          }
        } else if (c.pendingOut()) {
          continue;
        } else if (c.in.empty()) {
          if (now - c.lastActivity > s.limits.idle) {
            expired.push_back(&c);
          }
        } else if (c.needed == 0 ? now - c.requestStart > s.limits.request
                                 : now - c.lastRead > s.limits.request) {
          expired.push_back(&c);
        }
      }
      for (Connection* c : expired) {
        close(*c);
      }
    }

    void run() {
      std::vector<epoll_event> events(512);
      while (!s.stopping) {
        // The timeout lets sweep() run on a quiet server; on a busy one the check at the end of
        // the loop does that.
        int n = ::epoll_wait(epollFd, events.data(), static_cast<int>(events.size()), 250);
        now = Clock::now();
        // The ring is read before the inbox is taken, so a message posted after the take
        // rings again.
        for (int i = 0; i < n; ++i) {
          if (events[static_cast<std::size_t>(i)].data.u64 == kWakeId) {
            std::uint64_t count;
            [[maybe_unused]] auto r = ::read(inbox->eventFd, &count, sizeof count);
          }
        }
        // Answers come before socket events, so that `busy` is already cleared when the same
        // connection's next request is read below.
        for (auto& m : inbox->take(false)) {
          deliver(m);
        }
        for (int i = 0; i < n; ++i) {
          const std::uint64_t id = events[static_cast<std::size_t>(i)].data.u64;
          const std::uint32_t ev = events[static_cast<std::size_t>(i)].events;
          if (id == kListenId) {
            // An event can name a connection that an earlier message or event of this round has
            // closed; find() then returns null and it is skipped.
            acceptAll();
          } else if (Connection* c = find(id)) {
            if ((ev & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0) {
              c->readable = true;
              if (!read(*c)) {
                continue;
              }
            }
            if ((ev & (EPOLLOUT | EPOLLHUP | EPOLLERR)) != 0 && flush(*c)) {
              resume(*c);
            }
          }
        }
        // A request was met on a connection still marked busy. Its answer may have been posted
        // without a ring just after the take above, so the inbox is looked at once more; if it is
        // empty, takeOrWant() makes the next message ring.
        if (answerMissed) {
          answerMissed = false;
          for (auto& m : inbox->takeOrWant()) {
            deliver(m);
          }
        }
        if (now - lastSweep >= std::chrono::milliseconds(250)) {
          sweep();
        }
      }
    }
  };
  std::vector<std::unique_ptr<Loop>> loops;
};

// Works on everything received so far and keeps no state: Incomplete means call again with more
// bytes and a fresh `into`. The views point into `bytes`, while all that goes into `into` is
// copied. On Invalid, `into` may be partly filled, depending on how far parsing came.
ParseResult parseHttpRequest(std::string_view bytes, const HttpLimits& limits, HttpRequest& into) {
  std::size_t start = 0;
  while (start < bytes.size() && (bytes[start] == '\r' || bytes[start] == '\n')) {
    ++start; // stray line ends between requests
  }
  std::size_t pos = start;
  std::size_t next;
  std::string_view requestLine = lineAt(bytes, pos, next);
  std::vector<std::string_view> lines;
  while (next != std::string_view::npos) {
    pos = next;
    std::string_view line = lineAt(bytes, pos, next);
    if (next == std::string_view::npos) {
      break;
    }
    if (line.empty()) {
      break;
    }
    lines.push_back(line);
  }
  if (next == std::string_view::npos) {
    return bytes.size() > limits.maxHead ? invalid(431) : ParseResult{};
  }
  const std::size_t bodyStart = next;
  if (bodyStart > limits.maxHead) {
    return invalid(431);
  }

  // Exactly two spaces are allowed. In "GET /a HTTP/1.1" they are at 3 and 6, so the target is the
  // 2 bytes from 4. With no first space sp2 becomes npos as well, and one check covers both.
  const std::size_t sp1 = requestLine.find(' ');
  const std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : requestLine.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos || requestLine.find(' ', sp2 + 1) != std::string_view::npos) {
    return invalid(400);
  }
  std::string_view method = requestLine.substr(0, sp1);
  std::string_view target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
  std::string_view version = requestLine.substr(sp2 + 1);
  if (method.empty() || method.size() > 16 ||
      !std::all_of(method.begin(), method.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
    return invalid(400);
  }
  if (target.empty() || target[0] != '/' || std::any_of(target.begin(), target.end(), [](char c) {
        return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f;
      })) {
    return invalid(400);
  }
  if (version != "HTTP/1.1" && version != "HTTP/1.0") {
    return invalid(version.rfind("HTTP/", 0) == 0 ? 505 : 400);
  }
  into.method = method;
  into.version = version;
  into.target = target;
  for (std::string_view line : lines) {
    const std::size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos ||
        !std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon),
                     isTokenChar)) {
      return invalid(400); // also folded lines, which start with a space
    }
    std::string_view value = trimmed(line.substr(colon + 1));
    if (std::any_of(value.begin(), value.end(), [](char c) {
          return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f;
        })) {
      return invalid(400);
    }
    into.headers.emplace(std::string(line.substr(0, colon)), std::string(value));
  }

  // The query is split off before decoding, so an escaped '?' stays part of the path:
  // "/a%3Fb?x=1+2&y" gives the path "/a?b" and the parameters x = "1 2" and y = "". Routes match
  // the decoded path, in which "%2F" has become a plain slash.
  const std::size_t query = target.find('?');
  into.path = decodeUrl(target.substr(0, query), false);
  if (query != std::string_view::npos) {
    std::string_view rest = target.substr(query + 1);
    while (!rest.empty()) {
      const std::size_t amp = rest.find('&');
      std::string_view pair = rest.substr(0, amp);
      if (!pair.empty()) {
        const std::size_t eq = pair.find('=');
        into.params.emplace(decodeUrl(pair.substr(0, eq), true),
                            eq == std::string_view::npos ? std::string()
                                                         : decodeUrl(pair.substr(eq + 1), true));
      }
      rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    }
  }
  const std::string connection = into.get_header_value("Connection");
  into.keepAlive =
      version == "HTTP/1.1" ? !hasToken(connection, "close") : hasToken(connection, "keep-alive");

  const bool chunked = into.has_header("Transfer-Encoding");
  if (chunked) {
    if (into.get_header_value_count("Transfer-Encoding") != 1 ||
        !equalsNoCase(into.get_header_value("Transfer-Encoding"), "chunked")) {
      return invalid(501);
    }
    if (into.has_header("Content-Length")) {
      return invalid(400); // both framings: a request smuggling attempt or a broken client
    }
  }
  std::size_t length = 0;
  // Repeated lengths are accepted when they all agree; with two different ones it would be unclear
  // where the next request starts.
  for (std::size_t i = 0; i < into.get_header_value_count("Content-Length"); ++i) {
    const std::string v = into.get_header_value("Content-Length", i);
    // Eighteen digits always fit into 64 bits, so stoull() below cannot throw.
    if (v.empty() || v.size() > 18 || v.find_first_not_of("0123456789") != std::string::npos) {
      return invalid(400);
    }
    const std::size_t n = std::stoull(v);
    if (i > 0 && n != length) {
      return invalid(400);
    }
    length = n;
  }
  const bool expectsContinue = hasToken(into.get_header_value("Expect"), "100-continue");
  if (chunked) {
    // The first walk only measures. The body is copied in a second one, once all of it is there,
    // so unfinished bodies are not copied again with each read.
    ParseResult walked = walkChunks(bytes, bodyStart, limits, nullptr);
    if (walked.status == ParseStatus::Complete) {
      walkChunks(bytes, bodyStart, limits, &into.body);
    } else if (walked.status == ParseStatus::Incomplete) {
      walked.expectsContinue = expectsContinue;
    }
    return walked;
  }
  if (length > limits.maxBody) {
    return invalid(413);
  }
  ParseResult r;
  // With a head of 100 bytes, a length of 50 and 120 bytes received, `needed` becomes 150, and
  // parse() waits for that size. For a body that is announced but too large the check above
  // refuses it before any of it is stored.
  if (bytes.size() - bodyStart < length) {
    r.needed = bodyStart + length;
    r.expectsContinue = expectsContinue;
    return r;
  }
  into.body = bytes.substr(bodyStart, length);
  r.status = ParseStatus::Complete;
  r.consumed = bodyStart + length;
  return r;
}

HttpServer::HttpServer() : impl_(std::make_unique<Impl>(*this)) {}

HttpServer::~HttpServer() {
  stop();
}

// Routes are tried in the order they were added and the first match wins, so a narrow pattern has
// to come before a wide one that also covers it. GET routes serve HEAD too.
void HttpServer::Get(const std::string& pattern, Handler handler) {
  impl_->routes.push_back({"GET", std::regex(pattern), std::move(handler)});
}
void HttpServer::Put(const std::string& pattern, Handler handler) {
  impl_->routes.push_back({"PUT", std::regex(pattern), std::move(handler)});
}
void HttpServer::Post(const std::string& pattern, Handler handler) {
  impl_->routes.push_back({"POST", std::regex(pattern), std::move(handler)});
}
void HttpServer::Patch(const std::string& pattern, Handler handler) {
  impl_->routes.push_back({"PATCH", std::regex(pattern), std::move(handler)});
}
void HttpServer::Delete(const std::string& pattern, Handler handler) {
  impl_->routes.push_back({"DELETE", std::regex(pattern), std::move(handler)});
}
void HttpServer::set_error_handler(Handler handler) {
  impl_->errorHandler = std::move(handler);
}
void HttpServer::setLimits(const HttpLimits& limits) {
  impl_->limits = limits;
}
const HttpLimits& HttpServer::limits() const {
  return impl_->limits;
}

// Returns the port really bound, which matters when `port` is 0 and the system picks one, or -1
// when the address cannot be resolved or bound. The threads run by the time it returns, so
// handlers may be called before the caller goes on.
int HttpServer::listen(const std::string& host, int port) {
  Impl& s = *impl_;
  // Every connection is a descriptor; the soft limit is often far below what the box allows.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    ::getrlimit(RLIMIT_NOFILE, &files);
  }
  // With a limit of 1024 descriptors, 768 connections are allowed. At 512 or below the reserve
  // itself is used as the number, so a small limit does not leave almost nothing.
  const auto usable = files.rlim_cur > static_cast<rlim_t>(2 * kFdReserve)
                          ? static_cast<std::size_t>(files.rlim_cur) - kFdReserve
                          : static_cast<std::size_t>(kFdReserve);
  s.maxConnections = std::min(s.limits.maxConnections, usable);

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
    return -1;
  }
  for (addrinfo* a = found; a != nullptr && s.listenFd < 0; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      continue;
    }
    // SO_REUSEADDR only: SO_REUSEPORT would let a second server bind the same port and quietly
    // take half of the connections.
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 1024) == 0) {
      s.listenFd = fd;
    } else {
      ::close(fd);
    }
  }
  ::freeaddrinfo(found);
  if (s.listenFd < 0) {
    return -1;
  }
  sockaddr_storage bound{};
  socklen_t len = sizeof bound;
  int boundPort = 0;
  ::getsockname(s.listenFd, reinterpret_cast<sockaddr*>(&bound), &len);
  addressOf(bound, boundPort);

  HttpRequest none;
  // Built before the loops start, as all of them read it without a lock.
  s.busyReply = s.errorReply(503, none);
  const std::size_t loops = std::clamp<std::size_t>(s.limits.loops, 1, kMaxLoops);
  for (std::size_t i = 0; i < loops; ++i) {
    auto loop = std::make_unique<Impl::Loop>(s, i);
    loop->epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    loop->inbox->eventFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (loop->epollFd < 0 || loop->inbox->eventFd < 0) {
      throw std::runtime_error("cannot set up the event loop");
    }
    // Every loop accepts; EPOLLEXCLUSIVE wakes one of them per new connection, not all.
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLET | EPOLLEXCLUSIVE;
    ev.data.u64 = kListenId;
    ::epoll_ctl(loop->epollFd, EPOLL_CTL_ADD, s.listenFd, &ev);
    // The wake-up descriptor is level-triggered, so it goes on reporting until run() has read it.
    ev.events = EPOLLIN;
    ev.data.u64 = kWakeId;
    ::epoll_ctl(loop->epollFd, EPOLL_CTL_ADD, loop->inbox->eventFd, &ev);
    loop->now = loop->lastSweep = Clock::now();
    s.loops.push_back(std::move(loop));
  }
  s.requests.start(s.limits.requestThreads);
  s.streams.start(s.limits.streamThreads);
  // Started only after the list of loops is complete: request threads look loops up in it without
  // a lock.
  for (auto& loop : s.loops) {
    loop->thread = std::thread([l = loop.get()] { l->run(); });
  }
  return boundPort;
}

// The order matters. The loops are joined first, so connections have a single user again; then the
// request threads, which may still open streams; then the stream threads, which finish the queued
// ended() calls. Only then are connections closed and descriptors released. A second call returns
// at once, so the destructor may follow an explicit stop().
void HttpServer::stop() {
  Impl& s = *impl_;
  if (s.stopped) {
    return;
  }
  s.stopping = true;
  for (auto& loop : s.loops) {
    if (loop->thread.joinable()) {
      // Rings directly, without a message, just to get the loop out of epoll_wait() before its
      // timeout.
      loop->inbox->ring();
      loop->thread.join();
    }
  }
  s.requests.stop(false);
  s.streams.stop(true);
  s.stopped = true;
  for (auto& loop : s.loops) {
    // Messages the loops did not get to. An Answer's stream was never attached and is finished
    // here, as is one whose connection is gone; the others are finished by the close() below. The
    // pools are joined, so no produce() can still be running.
    for (auto& m : loop->inbox->take(true)) {
      if (m.stream) {
        m.stream->running = false;
        if (m.kind == Message::Kind::Answer || !loop->find(m.stream->connection)) {
          s.finish(m.stream);
        }
      }
    }
    while (!loop->connections.empty()) {
      Connection& c = *loop->connections.begin()->second;
      // With output still pending, the end marker would land in the middle of a chunk, so such a
      // stream is just cut off.
      if (c.stream && c.stream->chunked && !c.pendingOut()) {
        // Ends the stream's body properly where the peer still reads.
        ::send(c.fd, "0\r\n\r\n", 5, MSG_NOSIGNAL | MSG_DONTWAIT);
      }
      loop->close(c);
    }
    for (int fd : {loop->epollFd, loop->inbox->eventFd}) {
      if (fd >= 0) {
        ::close(fd);
      }
    }
  }
  s.loops.clear();
  if (s.listenFd >= 0) {
    ::close(s.listenFd);
    s.listenFd = -1;
  }
}

// To be called from a route handler, as it relies on the request being the HttpRequest that
// dispatch() passed on. The stream is left in the request, where answerOnWorker() finds it; it
// starts only if the handler answers with a status below 400. Until finish() runs, it holds a
// place in both counts.
HttpServer::StreamOpen HttpServer::openStream(const httplib::Request& request,
                                              StreamHandler handler) {
  const auto& req = static_cast<const HttpRequest&>(request);
  if (req.connection == 0) {
    return {nullptr, 503, "event streams need a connection of their own"};
  }
  {
    // Check and count happen under one lock, or two requests could both take the last place.
    std::lock_guard lock(impl_->capMutex);
    if (impl_->streamCount >= impl_->limits.maxStreams) {
      return {nullptr, 503, "the server has too many open watches; try again later"};
    }
    std::size_t& fromHere = impl_->streamsByAddress[req.remote_addr];
    if (fromHere >= impl_->limits.maxStreamsPerAddress) {
      return {nullptr, 503, "too many open watches from " + req.remote_addr};
    }
    ++fromHere;
    ++impl_->streamCount;
  }
  auto core = std::make_shared<HttpStream::Core>();
  // The low bits of the id name the loop that owns the connection, and only that loop may handle
  // the stream's messages.
  core->inbox = impl_->loops[req.connection % kMaxLoops]->inbox;
  core->handler = std::move(handler);
  core->connection = req.connection;
  core->address = req.remote_addr;
  core->chunked = req.version != "HTTP/1.0";
  req.stream = std::make_shared<HttpStream>(core);
  return {req.stream, 0, {}};
}

httplib::Response HttpServer::dispatch(HttpRequest& req) const {
  httplib::Response res;
  // Only the lookup treats HEAD as GET. req.method stays "HEAD", by which serialize() knows to
  // leave out the body.
  const std::string method = req.method == "HEAD" ? "GET" : req.method;
  bool routed = false;
  for (const auto& route : impl_->routes) {
    // The pattern has to match the whole path. req.matches refers to the characters of req.path,
    // so the path must not change while the handler uses the captures. A known path with another
    // method counts as not found and gives 404.
    if (route.method == method && std::regex_match(req.path, req.matches, route.pattern)) {
      routed = true;
      try {
        route.handler(req, res);
      } catch (const std::exception&) {
        // Starts from an empty response, so that headers or body set before the exception do not
        // go out with the 500.
        res = httplib::Response();
        res.status = 500;
      }
      break;
    }
  }
  if (!routed) {
    res.status = 404;
  }
  // The handler set no status, which means success.
  if (res.status == -1) {
    res.status = 200;
  }
  if (res.status >= 400 && impl_->errorHandler) {
    try {
      impl_->errorHandler(req, res);
    } catch (const std::exception&) {
      res.body.clear();
    }
  }
  return res;
}

// Parses and answers one request on the calling thread, without a socket. Returns an empty string
// when the request is not complete. No connection id is assigned on this path, so openStream()
// turns streams down here. Bytes after the first request are ignored.
std::string HttpServer::answer(std::string_view bytes) {
  HttpRequest req;
  ParseResult p = parseHttpRequest(bytes, impl_->limits, req);
  if (p.status == ParseStatus::Incomplete) {
    return {};
  }
  if (p.status == ParseStatus::Invalid) {
    return impl_->errorReply(p.error, req);
  }
  return serialize(dispatch(req), req);
}

} // namespace zv::server
