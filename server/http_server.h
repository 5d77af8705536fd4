// zolvane-server's HTTP/1.1 transport. A few event-loop threads own the sockets: they accept,
// read and parse requests, close peers that idle or trickle, and write what a worker could not.
// Complete requests run on a fixed pool of request threads, which write their answers straight
// to the socket; event streams hold no thread at all and are
// fed on a small pool of their own when woken, so neither slow peers nor open watches can take
// the threads that answer requests. Plain HTTP only, no TLS, no HTTP/2.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zv::server {

struct HttpLimits {
  std::size_t maxHead = 64 * 1024;        // request line and headers; 431 beyond
  std::size_t maxBody = 16 * 1024 * 1024; // 413 beyond
  // A connection with no request under way is closed after this.
  std::chrono::milliseconds idle{2000};
  // The request line and headers must arrive within this from their first byte, and a body
  // may not pause longer than this.
  std::chrono::milliseconds request{5000};
  // A peer that takes none of an answer for this long is dropped.
  std::chrono::milliseconds stalledWrite{30000};
  // A stream that has sent nothing for this long is ticked (for its keep-alive event).
  std::chrono::milliseconds streamTick{15000};
  std::size_t maxConnections = 20000; // further connections get a 503 and are closed
  std::size_t maxStreams = 10000;
  std::size_t maxStreamsPerAddress = 100;
  std::size_t loops = 4; // event-loop threads, each with its share of the connections
  // A durable write holds its thread until its group commit, so a commit can take at most this
  // many writes: 256 lets a few hundred writing clients share one sync instead of queueing
  // behind 64 threads for several.
  std::size_t requestThreads = 256;
  std::size_t streamThreads = 4;
};

class HttpStream;

// A request as the transport hands it to a handler: httplib's carrier (method, path, target,
// headers, params, body, remote_addr, matches) plus the connection it came on. Every request a
// handler sees from HttpServer is one of these.
struct HttpRequest : httplib::Request {
  std::uint64_t connection = 0; // 0: not from a socket, so no stream can be opened
  bool keepAlive = true;
  mutable std::shared_ptr<HttpStream> stream; // set by HttpServer::openStream
};

enum class ParseStatus { Complete, Incomplete, Invalid };

struct ParseResult {
  ParseStatus status = ParseStatus::Incomplete;
  int error = 0;                // Invalid: the status to answer with (400, 413, 431, 501, 505)
  std::size_t consumed = 0;     // Complete: the bytes this request took
  std::size_t needed = 0;       // Incomplete: all the bytes the request needs, when known (a body)
  bool expectsContinue = false; // Incomplete: the head asked for "100 Continue"
};

// Parses one HTTP/1.1 request from the start of `bytes` into `into` (method, target, decoded
// path, params, version, headers, body, keepAlive). Needs no socket: fuzz it.
ParseResult parseHttpRequest(std::string_view bytes, const HttpLimits& limits, HttpRequest& into);

// What a stream sends when it is woken.
struct StreamChunk {
  std::string bytes; // may be empty: nothing to say this time
  bool end = false;  // close the stream after these bytes
};

struct StreamHandler {
  // Runs on a stream thread, never twice at once for one stream, once right after the stream
  // opens and again after every wake. `tick` is true when only the quiet timer woke it.
  std::function<StreamChunk(bool tick)> produce;
  // Runs exactly once when the stream is over (ended, peer gone, server stopping); produce is
  // never called again.
  std::function<void()> ended;
};

class HttpServer {
public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  HttpServer();
  ~HttpServer(); // stops if running
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Routes, tried in the order given; a pattern must match the whole decoded path, and its
  // groups land in `matches`. HEAD runs the GET route without sending the body.
  void Get(const std::string& pattern, Handler handler);
  void Put(const std::string& pattern, Handler handler);
  void Post(const std::string& pattern, Handler handler);
  void Patch(const std::string& pattern, Handler handler);
  void Delete(const std::string& pattern, Handler handler);
  // Runs on every answer with a status of 400 or more, also the transport's own (404 for no
  // route, 413, 431...), so that all errors share one shape.
  void set_error_handler(Handler handler);
  void setLimits(const HttpLimits& limits); // before listen()
  const HttpLimits& limits() const;

  // Raises the open-file limit, binds (SO_REUSEADDR, never SO_REUSEPORT), listens and starts
  // the threads. Returns the port (port 0 picks a free one), or -1 when the address cannot be
  // bound.
  int listen(const std::string& host, int port);
  // Closes every socket, ends every stream and joins every thread; requests under way finish
  // first, their answers are not sent.
  void stop();

  struct StreamOpen {
    std::shared_ptr<HttpStream> stream; // null when refused
    int status = 0;                     // refused: the status to answer with
    std::string refusal;
  };
  // Called by a handler: its answer becomes an event stream (the response's status and headers,
  // chunked) instead of a body, once the handler returns with a status below 400. Refused above
  // the stream caps, in total and per client address.
  StreamOpen openStream(const httplib::Request& request, StreamHandler handler);

  // Runs the routes and the error handler for a parsed request, as the loop does.
  httplib::Response dispatch(HttpRequest& request) const;
  // Answers the first request in `bytes` without a socket: the bytes the loop would send, or ""
  // while the request is incomplete. Streams are refused. For fuzzing.
  std::string answer(std::string_view bytes);

  struct Impl;

private:
  std::unique_ptr<Impl> impl_;
};

// A handle on an open stream, safe to keep and call from any thread.
class HttpStream {
public:
  // Asks for the stream's produce() to run soon. Never blocks; wakes that arrive while one is
  // pending, running, or while the peer is still behind on earlier bytes fold into one.
  void wake();

  struct Core;
  explicit HttpStream(std::shared_ptr<Core> core) : core_(std::move(core)) {}

private:
  friend struct HttpServer::Impl;
  std::shared_ptr<Core> core_;
};

} // namespace zv::server
