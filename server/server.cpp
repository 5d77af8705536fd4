/*
 * Runs the server over one data folder: each Server::start builds an Impl that locks the folder,
 * loads the settings, opens the store with its main and competition instances, seeds them and only
 * then listens. A request passes through routes() into guarded(), which runs the handler through
 * judged() and turns exceptions into JSON error replies; database requests go on to dbGet, watch
 * or dbWrite. A day keeper thread runs beside the requests and shares dayMutex, stopping and two
 * pass counters with setClock and stop. The clock belongs to Server rather than Impl, so a time
 * set while stopped still holds after the next start.
 */
#include "server/server.h"

#include "server/accounts.h"
#include "server/admin.h"
#include "server/credits.h"
#include "server/database.h"
#include "server/day_job.h"
#include "server/functions.h"
#include "server/http_server.h"
#include "server/limits.h"
#include "server/migration.h"
#include "server/payouts.h"
#include "server/peers.h"
#include "server/push.h"
#include "server/rules.h"
#include "server/store.h"
#include "server/survey_route.h"
#include "server/tournaments.h"
#include "server/tree.h"
#include "server/watch_events.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>

namespace zv::server {

using nlohmann::json;

namespace {

// 16777216 bytes, handed to the HTTP server in start(). The error handler in routes() names the
// limit as 16 MiB in its text, so the two have to change together.
constexpr std::size_t kMaxBody = 16 * 1024 * 1024;

void writePrivateFile(const std::filesystem::path& file, const std::string& text) {
  const std::filesystem::path tmp = file.string() + ".new";
  // The mode given here applies only when open creates the file. A ".new" left by an earlier run
  // keeps its old mode, which is why fchmod sets it again before any text is written.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    throw std::runtime_error("cannot write " + tmp.string());
  }
  ::fchmod(fd, S_IRUSR | S_IWUSR);
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
            ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) {
    throw std::runtime_error("cannot write " + tmp.string());
  }
  std::filesystem::rename(tmp, file);
}

// Makes new random keys on each call, so the values become lasting only once loadSettings has
// stored them in settings.json. A key added here reaches existing folders at their next load.
json defaultSettings() {
  // Gives 100000000 to 999999999, so the value has nine digits whatever is drawn:
  // randombytes_uniform returns 0 up to one below its bound.
  std::uint32_t security = 100000000 + randombytes_uniform(900000000);
  return {{"identityApiKey", "zv-" + randomToken(24)},
          {"security", security},
          {"googleWebClientId", "zolvane-dev.apps.local"},
          {"supportMailbox", "support@zolvane.local"},
          {"devIdentityProvider", true},
          // What the survey service's side shows to credit survey rewards.
          {"surveyServiceKey", "zs-" + randomToken(24)},
          {"publicBaseUrl", ""},
          {"limits", LimitSettings{}.toJson()},
          // Open connections and watches the server keeps; beyond them it answers 503.
          {"maxConnections", 20000},
          {"maxWatches", 10000},
          {"maxWatchesPerAddress", 256},
          // A postgresql:// URL to keep the data in PostgreSQL; empty: SQLite in the folder.
          {"store", ""},
          {"defaultCountry",
           {{"businessName", ""},
            {"businessWebsite", ""},
            {"city", "New York"},
            {"continent", "North America"},
            {"country", "United States"},
            {"countryCode", "US"},
            {"ipName", "localhost"},
            {"ipType", "Residential"},
            {"isp", "Loopback"},
            {"lat", "40.7128"},
            {"lon", "-74.0060"},
            {"org", ""},
            {"query", "127.0.0.1"},
            {"region", "New York"},
            {"status", "success"}}}};
}

// Reads settings.json and fills in the keys it lacks. Only top-level keys are filled: a "limits"
// object that is present stays as it is, even when it holds fewer entries than the default one. A
// missing file counts as an empty object, so the first call on a folder creates it.
json loadSettings(const std::filesystem::path& dir) {
  const auto file = dir / "settings.json";
  json defaults = defaultSettings();
  json settings = json::object();
  if (std::filesystem::exists(file)) {
    std::ifstream in(file);
    // With exceptions off, broken JSON gives a discarded value, which is not an object, so one
    // test catches both broken text and JSON of another type.
    settings = json::parse(in, nullptr, false);
    if (!settings.is_object()) {
      throw std::runtime_error("settings file " + file.string() + " is not a JSON object");
    }
  }
  bool changed = false;
  for (const auto& [key, value] : defaults.items()) {
    if (!settings.contains(key)) {
      settings[key] = value;
      changed = true;
    }
  }
  // The defaults are merged by now, so the lookups from here on find a value for each key and need
  // to check only its type and range. These checks come before the write below: a settings file
  // that is refused stays on disk as the operator left it.
  if (!settings["security"].is_number_integer()) {
    throw std::runtime_error("setting \"security\" must be a whole number");
  }
  for (const char* cap : {"maxConnections", "maxWatches", "maxWatchesPerAddress"}) {
    if (!settings[cap].is_number_integer() || settings[cap].get<std::int64_t>() <= 0) {
      throw std::runtime_error(std::string("setting \"") + cap +
                               "\" must be a whole number above 0");
    }
  }
  if (!settings["store"].is_string()) {
    throw std::runtime_error("setting \"store\" must be a postgresql:// URL or empty");
  }
  if (!settings["identityApiKey"].is_string() || !settings["defaultCountry"].is_object() ||
      !settings["publicBaseUrl"].is_string()) {
    throw std::runtime_error(
        "settings \"identityApiKey\", \"publicBaseUrl\" or \"defaultCountry\" malformed");
  }
  // Written only when a default was added, so that generated keys survive a restart and a complete
  // file is not touched.
  if (changed) {
    // Holds the API key and the security value: owner-only like the signing key.
    writePrivateFile(file, settings.dump(2) + "\n");
  }
  return settings;
}

json configFrom(const json& settings, const std::string& bound) {
  // A server behind a proxy is reached at another address than the one it is bound to.
  const std::string base = settings.value("publicBaseUrl", "").empty()
                               ? bound
                               : settings["publicBaseUrl"].get<std::string>();
  json c = settings;
  c["store"] = maskedUrl(settings.value("store", ""));
  c["mainDatabaseUrl"] = base + "/db/main";
  c["competitionDatabaseUrl"] = base + "/db/competition";
  c["geoLookupUrl"] = base + "/geo";
  c["connectivityCheckUrl"] = base + "/ping";
  c["identityApiBase"] = base;
  c["devIdentityProviderUrl"] = base + "/dev-idp";
  c["surveyCreditUrl"] = base + "/survey/credit";
  return c;
}

// Decodes one form field: "a%2Bb+c" becomes "a+b c". A percent sign without two hex digits after
// it, as in "%zz" or a trailing "%4", is kept as it stands rather than refused.
std::string urlDecode(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() &&
               std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      // Together with the loop's own ++i this steps over the percent sign and both digits, so
      // decoded text is not decoded again: "%2541" gives "%41".
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The accounts, functions and admin routes take a handful of fields; a body of a million of
// them would cost far more memory to parse than its bytes.
void checkFieldCount(std::size_t fields) {
  if (fields > rules::kMaxWriteKeys) {
    throw HttpError(413, "a request body holds at most " + std::to_string(rules::kMaxWriteKeys) +
                             " fields; this one holds " + std::to_string(fields));
  }
}

// Fields of a JSON or form-encoded body, as JSON.
json bodyFields(const httplib::Request& req) {
  // Searched for rather than compared, because a charset parameter may follow the type. Any other
  // Content-Type, or none, is read as JSON.
  if (req.get_header_value("Content-Type").find("application/x-www-form-urlencoded") !=
      std::string::npos) {
    // Counted on the raw bytes, before a single field has been stored.
    checkFieldCount(static_cast<std::size_t>(std::count(req.body.begin(), req.body.end(), '&')));
    json out = json::object();
    std::size_t start = 0;
    // The bound includes size() itself so that a body ending in "&" passes through once more with
    // an empty pair, which is skipped, and then leaves by the break.
    while (start <= req.body.size()) {
      std::size_t amp = req.body.find('&', start);
      std::string pair = req.body.substr(start, amp == std::string::npos ? amp : amp - start);
      if (!pair.empty()) {
        auto eq = pair.find('=');
        // The body is split first and decoded afterwards, so an encoded "%26" or "%3D" stays part
        // of its value. Only the first "=" divides: "a=b=c" gives a the value "b=c". A name
        // without "=" gets empty text, and a repeated name keeps its last value.
        out[urlDecode(pair.substr(0, eq))] =
            eq == std::string::npos ? "" : urlDecode(pair.substr(eq + 1));
      }
      if (amp == std::string::npos) {
        break;
      }
      start = amp + 1;
    }
    return out;
  }
  // An empty body counts as no fields, so the caller's text() can name the field that is missing
  // instead of the request failing as bad JSON.
  if (req.body.empty()) {
    return json::object();
  }
  // Depth and key count are measured on the text, because parsing is the step whose memory they
  // are meant to bound.
  const tree::Shape shape = tree::measure(req.body);
  if (shape.depth > tree::kMaxDepth) {
    throw HttpError(400, "body nested deeper than 32 levels");
  }
  checkFieldCount(shape.keys);
  json body = json::parse(req.body, nullptr, false);
  if (body.is_discarded()) {
    throw HttpError(400, "body is not valid JSON");
  }
  if (!body.is_object()) {
    throw HttpError(400, "body must be a JSON object");
  }
  return body;
}

// Reads one text field. Null counts as absent: a 400 when the field is required, otherwise empty
// text. A number or boolean is refused even where the field is optional, and empty text passes as
// present, so callers that need content must test for it.
std::string text(const json& fields, const char* name, bool required = true) {
  auto it = fields.find(name);
  if (it == fields.end() || it->is_null()) {
    if (required) {
      throw HttpError(400, std::string("MISSING_") + name + ": \"" + name + "\" is required");
    }
    return {};
  }
  if (!it->is_string()) {
    throw HttpError(400, std::string("\"") + name + "\" must be text");
  }
  return it->get<std::string>();
}

// The replace handler puts U+FFFD in place of bytes that are not valid UTF-8. With the library's
// default, dump would throw on such text, and an error reply quoting it could not be sent. An
// indent of -1 gives a single line.
void reply(httplib::Response& res, int status, const json& body, int indent = -1) {
  res.status = status;
  res.set_content(body.dump(indent, ' ', false, json::error_handler_t::replace),
                  "application/json");
}

void fail(httplib::Response& res, int status, const std::string& message) {
  reply(res, status, {{"error", message}});
}

// The 64 digits of a pushed key in ascending ASCII order. newKey depends on that order: comparing
// two keys as text then gives the same answer as comparing the numbers they encode.
const char* kPushChars = "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";

} // namespace

// Gives the configuration without a running server. It may write: the folder and settings.json are
// created when they are absent.
json configFor(const std::filesystem::path& dataDir, const std::string& baseUrl) {
  std::filesystem::create_directories(dataDir);
  return configFrom(loadSettings(dataDir), baseUrl);
}

// Finds where the data is kept. A non-empty `url` wins over the "store" setting, and a missing
// file or setting falls back to the empty location. Unlike loadSettings it creates nothing and
// adds no defaults, so asking leaves the folder unchanged.
StoreLocation storeFor(const std::filesystem::path& dataDir, const std::string& url) {
  if (!url.empty()) {
    return StoreLocation::of(dataDir, url);
  }
  std::ifstream in(dataDir / "settings.json");
  if (!in) {
    return StoreLocation::of(dataDir, "");
  }
  const json settings = json::parse(in, nullptr, false);
  if (!settings.is_object()) {
    throw std::runtime_error("settings file " + (dataDir / "settings.json").string() +
                             " is not a JSON object");
  }
  if (!settings.contains("store")) {
    return StoreLocation::of(dataDir, "");
  }
  if (!settings["store"].is_string()) {
    throw std::runtime_error("setting \"store\" must be a postgresql:// URL or empty");
  }
  return StoreLocation::of(dataDir, settings["store"].get<std::string>());
}

// All that belongs to one run, from start() to stop(). Server drops it afterwards, so a restart
// begins with fresh members. Accounts, the instances and the handlers hold references to members
// here, which is why stop() takes them down in a set order.
struct Server::Impl {
  Options options;
  // Holds the flock on the data folder for the whole run; -1 while there is none.
  int lockFd = -1;
  json settings;
  std::array<unsigned char, 32> masterKey{};
  std::unique_ptr<TokenSigner> signer;
  std::unique_ptr<Store> store;
  std::unique_ptr<Instance> main;
  std::unique_ptr<Instance> competition;
  // On PostgreSQL: the other server instances on the store.
  std::unique_ptr<SharedStore> shared;
  std::unique_ptr<Limits> limits;
  std::unique_ptr<Accounts> accounts;
  HttpServer http;
  std::thread dayKeeper;
  std::mutex dayMutex;
  std::condition_variable dayCv;
  // Read and written under dayMutex. It ends keepDay and also frees a setClock call that is still
  // waiting for a pass.
  bool stopping = false;
  // Day keeper passes asked for (by a clock change) and done, under dayMutex.
  std::uint64_t dayAsked = 0;
  std::uint64_t dayDone = 0;
  // 0 until http.listen has returned, so baseUrl() gives a usable address only after that.
  int port = 0;
  std::string adminToken;

  std::mutex pushMutex;
  // The last key's time and random part, both under pushMutex. The starting 0 lies below any
  // current time, so the first key draws fresh random digits.
  std::int64_t lastPushTime = 0;
  std::array<int, 12> lastPushRandom{};

  // Borrowed from Server, which outlives this object.
  Clock& clock;

  Impl(Options o, Clock& c) : options(std::move(o)), clock(c) {}

  void log(const std::string& line) const {
    if (options.log) {
      options.log(line);
    } else {
      std::cerr << "zolvane-server: " << line << std::endl;
    }
  }
  std::chrono::system_clock::time_point now() const { return clock.now(); }
  std::int64_t nowSeconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(now().time_since_epoch()).count();
  }
  std::string baseUrl() const {
    std::string host = options.bind == "0.0.0.0" ? "127.0.0.1" : options.bind;
    return "http://" + host + ":" + std::to_string(port);
  }

  // A key that sorts after every key made before it: milliseconds, then random characters that
  // are counted up when two keys share a millisecond.
  std::string newKey() {
    std::lock_guard lock(pushMutex);
    std::int64_t t =
        std::chrono::duration_cast<std::chrono::milliseconds>(now().time_since_epoch()).count();
    // Also taken when the clock was set back: the old time is kept and the random part counted up
    // until the clock passes it again, so keys keep rising.
    if (t <= lastPushTime) {
      t = lastPushTime;
      // Adds one to a 12-digit number in base 64, starting at the last digit: a digit at 63
      // becomes 0 and carries to the left, so an ending of 5, 63 turns into 6, 0.
      int i = 11;
      while (i >= 0 && lastPushRandom[static_cast<std::size_t>(i)] == 63) {
        lastPushRandom[static_cast<std::size_t>(i)] = 0;
        --i;
      }
      if (i >= 0) {
        ++lastPushRandom[static_cast<std::size_t>(i)];
      }
    } else {
      lastPushTime = t;
      for (auto& r : lastPushRandom) {
        r = static_cast<int>(randombytes_uniform(64));
      }
    }
    std::string key(20, '-');
    // Writes the milliseconds as eight base-64 digits, filled from the right so that the highest
    // comes first. A time of 130 is 2 * 64 + 2 and gives "------11", as the digit for 2 is '1'.
    // Unused places stay '-', the digit for 0, and keep the width fixed, which sorting as text
    // needs.
    for (int i = 7; i >= 0; --i) {
      key[static_cast<std::size_t>(i)] = kPushChars[t % 64];
      t /= 64;
    }
    for (std::size_t i = 0; i < 12; ++i) {
      key[8 + i] = kPushChars[lastPushRandom[i]];
    }
    return key;
  }

  // The signed-in user, or empty for a request without a token. A Bearer header wins over the
  // "auth" parameter; a header with another scheme is passed over and the parameter is tried.
  std::optional<std::string> caller(const httplib::Request& req) const {
    std::string token;
    const std::string auth = req.get_header_value("Authorization");
    if (auth.rfind("Bearer ", 0) == 0) {
      token = auth.substr(7);
    } else if (req.has_param("auth")) {
      token = req.get_param_value("auth");
    }
    if (token.empty()) {
      return std::nullopt;
    }
    return accounts->uidOf(token);
  }

  void checkApiKey(const httplib::Request& req) const {
    const std::string given = req.get_param_value("key");
    const std::string& want = settings["identityApiKey"].get_ref<const std::string&>();
    // Lengths are compared first because sodium_memcmp reads the same number of bytes from both
    // sides. It takes the same time wherever the first difference lies, which a plain == does not
    // promise.
    if (given.size() != want.size() || sodium_memcmp(given.data(), want.data(), want.size()) != 0) {
      throw HttpError(403, "API_KEY_INVALID: the \"key\" query parameter is missing or wrong");
    }
  }

  // Any name but "main" means competition. The database route's pattern lets through just these
  // two, so a third instance would need both places changed.
  Instance& instanceNamed(const std::string& name) { return name == "main" ? *main : *competition; }

  // Takes off the ".json" ending and parses the rest: "/users/u1.json" is parsed as "/users/u1".
  // The parser's invalid_argument becomes a 400 here; left alone, guarded() would report it as a
  // 503.
  static tree::Path dbPath(const std::string& rest) {
    const std::string suffix = ".json";
    if (rest.size() < suffix.size() ||
        rest.compare(rest.size() - suffix.size(), suffix.size(), suffix) != 0) {
      throw HttpError(400, "database paths end in .json");
    }
    try {
      return tree::parsePath(rest.substr(0, rest.size() - suffix.size()));
    } catch (const std::invalid_argument& e) {
      throw HttpError(400, e.what());
    }
  }

  // Reads the query parameters of a GET. orderBy and equalTo are JSON, so text needs its quotes:
  // equalTo="abc" is text, equalTo=5 a number, and a bare abc is refused.
  static tree::Query queryOf(const httplib::Request& req) {
    tree::Query q;
    auto parseJson = [&](const char* name) {
      json v = json::parse(req.get_param_value(name), nullptr, false);
      if (v.is_discarded() || v.is_object() || v.is_array()) {
        throw HttpError(400, std::string(name) + " must be a JSON string, number, boolean or null");
      }
      return v;
    };
    auto parseCount = [&](const char* name) {
      const std::string s = req.get_param_value(name);
      // Nine digits at most, so std::stoul cannot overflow: the largest count is 999999999. Signs,
      // fractions and an empty value are refused here too, while stoul alone would take "12x" as
      // 12.
      if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) {
        throw HttpError(400, std::string(name) + " must be a whole number");
      }
      return static_cast<std::size_t>(std::stoul(s));
    };
    if (req.has_param("orderBy")) {
      json v = parseJson("orderBy");
      if (!v.is_string()) {
        throw HttpError(400, "orderBy must be a quoted child name, like orderBy=\"name\"");
      }
      q.orderBy = v.get<std::string>();
      if (std::string problem = tree::keyProblem(*q.orderBy); !problem.empty()) {
        throw HttpError(400, "orderBy: " + problem);
      }
    }
    if (req.has_param("equalTo")) {
      q.equalTo = parseJson("equalTo");
      if (!q.orderBy) {
        throw HttpError(400, "equalTo needs orderBy");
      }
    }
    if (req.has_param("limitToFirst")) {
      q.limitToFirst = parseCount("limitToFirst");
    }
    if (req.has_param("limitToLast")) {
      q.limitToLast = parseCount("limitToLast");
    }
    return q;
  }

  void dbGet(const httplib::Request& req, httplib::Response& res, Instance& inst,
             const tree::Path& path, const std::optional<std::string>& uid) {
    // Access is settled before the query is looked at, and for a stream as well as for a plain
    // read, since watch() makes no check of its own.
    rules::checkRead(inst.id(), path, uid);
    tree::Query query = queryOf(req);
    if (req.get_header_value("Accept").find("text/event-stream") != std::string::npos) {
      watch(req, res, inst, path, query);
      return;
    }
    Instance::Snapshot snap = inst.read(path, query);
    // Reads again until the instance reports the snapshot as settled, so the value and ETag sent
    // come from a settled read.
    while (!inst.settled(snap)) {
      snap = inst.read(path, query);
    }
    res.set_header("ETag", snap.etag);
    reply(res, 200, tree::toClient(snap.value));
  }

  // An event stream: it holds no thread. It starts with the value, then sends each committed
  // change that reaches its path as the instance hands it over; a query's result is read again
  // after each change instead, and sent when it differs from the last one sent.
  void watch(const httplib::Request& req, httplib::Response& res, Instance& inst,
             const tree::Path& path, const tree::Query& query) {
    // Stays 0 for a request without a token, and such a stream is not ended by time.
    std::int64_t expiry = 0;
    const std::string auth = req.get_header_value("Authorization");
    const std::string token =
        auth.rfind("Bearer ", 0) == 0 ? auth.substr(7) : req.get_param_value("auth");
    if (!token.empty()) {
      expiry = accounts->expiryOf(token);
    }
    // Shared by the produce and ended callbacks, which both run after watch() has returned; that
    // is why it lives behind a shared_ptr and not on the stack.
    struct State {
      std::shared_ptr<Instance::Watch> w;
      bool started = false;
      std::uint64_t through = 0; // the last write the peer has seen
      std::string lastEtag;
    };
    auto state = std::make_shared<State>();
    // Decides how the stream works: a plain path forwards the changes themselves, while a query
    // has to be evaluated again, because one write can move entries in or out of its result.
    const bool changes = !query.any();
    StreamHandler handler;
    handler.produce = [this, &inst, state, path, query, expiry, changes](bool tick) -> StreamChunk {
      // Checked on every call, ticks included, so a stream with nothing to send is still closed
      // once its token has expired.
      if (expiry != 0 && nowSeconds() >= expiry) {
        return {"event: auth_revoked\ndata: \"token expired\"\n\n", true};
      }
      std::string out;
      try {
        // A plain path comes here once, for its first value. A query comes here on each call, and
        // the ETag comparison below keeps an unchanged result from being sent twice.
        if (!state->started || !changes) {
          Instance::Snapshot snap = inst.read(path, query);
          while (!inst.settled(snap)) {
            snap = inst.read(path, query);
          }
          state->started = true;
          state->through = snap.seq;
          if (snap.etag != state->lastEtag) {
            state->lastEtag = snap.etag;
            json data = {{"path", "/"}, {"data", tree::toClient(snap.value)}};
            out = "event: put\ndata: " + data.dump() + "\n\n";
          }
        }
        if (changes) {
          // Taken after the first read, so the queue can hold writes that the snapshot already
          // contains. With a snapshot at write 9 and 8, 9 and 10 queued, only 10 is sent; without
          // the comparison with `through` the peer would get 8 and 9 a second time.
          Instance::Taken taken = inst.take(*state->w);
          // Changes were lost, so the stream can no longer bring the peer up to date. It ends with
          // the resync event, after whatever was already gathered in this call.
          if (taken.overflowed) {
            return {out + kResyncEvent, true};
          }
          for (const auto& change : taken.changes) {
            // The first value already holds what was written before it was read.
            if (change->seq > state->through) {
              state->through = change->seq;
              out += change->textFor(path, [&] { return watchEvent(path, *change); });
            }
          }
        }
      } catch (const std::exception& e) {
        // A failure in one stream ends that stream, never the server.
        log(std::string("watch ended: ") + e.what());
        return {"", true};
      }
      // Sent on a tick that brought nothing else, so a quiet connection still carries some data.
      if (out.empty() && tick) {
        out = "event: keep-alive\ndata: null\n\n";
      }
      return {std::move(out)};
    };
    // The watch's wake-up holds the stream, which holds this handler: dropping the watch here
    // breaks that loop once the stream is over.
    handler.ended = [&inst, state] {
      inst.unwatch(state->w);
      state->w.reset();
    };
    HttpServer::StreamOpen opened = http.openStream(req, std::move(handler));
    if (!opened.stream) {
      throw HttpError(opened.status, opened.refusal);
    }
    // The wake-up needs the opened stream, so the watch can be made only now. produce dereferences
    // state->w, so its first call has to come after this line.
    state->w = inst.watch(path, changes, [stream = opened.stream] { stream->wake(); });
    res.status = 200;
    res.set_header("Content-Type", "text/event-stream");
    res.set_header("Cache-Control", "no-cache");
  }

  // Handles PUT, PATCH, POST and DELETE alike by turning them into a list of path and value pairs.
  // Access is checked next, then the server's own sets are added, and inst.write applies the list
  // with the check on the change. The reply waits for the commit.
  void dbWrite(const httplib::Request& req, httplib::Response& res, Instance& inst,
               const tree::Path& path, const std::optional<std::string>& uid) {
    if (!uid) {
      throw HttpError(401, "sign in to write (send an ID token)");
    }
    if (req.method != "DELETE") {
      // Counted before parsing: a parsed key costs far more memory than its bytes in the body.
      const std::size_t keys = tree::measure(req.body).keys;
      if (keys > rules::kMaxWriteKeys) {
        throw HttpError(413, "a write holds at most " + std::to_string(rules::kMaxWriteKeys) +
                                 " keys; this one holds " + std::to_string(keys));
      }
    }
    Instance::Write w;
    w.base = path;
    json postReply;
    try {
      if (req.method == "DELETE") {
        // A delete is a write of null at the path.
        w.sets.push_back({path, json()});
      } else if (req.method == "PATCH") {
        if (tree::nestingDepth(req.body) > tree::kMaxDepth) {
          throw std::invalid_argument("body nested deeper than 32 levels");
        }
        json body = json::parse(req.body, nullptr, false);
        if (body.is_discarded()) {
          throw std::invalid_argument("body is not valid JSON");
        }
        if (!body.is_object()) {
          throw std::invalid_argument("a PATCH body must be an object");
        }
        for (const auto& [key, value] : body.items()) {
          // Each key of a PATCH may itself be a path: "stats/score" sent to /users/u1 sets
          // users/u1/stats/score and leaves the other children of stats alone. The depth is tested
          // on the joined path, as two short parts can exceed the limit together.
          tree::Path child = path;
          tree::Path rel = tree::parsePath(key);
          if (rel.empty()) {
            throw std::invalid_argument("empty key in PATCH body");
          }
          child.insert(child.end(), rel.begin(), rel.end());
          if (child.size() > static_cast<std::size_t>(tree::kMaxDepth)) {
            throw std::invalid_argument("path deeper than 32 levels");
          }
          // Each value is turned back into text so that it goes through parseBody, as a PUT body
          // does, and is held to the same rules.
          w.sets.push_back({std::move(child), tree::canonical(tree::parseBody(value.dump()))});
        }
      } else {
        json value = tree::canonical(tree::parseBody(req.body));
        if (req.method == "POST") {
          std::string key = newKey();
          tree::Path child = path;
          child.push_back(key);
          w.sets.push_back({std::move(child), std::move(value)});
          postReply = {{"name", key}};
        } else {
          w.sets.push_back({path, std::move(value)});
        }
      }
    } catch (const std::invalid_argument& e) {
      throw HttpError(400, e.what());
    }
    // With if-match the base stays the path in the URL, for a POST too: the ETag is then compared
    // with the list and not with the new child.
    if (req.has_header("if-match")) {
      w.ifMatch = req.get_header_value("if-match");
    } else if (req.method == "POST") {
      // Nothing to compare against the parent, so do not copy and hash a growing list per push.
      w.base = w.sets.front().first;
    }
    rules::Catalogue catalogue;
    if (inst.id() == rules::kCompetition) {
      // Changed only by the admin commands: a write to a list is not refused as a conflict for
      // every change another instance makes to main meanwhile.
      catalogue = rules::catalogueOf(main->readUnjudged({"tournaments"}));
    }
    // Who may write where is settled before any value is compared or shown. Neither a reply nor
    // its ETag may show what the caller cannot read, and a conditional write would tell by 412 or
    // 200 whether a guessed ETag matches, so it needs read access too.
    rules::checkAccess(inst.id(), *uid, w.sets, catalogue);
    // Has to follow the choice of w.base above: a POST without if-match is judged by its new
    // child, anything else by the path in the URL.
    const bool readable = rules::mayRead(inst.id(), w.base, uid);
    if (w.ifMatch && !readable) {
      throw HttpError(403, "a conditional write needs read access to /" + tree::joinPath(w.base));
    }
    w.wantValue = readable;
    // Marks where the client's own sets end. Those that bookkeeping appends lie behind this index,
    // so checkChange does not judge them and the reply does not echo them.
    const std::size_t asked = w.sets.size();
    for (auto& set : rules::bookkeeping(inst.id(), *uid, w.sets)) {
      w.sets.push_back(std::move(set));
    }
    // The change itself is judged against the value it replaces: after a matching if-match.
    w.check = [&inst, &uid, &w, &catalogue, asked](const tree::NodePtr& root) {
      rules::checkChange(inst.id(), *uid, std::span(w.sets).first(asked), root, catalogue);
    };
    w.ownerBytesLimit = rules::kMaxStoredBytesPerUser;
    Instance::Result r = inst.write(w);
    if (!r.applied) {
      // Shows the current value and ETag so that the client can merge and try again. The read
      // check made above for if-match is what permits showing them.
      res.set_header("ETag", r.etag);
      reply(res, 412, tree::toClient(r.value));
      return;
    }
    // Without this wait a client could be told 200 for a write that a crash then loses.
    inst.store().waitCommitted(r.seq);
    if (readable) {
      res.set_header("ETag", r.etag);
    }
    if (req.method == "POST") {
      reply(res, 200, postReply);
    } else if (req.method == "DELETE") {
      reply(res, 200, json());
    } else if (readable) {
      reply(res, 200, tree::toClient(r.value));
    } else {
      // Only a PATCH above what it may read gets here: it hears back what it set.
      json set = json::object();
      for (std::size_t i = 0; i < asked; ++i) {
        const tree::Path& at = w.sets[i].first;
        // Cuts the request's own path off the front, so the client sees the keys it sent: for a
        // PATCH of /users/u1, users/u1/stats/score is listed as "stats/score".
        set[tree::joinPath(tree::Path(at.begin() + static_cast<std::ptrdiff_t>(path.size()),
                                      at.end()))] = tree::toClient(w.sets[i].second);
      }
      reply(res, 200, set);
    }
  }

  // Runs a handler, turning errors into JSON error replies. What it reads and writes is judged
  // on fresh data: it runs again from the start when another server instance overtook it.
  template <typename F> void guarded(httplib::Response& res, F&& f) {
    // The order of the catches matters. json::exception is itself a std::exception, so it must
    // come first for a malformed field to answer 400 and not 503. Only the last group is logged,
    // as the others are answers to the caller's own request.
    try {
      judged(f);
    } catch (const TooManyRequests& e) {
      res.set_header("Retry-After", std::to_string(e.retryAfter));
      fail(res, e.status, e.what());
    } catch (const HttpError& e) {
      fail(res, e.status, e.what());
    } catch (const json::exception& e) {
      fail(res, 400, std::string("malformed request: ") + e.what());
    } catch (const std::exception& e) {
      log(std::string("request failed: ") + e.what());
      fail(res, 503, std::string("server error: ") + e.what());
    }
  }

  // Registers the handlers; start() calls it before listening. Those that read or write data run
  // inside guarded(), whose rerun is why they parse the request and keep their results in locals.
  void routes() {
    auto db = [this](const httplib::Request& req, httplib::Response& res) {
      guarded(res, [&] {
        Instance& inst = instanceNamed(req.matches[1]);
        tree::Path path = dbPath(req.matches[2]);
        auto uid = caller(req);
        if (req.method == "GET") {
          dbGet(req, res, inst, path, uid);
        } else {
          dbWrite(req, res, inst, path, uid);
        }
      });
    };
    const char* dbRoute = R"(/db/(main|competition)(/.*))";
    http.Get(dbRoute, db);
    http.Put(dbRoute, db);
    http.Patch(dbRoute, db);
    http.Post(dbRoute, db);
    http.Delete(dbRoute, db);

    http.Post(R"(/v1/accounts:(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
      guarded(res, [&] {
        checkApiKey(req);
        json f = bodyFields(req);
        const std::string op = req.matches[1];
        json out;
        if (op == "signUp") {
          out = accounts->signUp(text(f, "email"), text(f, "password"),
                                 text(f, "displayName", false), req.remote_addr);
        } else if (op == "signInWithPassword") {
          out =
              accounts->signInWithPassword(text(f, "email"), text(f, "password"), req.remote_addr);
        } else if (op == "signInWithIdp") {
          out = accounts->signInWithIdp(text(f, "providerId"), text(f, "providerToken"));
        } else if (op == "sendOobCode") {
          out = accounts->sendOobCode(text(f, "requestType"), text(f, "idToken"));
        } else if (op == "lookup") {
          out = accounts->lookup(text(f, "idToken"));
        } else if (op == "update") {
          // Keeps "not sent" apart from "sent": an absent field gives an empty optional. One that
          // is present must be text, so null is refused here although it counts as absent
          // elsewhere.
          auto optional = [&](const char* name) -> std::optional<std::string> {
            if (!f.contains(name)) {
              return std::nullopt;
            }
            return text(f, name);
          };
          out = accounts->update(text(f, "idToken"), optional("displayName"), optional("photoUrl"));
        } else if (op == "signOut") {
          out = accounts->signOut(text(f, "refreshToken"));
        } else {
          throw HttpError(404, "no accounts operation \"" + op + "\"");
        }
        // Pretty-printed: the verification check looks for "emailVerified: true" in the text.
        reply(res, 200, out, 2);
      });
    });
    http.Post("/v1/token", [this](const httplib::Request& req, httplib::Response& res) {
      guarded(res, [&] {
        checkApiKey(req);
        json f = bodyFields(req);
        std::string grant = text(f, "grant_type", false);
        if (!grant.empty() && grant != "refresh_token") {
          throw HttpError(400, "grant_type must be refresh_token");
        }
        // The token is accepted under either name. An empty refresh_token counts as not sent, and
        // the error for a missing one then names refreshToken.
        std::string token = text(f, "refresh_token", false);
        if (token.empty()) {
          token = text(f, "refreshToken");
        }
        reply(res, 200, accounts->refresh(token), 2);
      });
    });
    http.Get("/verify-email", [this](const httplib::Request& req, httplib::Response& res) {
      guarded(res, [&] {
        if (!req.has_param("oobCode")) {
          throw HttpError(400, "oobCode is missing");
        }
        reply(res, 200, accounts->verifyEmail(req.get_param_value("oobCode")), 2);
      });
    });
    auto devIdp = [this](const httplib::Request& req, httplib::Response& res) {
      guarded(res, [&] {
        if (!settings.value("devIdentityProvider", false)) {
          throw HttpError(404, "the development identity provider is switched off");
        }
        // The fields may come from the body of a POST or from the URL. A field in the body wins
        // over a parameter of the same name.
        json f = req.method == "POST" ? bodyFields(req) : json::object();
        for (const char* name : {"email", "displayName", "photoUrl"}) {
          if (!f.contains(name) && req.has_param(name)) {
            f[name] = req.get_param_value(name);
          }
        }
        reply(res, 200,
              accounts->devIdpToken(req.matches[1], text(f, "email"), text(f, "displayName", false),
                                    text(f, "photoUrl", false)));
      });
    };
    http.Get(R"(/dev-idp/(\w+))", devIdp);
    http.Post(R"(/dev-idp/(\w+))", devIdp);

    http.Post(R"(/functions/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
      guarded(res, [&] {
        auto uid = caller(req);
        if (!uid) {
          throw HttpError(401, "sign in to call functions (send an ID token)");
        }
        // Comes before the body is parsed, so a caller over the limit does not cost the server
        // that work.
        limits->functionCall(*uid);
        json body = bodyFields(req);
        if (!body.contains("data")) {
          throw HttpError(400, "the body must be {\"data\": {...}}");
        }
        // Carries references and callbacks into this object, so it is meant for the duration of
        // this one call.
        FunctionContext ctx{*main,
                            *accounts,
                            settings["security"].get<std::int64_t>(),
                            [this] { return newKey(); },
                            [this] { return now(); },
                            [this](const std::string& line) { log(line); }};
        reply(res, 200, {{"result", callFunction(ctx, req.matches[1], *uid, body["data"])}});
      });
    });

    http.Post("/survey/credit", [this](const httplib::Request& req, httplib::Response& res) {
      guarded(res, [&] {
        if (!survey::keyMatches(req.get_header_value(survey::kKeyHeader),
                                settings.value("surveyServiceKey", ""))) {
          throw HttpError(403, std::string("survey service key missing or wrong (header ") +
                                   survey::kKeyHeader + ")");
        }
        reply(res, 200, survey::credit(*main, bodyFields(req), nowSeconds()));
      });
    });

    http.Get("/ping", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    http.Get("/geo", [this](const httplib::Request&, httplib::Response& res) {
      reply(res, 200, settings["defaultCountry"]);
    });
    http.Get("/health", [this](const httplib::Request&, httplib::Response& res) {
      if (store->healthy()) {
        reply(res, 200, {{"status", "available"}, {"database", "ok"}});
      } else {
        fail(res, 503, "database unavailable after a failed commit");
      }
    });

    http.Post(R"(/admin/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
      guarded(res, [&] {
        // The token is made anew at each start and put in admin.json, so one noted during an
        // earlier run no longer matches.
        const std::string given = req.get_header_value("X-Admin-Token");
        if (given.size() != adminToken.size() ||
            sodium_memcmp(given.data(), adminToken.data(), adminToken.size()) != 0) {
          throw HttpError(403, "admin token missing or wrong");
        }
        json f = bodyFields(req);
        reply(res, 200, runAdmin(req.matches[1], f), 2);
      });
    });

    // Gives a JSON body to error replies that have none, such as an unknown route. Errors written
    // by fail() already have a body and pass through unchanged.
    http.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
      // httplib's own 413 comes with no body; a handler's 413 already says what was too much.
      if (res.status == 413 && res.body.empty()) {
        res.status = 400;
        fail(res, 400, "body larger than 16 MiB");
      } else if (res.body.empty()) {
        if (res.status == 404) {
          fail(res, 404, "no route for " + req.method + " " + req.path);
        } else {
          fail(res, res.status, "request refused");
        }
      }
    });
  }

  // Carries out one admin command. The tournament module is asked first and returns an empty
  // result for a name it does not handle, so a name it does handle hides one further down.
  json runAdmin(const std::string& op, const json& f) {
    if (auto out = tournaments::adminOp(op, f, *main, *competition, now(),
                                        [this](const std::string& l) { log(l); })) {
      return *out;
    }
    if (op == "infoSet") {
      return admin::infoSet(*main, text(f, "key"), text(f, "value"));
    }
    if (op == "tournamentAdd") {
      std::map<std::string, std::string> fields;
      for (const auto& [k, v] : f.at("fields").items()) {
        // A value that is not text throws json's type error, and a missing "fields" its range
        // error; guarded() answers both with 400.
        fields[k] = v.get<std::string>();
      }
      return admin::tournamentAdd(*main, fields, now());
    }
    if (op == "tournamentList") {
      return admin::tournamentList(*main);
    }
    if (op == "tournamentRemove") {
      return {{"removed", admin::tournamentRemove(*main, text(f, "id"))}};
    }
    if (op == "credit") {
      return credits::credit(*main, text(f, "uid"), credits::parseAmount(text(f, "amount")),
                             credits::kindNamed(text(f, "kind")), nowSeconds());
    }
    if (op == "push") {
      return push::sendToTopic(*main, text(f, "topic"), text(f, "text"));
    }
    if (op == "legacyImport") {
      return migration::import(*main, f.value("records", json()));
    }
    if (op == "dayRun") {
      // The job may have run today already. The result then says so with "ran" false and comes
      // back as a normal reply, with just a line in the log.
      json out = dayPass();
      if (!out.value("ran", false)) {
        log("day job " + out.value("date", "") + ": asked to run by hand, done already at " +
            out.value("ranAt", ""));
      }
      return out;
    }
    if (op == "config") {
      return configFrom(settings, baseUrl());
    }
    if (op == "userSet") {
      const std::string uid = text(f, "uid");
      // Held until userSet has returned, so that its read and write of the player's record form
      // one step for others taking the same lock.
      PlayerLock lock(uid);
      return admin::userSet(*main, uid, text(f, "key"), f.value("value", json()));
    }
    if (op == "userApprove") {
      const std::string uid = text(f, "uid");
      PlayerLock lock(uid);
      return admin::userApprove(*main, uid, text(f, "by"), nowSeconds());
    }
    if (op == "payoutsList") {
      return payouts::list(*main, text(f, "status", false));
    }
    if (op == "payoutPaid") {
      return payouts::markPaid(*main, text(f, "id"), text(f, "by"), nowSeconds());
    }
    if (op == "payoutRefuse") {
      return payouts::refuse(*main, text(f, "id"), text(f, "reason"), text(f, "by"), nowSeconds());
    }
    if (op == "clock") {
      if (f.contains("at")) {
        const std::string at = text(f, "at");
        auto when = parseIsoTime(at);
        // "now" does not parse as a time, so it reaches setClock as an empty value, which means
        // back to the base clock. Other text that does not parse is refused, and without "at" the
        // command just reports the time.
        if (!when && at != "now") {
          throw HttpError(400, "\"" + at + "\" is not " + kIsoTimeForm + " (or now)");
        }
        setClock(when);
      }
      return {{"now", formatIsoTime(now())},
              {"offsetSeconds",
               std::chrono::duration_cast<std::chrono::seconds>(clock.offset()).count()}};
    }
    throw HttpError(404, "no admin operation \"" + op + "\"");
  }

  // Brings the run up in order of dependence. It may throw at any step; Server::start then calls
  // stop() on what has been built so far.
  void start() {
    if (sodium_init() < 0) {
      throw std::runtime_error("libsodium failed to initialise");
    }
    const auto& dir = options.dataDir;
    if (dir.empty()) {
      throw std::runtime_error("no data folder given");
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
      throw std::runtime_error("cannot create data folder " + dir.string() + ": " + ec.message());
    }
    lockFd = ::open((dir / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    // Non-blocking, so a second server on the folder fails at once instead of waiting. The kernel
    // drops the lock when the descriptor closes, even after a crash, so a lock file left behind
    // does not block the next start.
    if (lockFd < 0 || ::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
      throw std::runtime_error("data folder " + dir.string() +
                               " is in use by another zolvane-server");
    }
    settings = loadSettings(dir);
    if (!options.store.empty()) {
      // Changes the settings in memory only; settings.json keeps its own "store" value.
      settings["store"] = options.store;
    }
    const StoreLocation where = StoreLocation::of(dir, settings["store"].get<std::string>());
    masterKey = loadOrCreateKey(dir / "signing.key");
    signer = std::make_unique<TokenSigner>(masterKey);
    store = std::make_unique<Store>(where, [this](const std::string& l) { log(l); });
    main = std::make_unique<Instance>(0, "main", *store);
    competition = std::make_unique<Instance>(1, "competition", *store);
    shared = loadShared(*store, where, {main.get(), competition.get()},
                        [this](const std::string& l) { log(l); });
    limits = std::make_unique<Limits>(LimitSettings::from(settings["limits"]),
                                      [this] { return nowSeconds(); });
    // The base URL is passed as a callback because the port is not known yet: it is built when
    // Accounts asks for it, not here.
    accounts = std::make_unique<Accounts>(
        *store, *signer, *limits, [this] { return nowSeconds(); }, dir / "outbox",
        [this] { return configFrom(settings, baseUrl())["identityApiBase"].get<std::string>(); },
        [this](const std::string& l) { log(l); });
    // Before listening, so that no request meets an empty store or yesterday's day.
    seed();

    adminToken = randomToken(24);
    // This local hides the member of the same name for the rest of start(). The member holds the
    // limits given to Accounts and the function calls, this one those of the HTTP server.
    HttpLimits limits;
    limits.maxBody = kMaxBody;
    limits.maxConnections = settings["maxConnections"].get<std::size_t>();
    limits.maxStreams = settings["maxWatches"].get<std::size_t>();
    limits.maxStreamsPerAddress = settings["maxWatchesPerAddress"].get<std::size_t>();
    http.setLimits(limits);
    routes();
    // Port 0 in the options asks the system for a free one, so the number to show and store is the
    // one returned here.
    port = http.listen(options.bind, options.port);
    if (port <= 0) {
      throw std::runtime_error("cannot listen on " + options.bind + ":" +
                               std::to_string(options.port) + " (address in use or not local)");
    }
    // Written once the server is listening, so whoever reads it finds the real port, already open.
    writePrivateFile(dir / "admin.json",
                     json{{"port", port}, {"bind", options.bind}, {"token", adminToken}}.dump());
    dayKeeper = std::thread([this] { keepDay(); });
    log("listening on " + baseUrl() + ", data in " + dir.string() + ", store " + where.shown());
  }

  // Alone: of two servers starting at once on an empty store, one seeds it.
  void seed() {
    runAlone(*main, "seed", [&] {
      bool fresh = false;
      // Counted before dayPass(), whose own writes would make an empty store look used.
      store->read([&](Sql& sql) {
        auto q = sql.query("SELECT count(*) FROM nodes WHERE inst = 0");
        fresh = q.step() && q.integer(0) == 0;
      });
      // A server that was down over midnight runs the day's job and must not answer with
      // yesterday's day. First, so that a fresh folder's first day counts as one the job opened.
      dayPass();
      judged([&] {
        admin::seedInfo(*main, now());
        // Tournaments are seeded only into an empty store. Doing it at each start would bring back
        // those an admin has removed.
        if (fresh) {
          admin::seedTournaments(*main, now());
        }
      });
    });
  }

  json dayPass() {
    // now() is read inside the callback, so a rerun works with the current time and not with that
    // of the first attempt.
    return judged([&] {
      return dayjob::pass(*main, *competition, now(), [this](const std::string& l) { log(l); });
    });
  }

  void keepDay() {
    std::unique_lock lock(dayMutex);
    while (!stopping) {
      // Noted under the lock before the pass begins, so a request that arrives during the pass is
      // not counted as served by it. With 4 asked and a clock change making it 5 meanwhile,
      // dayDone becomes 4, the wait below ends at once and the next pass serves 5.
      const std::uint64_t pass = dayAsked;
      // Released for the passes, so that setClock and stop() can take the mutex while a long job
      // runs.
      lock.unlock();
      try {
        dayPass();
      } catch (const std::exception& e) {
        log(std::string("cannot run the day job or keep info/day current: ") + e.what());
      }
      // Tournaments that ended on the clock: checked on every wake, well within the minute.
      try {
        judged([&] {
          tournaments::pass(*main, *competition, now(), [this](const std::string& l) { log(l); });
        });
      } catch (const std::exception& e) {
        log(std::string("cannot end the tournaments due: ") + e.what());
      }
      lock.lock();
      // Set after a failed pass as well: the failure is logged, and a setClock call waiting for
      // this pass must not hang on it.
      dayDone = pass;
      dayCv.notify_all();
      // Wakes just after midnight on the server's clock, and every 20 s in case it jumped.
      const auto sinceMidnight = now().time_since_epoch() % std::chrono::hours(24);
      const auto untilMidnight =
          std::chrono::hours(24) - sinceMidnight + std::chrono::milliseconds(10);
      dayCv.wait_for(
          lock,
          std::min<std::chrono::system_clock::duration>(std::chrono::seconds(20), untilMidnight),
          [&] { return stopping || dayAsked != dayDone; });
    }
  }

  // Back to the base clock when `at` is empty. Returns after a day keeper pass that read the new
  // clock: one writing alone could race a pass still on the old day and lose.
  void setClock(std::optional<std::chrono::system_clock::time_point> at) {
    // The clock changes before the counter goes up. The other way round, a pass could note the new
    // count and still read the old time.
    if (at) {
      clock.set(*at);
    } else {
      clock.reset();
    }
    std::unique_lock lock(dayMutex);
    const std::uint64_t want = ++dayAsked;
    dayCv.notify_all();
    dayCv.wait(lock, [&] { return stopping || dayDone >= want; });
  }

  // Takes the run down in the reverse of the order of use: first the threads that use the members,
  // then the members. It also runs after a failed start, when several of them were never made.
  void stop() {
    {
      std::lock_guard lock(dayMutex);
      // Set under the mutex so that the day keeper cannot test its condition just before and go to
      // sleep just after, missing the notification.
      stopping = true;
    }
    // Also wakes a clock command waiting in setClock. Its handler can then finish before
    // http.stop() below.
    dayCv.notify_all();
    if (dayKeeper.joinable()) {
      dayKeeper.join();
    }
    http.stop();
    shared.reset();
    if (main) {
      main->shutdown();
      competition->shutdown();
    }
    std::error_code ec;
    std::filesystem::remove(options.dataDir / "admin.json", ec);
    // Accounts refers to the store and the limits, and the instances refer to the store, so the
    // store goes last of these.
    accounts.reset();
    limits.reset();
    main.reset();
    competition.reset();
    store.reset();
    // Overwrites the key with a call that the compiler may not drop, as it may a plain memset on
    // memory about to be freed.
    sodium_memzero(masterKey.data(), masterKey.size());
    // Comes last: giving up the lock lets another server open the folder, so the store has to be
    // closed by then.
    if (lockFd >= 0) {
      ::close(lockFd);
      lockFd = -1;
    }
  }
};

Server::Server(Options options) : options_(std::move(options)), clock_(options_.clock) {}

Server::~Server() {
  stop();
}

void Server::start() {
  if (impl_) {
    throw std::runtime_error("server already running");
  }
  if (options_.port < 0 || options_.port > 65535) {
    throw std::runtime_error("port " + std::to_string(options_.port) +
                             " is not a port: give 0 to 65535 (0 picks a free one)");
  }
  // Kept in a local until it has started. After a failure stop() releases what was taken, impl_
  // stays empty and start() can be called again.
  auto impl = std::make_unique<Impl>(options_, clock_);
  try {
    impl->start();
  } catch (...) {
    impl->stop();
    throw;
  }
  impl_ = std::move(impl);
}

// Does nothing when the server is not running, so calling it twice, or before the destructor does,
// is allowed.
void Server::stop() {
  if (impl_) {
    impl_->stop();
    impl_.reset();
  }
}

// The port actually bound, which differs from the option when that was 0; 0 while stopped.
int Server::port() const {
  return impl_ ? impl_->port : 0;
}

std::string Server::baseUrl() const {
  return impl_ ? impl_->baseUrl() : std::string();
}

// On a running server this returns after the day keeper has made a pass at the new time. On a
// stopped one it only sets the clock, and the next start runs the day's job while seeding.
void Server::setClock(std::chrono::system_clock::time_point at) {
  if (impl_) {
    impl_->setClock(at);
  } else {
    clock_.set(at);
  }
}

void Server::resetClock() {
  if (impl_) {
    impl_->setClock(std::nullopt);
  } else {
    clock_.reset();
  }
}

std::chrono::system_clock::time_point Server::clockNow() const {
  return clock_.now();
}

std::string Server::answer(std::string_view request) {
  if (!impl_) {
    throw std::runtime_error("server not running");
  }
  return impl_->http.answer(request);
}

json Server::config() const {
  if (!impl_) {
    return configFor(options_.dataDir,
                     "http://" + options_.bind + ":" + std::to_string(options_.port));
  }
  return configFrom(impl_->settings, impl_->baseUrl());
}

} // namespace zv::server
