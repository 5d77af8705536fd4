/*
 * Signs players in at an identity service over HTTP and keeps the sign-in fresh, also from one run
 * to the next. The state is held twice: session_ with the tokens, for workers and under mutex_,
 * and mainUser_ with the listeners, for the main thread. A sign-in runs on a worker through call
 * and startSession, which fill session_ and the session file, and then afterSignIn updates
 * mainUser_ and tells the listeners. Requests get their ID token from token(), which goes through
 * refreshWith when the token is about to run out. Slow work compares generation_ to notice that
 * the session changed meanwhile.
 */
#include "platform/services/http_auth.h"
#include "platform/engine/log.h"
#include "platform/services/url.h"

#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace zv::services {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// What workers need to authenticate requests. Guarded by HttpAuthImpl::mutex_.
struct Session {
  // Empty when nobody is signed in; token() and endSession test this.
  std::string uid;
  std::string idToken;
  std::string refreshToken;
  // On the steady clock, so setting the device's time does not stretch or shorten the token's
  // life.
  Clock::time_point expires;
  AuthUser user;
};

// A missing field, a field of another type and a reply that is no object all give "", so callers
// need one test for "not sent".
std::string text(const Json& object, const char* key) {
  if (object.is_object() && object.contains(key) && object[key].is_string()) {
    return object[key].get<std::string>();
  }
  return {};
}

AuthUser userFrom(const Json& reply) {
  AuthUser user;
  user.uid = text(reply, "localId");
  user.email = text(reply, "email");
  user.displayName = text(reply, "displayName");
  user.photoUrl = text(reply, "photoUrl");
  user.emailVerified = reply.value("emailVerified", false);
  return user;
}

// Takes the number as 3600 or as "3600". Text that does not start with a number, or is out of
// range, throws in stoll and ends in the fallback.
long long seconds(const Json& reply, const char* key, long long fallback) {
  if (!reply.contains(key)) {
    return fallback;
  }
  const auto& value = reply[key];
  if (value.is_number_integer()) {
    return value.get<long long>();
  }
  if (value.is_string()) {
    try {
      return std::stoll(value.get<std::string>());
    } catch (const std::exception&) {
    }
  }
  return fallback;
}

class HttpAuthImpl final : public HttpAuth, public std::enable_shared_from_this<HttpAuthImpl> {
public:
  HttpAuthImpl(HttpAuthOptions options, HttpContext context)
      : options_(std::move(options)), context_(std::move(context)) {
    // The request paths start with "/v1/", so a slash left here would be doubled.
    while (!options_.apiBase.empty() && options_.apiBase.back() == '/') {
      options_.apiBase.pop_back();
    }
  }

  // Picks up the session of the last run, if any; listeners hear of it when it is confirmed.
  void restore() {
    auto refreshToken = readSessionFile();
    if (refreshToken.empty()) {
      return;
    }
    // The job holds a shared pointer, so this object lives until the job is done even if its owner
    // lets go earlier.
    auto self = shared_from_this();
    context_.pool->post(WorkerPool::Job{[self, refreshToken] {
                                          auto user = self->refreshWith(refreshToken, true);
                                          if (user) {
                                            // The worker has already filled session_; mainUser_
                                            // belongs to the main thread, so it is set through the
                                            // queue.
                                            self->context_.queue->post([self, user = *user] {
                                              self->mainUser_ = user;
                                              self->notify();
                                            });
                                          }
                                        },
                                        {},
                                        tokenRequest()});
  }

  void createUser(const std::string& email, const std::string& password,
                  const std::string& displayName, UserCallback done) override {
    signIn("signUp", {{"email", email}, {"password", password}, {"displayName", displayName}},
           std::move(done));
  }

  void signInWithPassword(const std::string& email, const std::string& password,
                          UserCallback done) override {
    signIn("signInWithPassword", {{"email", email}, {"password", password}}, std::move(done));
  }

  void signInWithCredential(const Credential& credential, UserCallback done) override {
    signIn("signInWithIdp",
           {{"providerId", credential.providerId}, {"providerToken", credential.token}},
           std::move(done));
  }

  std::optional<AuthUser> currentUser() const override { return mainUser_; }

  // Ids count up from 1 and are not given out again, so removing an old id twice cannot hit a
  // newer listener.
  int addStateListener(std::function<void()> listener) override {
    listeners_[++lastListener_] = std::move(listener);
    return lastListener_;
  }

  void removeStateListener(int id) override { listeners_.erase(id); }

  void getIdToken(bool forceRefresh, TokenCallback done) override {
    auto self = shared_from_this();
    runInBackground<std::string>(
        context_, tokenRequest(),
        [self, forceRefresh]() -> Result<std::string> {
          auto token = self->token(forceRefresh);
          if (token.empty()) {
            return Result<std::string>::fail("nobody is signed in");
          }
          return Result<std::string>::ok(token);
        },
        std::move(done));
  }

  // Signs out on the device at once and then asks the server to revoke the refresh token in the
  // background. If that request fails, the caller hears of it but the player stays signed out
  // here.
  void signOut(DoneCallback revoked) override {
    std::string refreshToken;
    {
      std::lock_guard lock(mutex_);
      refreshToken = session_.refreshToken;
      session_ = {};
      // A restore still waiting for its answer sees the new number and drops its result.
      ++generation_;
    }
    // Comes after the session is cleared and mutex_ released: a keepSession running later finds no
    // token to write, and one that is writing now finishes before the file is removed.
    removeSessionFile();
    bool wasSignedIn = mainUser_.has_value();
    mainUser_.reset();
    if (wasSignedIn) {
      auto self = shared_from_this();
      // Posted, so listeners run after signOut has returned and not in the middle of the caller's
      // work.
      context_.queue->post([self] { self->notify(); });
    }
    if (refreshToken.empty()) {
      return deliver<Empty>(*context_.queue, revoked, Result<Empty>::fail("nobody was signed in"));
    }
    auto self = shared_from_this();
    runInBackground<Empty>(
        context_, accountsRequest("signOut"),
        [self, refreshToken]() -> Result<Empty> {
          // Uses the captured token, since session_ is already empty by now.
          auto reply = self->call("signOut", {{"refreshToken", refreshToken}});
          if (!reply.done()) {
            logWarning("sign-out on the server: " + reply.error);
            return Result<Empty>::fail(reply.error);
          }
          return Result<Empty>::ok({});
        },
        std::move(revoked));
  }

  void sendVerificationEmail(DoneCallback done) override {
    auto self = shared_from_this();
    runInBackground<Empty>(
        context_, accountsRequest("sendOobCode"),
        [self]() -> Result<Empty> {
          auto token = self->token(false);
          if (token.empty()) {
            return Result<Empty>::fail("nobody is signed in");
          }
          auto reply =
              self->call("sendOobCode", {{"requestType", "VERIFY_EMAIL"}, {"idToken", token}});
          return reply.done() ? Result<Empty>::ok({}) : Result<Empty>::fail(reply.error);
        },
        std::move(done));
  }

  void lookup(UserCallback done) override {
    auto self = shared_from_this();
    runInBackground<AuthUser>(
        context_, accountsRequest("lookup"),
        [self]() -> Result<AuthUser> {
          auto token = self->token(false);
          if (token.empty()) {
            return Result<AuthUser>::fail("nobody is signed in");
          }
          auto reply = self->call("lookup", {{"idToken", token}});
          if (!reply.done()) {
            return Result<AuthUser>::fail(reply.error);
          }
          // A reply without "users" gives null here, which the array test turns into "not found".
          const auto& users = reply.value["users"];
          if (!users.is_array() || users.empty()) {
            return Result<AuthUser>::fail("the account was not found");
          }
          return Result<AuthUser>::ok(userFrom(users[0]));
        },
        [self, done = std::move(done)](const Result<AuthUser>& result) {
          // The player may have signed out or changed while the request ran, so the answer is
          // taken over only for the same uid. Listeners are not told of it.
          if (result.done() && self->mainUser_ && self->mainUser_->uid == result.value.uid) {
            self->mainUser_ = result.value;
          }
          if (done) {
            done(result);
          }
        });
  }

  void updateProfile(const std::string& displayName, const std::string& photoUrl,
                     UserCallback done) override {
    auto self = shared_from_this();
    runInBackground<AuthUser>(
        context_, accountsRequest("update"),
        [self, displayName, photoUrl]() -> Result<AuthUser> {
          auto token = self->token(false);
          if (token.empty()) {
            return Result<AuthUser>::fail("nobody is signed in");
          }
          // The reply is handled like a sign-in's: it has to bring a new ID token, while the
          // refresh token may be left out.
          return self->startSession(self->call(
              "update",
              {{"idToken", token}, {"displayName", displayName}, {"photoUrl", photoUrl}}));
        },
        afterSignIn(std::move(done)));
  }

  // Can wait for a network refresh before it returns.
  std::string idToken() override { return token(false); }

private:
  Result<Json> post(const std::string& url, const Json& body) {
    HttpRequest request{"POST", url};
    request.body = body.dump();
    auto response = context_.transport->send(request);
    // Any status but 200 is a failure. refreshWith later reads the start of this error text to
    // tell a refusal from other trouble.
    if (response.status != 200) {
      return Result<Json>::fail(describeFailure(response));
    }
    // With exceptions turned off, bad JSON comes back as a discarded value, which is tested next.
    auto reply = Json::parse(response.body, nullptr, false);
    if (reply.is_discarded()) {
      return Result<Json>::fail("the identity service answered with malformed JSON");
    }
    return Result<Json>::ok(std::move(reply));
  }

  // How the pool names a job that makes these calls.
  std::string accountsRequest(const std::string& op) const {
    return requestName("POST", options_.apiBase + "/v1/accounts:" + op);
  }
  std::string tokenRequest() const { return requestName("POST", options_.apiBase + "/v1/token"); }

  Result<Json> call(const std::string& op, const Json& body) {
    return post(withQuery(options_.apiBase + "/v1/accounts:" + op, {{"key", options_.apiKey}}),
                body);
  }

  // Worker: turns a session reply into the signed-in session.
  Result<AuthUser> startSession(const Result<Json>& reply) {
    if (!reply.done()) {
      return Result<AuthUser>::fail(reply.error);
    }
    auto user = userFrom(reply.value);
    auto idToken = text(reply.value, "idToken");
    auto refreshToken = text(reply.value, "refreshToken");
    {
      // One lock from reading the kept token to replacing the session: a refresh in between
      // would retire the token read, and the session would go on with a dead one.
      std::lock_guard lock(mutex_);
      if (refreshToken.empty() && session_.uid == user.uid) {
        // A profile update answers without one: the session goes on with the one it has.
        refreshToken = session_.refreshToken;
      }
      // Tested before session_ is touched, so an incomplete reply leaves the running session as it
      // was.
      if (user.uid.empty() || idToken.empty() || refreshToken.empty()) {
        return Result<AuthUser>::fail("the identity service sent an incomplete session");
      }
      session_ = Session{
          user.uid, idToken, refreshToken,
          Clock::now() + std::chrono::seconds(seconds(reply.value, "expiresIn", 3600)), user};
      // Work begun under the earlier session, such as a restore or a refused refresh, can now tell
      // that it is out of date.
      ++generation_;
    }
    // Called after the lock is released, because keepSession locks mutex_ itself.
    keepSession();
    return Result<AuthUser>::ok(user);
  }

  // Wraps the caller's callback with the main-thread half of a sign-in. The caller hears the
  // result first, with mainUser_ already set; listeners follow, and only if the account data
  // changed. A failure leaves mainUser_ alone.
  UserCallback afterSignIn(UserCallback done) {
    auto self = shared_from_this();
    return [self, done = std::move(done)](const Result<AuthUser>& result) {
      bool changed = false;
      if (result.done()) {
        changed = self->mainUser_ != result.value;
        self->mainUser_ = result.value;
      }
      if (done) {
        done(result);
      }
      if (changed) {
        self->notify();
      }
    };
  }

  void signIn(const std::string& op, Json body, UserCallback done) {
    auto self = shared_from_this();
    runInBackground<AuthUser>(
        context_, accountsRequest(op),
        [self, op, body = std::move(body)] { return self->startSession(self->call(op, body)); },
        afterSignIn(std::move(done)));
  }

  // Worker: a valid ID token for the session, refreshed when it is about to run out.
  std::string token(bool forceRefresh) {
    std::string refreshToken;
    {
      std::lock_guard lock(mutex_);
      if (session_.uid.empty()) {
        return {};
      }
      // With a life of 3600 seconds the token is reused for the first 3540; the last minute is
      // left so that a request does not arrive with a token that has just run out.
      if (!forceRefresh && session_.expires - Clock::now() > 60s) {
        return session_.idToken;
      }
      refreshToken = session_.refreshToken;
    }
    // One refresh at a time, since each may retire the token it uses. mutex_ is free during the
    // wait and the network call, so signing out is not held up.
    std::lock_guard refreshing(refreshMutex_);
    {
      // Someone else may have refreshed while we waited.
      std::lock_guard lock(mutex_);
      // A different token means another thread refreshed, or the session was replaced or ended;
      // after a sign-out the ID token returned is "".
      if (session_.refreshToken != refreshToken) {
        return session_.idToken;
      }
    }
    refreshWith(refreshToken, false);
    std::lock_guard lock(mutex_);
    // Reads what the refresh left: the new token, "" if a refusal ended the session, or the
    // previous token if the refresh failed in another way.
    return session_.idToken;
  }

  // Worker: exchanges a refresh token for a fresh ID token and the refresh token that replaces
  // it (the server retires the one used). When `restoring`, it also fetches the account. A
  // refused refresh token ends the session.
  std::optional<AuthUser> refreshWith(const std::string& refreshToken, bool restoring) {
    std::uint64_t generation;
    {
      std::lock_guard lock(mutex_);
      // Noted before the network call, so that afterwards it shows whether the session changed
      // while waiting.
      generation = generation_;
    }
    auto reply = post(withQuery(options_.apiBase + "/v1/token", {{"key", options_.apiKey}}),
                      {{"grant_type", "refresh_token"}, {"refresh_token", refreshToken}});
    if (!reply.done()) {
      logWarning("could not refresh the sign-in: " + reply.error);
      // Tests the start of the text: "HTTP 401" ends the sign-in, while "HTTP 503" or a lost
      // connection keeps it for a later try.
      if (reply.error.rfind("HTTP 4", 0) == 0) {
        // Refused (revoked, or the account is gone): the kept sign-in is worthless too.
        if (restoring) {
          // endSession would not do this: while restoring, session_ is normally still empty and it
          // returns before it reaches the file.
          removeSessionFile();
        }
        endSession(generation);
      }
      return std::nullopt;
    }
    auto idToken = text(reply.value, "idToken");
    auto newRefresh = text(reply.value, "refreshToken");
    if (idToken.empty()) {
      logWarning("could not refresh the sign-in: no ID token in the answer");
      return std::nullopt;
    }
    // Without a successor in the answer, the token just used stays the current one.
    if (newRefresh.empty()) {
      newRefresh = refreshToken;
    }
    AuthUser user;
    bool found = true;
    if (restoring) {
      auto account = call("lookup", {{"idToken", idToken}});
      const auto& users = account.value["users"];
      if (!account.done() || !users.is_array() || users.empty()) {
        logWarning("could not restore the sign-in: " +
                   (account.done() ? std::string("account not found") : account.error));
        found = false;
      } else {
        user = userFrom(users[0]);
      }
    }
    bool current = false;
    {
      std::lock_guard lock(mutex_);
      // Restoring: nobody signed in meanwhile. Otherwise the session still runs on the token
      // just retired (a profile update may have renewed the session with that same token).
      current = restoring ? generation == generation_
                          : !session_.uid.empty() && session_.refreshToken == refreshToken;
      // generation_ stays as it is, because a refresh carries on the same session.
      if (current && found) {
        if (restoring) {
          session_.uid = user.uid;
          session_.user = user;
        } else {
          // The account was not fetched in this case, so the one already held is returned.
          user = session_.user;
        }
        session_.idToken = idToken;
        session_.refreshToken = newRefresh;
        session_.expires =
            Clock::now() + std::chrono::seconds(seconds(reply.value, "expiresIn", 3600));
      }
    }
    if (!current) {
      // Signed out or in again meanwhile: the new token belongs to no session, so revoke it.
      if (newRefresh != refreshToken) {
        call("signOut", {{"refreshToken", newRefresh}});
      }
      return std::nullopt;
    }
    if (!found) {
      // The kept token is retired now: keep its successor for the next run to try.
      keepRestoredToken(newRefresh, generation);
      return std::nullopt;
    }
    // An unchanged token is already in the file and needs no new write.
    if (newRefresh != refreshToken) {
      keepSession();
    }
    return user;
  }

  void endSession(std::uint64_t generation) {
    {
      std::lock_guard lock(mutex_);
      // Someone may have signed in since the refused request began, and that newer session must
      // survive. An empty uid means there is nothing to end.
      if (generation != generation_ || session_.uid.empty()) {
        return;
      }
      session_ = {};
      ++generation_;
    }
    removeSessionFile();
    auto self = shared_from_this();
    context_.queue->post([self] {
      // A signOut may have cleared the user before this runs; then the listeners have their notice
      // already.
      if (self->mainUser_) {
        self->mainUser_.reset();
        self->notify();
      }
    });
  }

  // Main thread.
  void notify() {
    auto listeners = listeners_; // a listener may remove itself
    for (auto& [id, listener] : listeners) {
      // Skips a listener that an earlier one removed in this round. One added during the round
      // waits for the next change.
      if (listeners_.count(id) && listener) {
        listener();
      }
    }
  }

  std::string readSessionFile() {
    if (options_.sessionFile.empty()) {
      return {};
    }
    // A missing or damaged file parses to a discarded value, for which text() returns "", so it
    // counts as no kept sign-in.
    std::ifstream in(options_.sessionFile);
    auto stored = Json::parse(in, nullptr, false);
    return text(stored, "refreshToken");
  }

  // Keeps the session's refresh token as it is now. Reading it under the file lock means that
  // racing refreshes leave the newest token in the file, never one already retired.
  void keepSession() {
    if (options_.sessionFile.empty()) {
      return;
    }
    // fileMutex_ is taken before mutex_, here and in keepRestoredToken. Taking them the other way
    // round elsewhere could leave two threads waiting for each other.
    std::lock_guard file(fileMutex_);
    std::string refreshToken;
    {
      std::lock_guard lock(mutex_);
      refreshToken = session_.refreshToken;
    }
    // Empty when the player signed out in the meantime; writing nothing keeps the removed file
    // from coming back.
    if (!refreshToken.empty()) {
      writeSessionFile(refreshToken);
    }
  }

  // Keeps a token that no session holds yet, unless someone signed in or out since `generation`.
  void keepRestoredToken(const std::string& refreshToken, std::uint64_t generation) {
    if (options_.sessionFile.empty()) {
      return;
    }
    std::lock_guard file(fileMutex_);
    {
      std::lock_guard lock(mutex_);
      // signOut raises the number before it removes the file. So either the change is seen here,
      // or the removal waits for fileMutex_ and deletes what is written below.
      if (generation != generation_) {
        return;
      }
    }
    writeSessionFile(refreshToken);
  }

  // Called with fileMutex_ held.
  void writeSessionFile(const std::string& refreshToken) {
    // Writes a neighbour file and renames it over the real one, so a run that dies halfway leaves
    // the earlier file whole.
    auto temp = options_.sessionFile;
    temp += ".tmp";
    // Owner-only from the first byte: the refresh token is as good as the password.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
      logWarning("could not keep the sign-in for the next run: cannot write " + temp.string());
      return;
    }
    auto content = Json{{"refreshToken", refreshToken}}.dump();
    bool written =
        ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    // fsync stands first so that it runs even after a short write. The data has to be on disk
    // before the rename, or a power cut could leave the new name on an empty file.
    written = ::fsync(fd) == 0 && written;
    ::close(fd);
    if (!written) {
      logWarning("could not keep the sign-in for the next run: short write");
      return;
    }
    std::error_code ec;
    std::filesystem::rename(temp, options_.sessionFile, ec);
    if (ec) {
      logWarning("could not keep the sign-in for the next run: " + ec.message());
    }
  }

  void removeSessionFile() {
    if (options_.sessionFile.empty()) {
      return;
    }
    std::lock_guard lock(fileMutex_);
    // With an error code the call does not throw, and a file that is already gone is no error.
    std::error_code ec;
    std::filesystem::remove(options_.sessionFile, ec);
  }

  HttpAuthOptions options_;
  HttpContext context_;

  // Guards session_ and generation_. It is held for short reads and writes, not during network
  // calls or file access.
  std::mutex mutex_;
  Session session_;
  // Goes up when a session is started, renewed by a profile update, signed out or ended by a
  // refusal.
  std::uint64_t generation_ = 0;
  // Held by token() through a whole refresh, and taken before mutex_.
  std::mutex refreshMutex_;
  // Makes writing and removing the session file take turns.
  std::mutex fileMutex_;

  // Main thread only.
  std::optional<AuthUser> mainUser_;
  // Ordered by id, so listeners are called in the order they were added.
  std::map<int, std::function<void()>> listeners_;
  int lastListener_ = 0;
};

} // namespace

std::shared_ptr<HttpAuth> makeHttpAuth(HttpAuthOptions options, HttpContext context) {
  // The requests made here carry their tokens in the body, and nothing in HttpAuthImpl reads this
  // field.
  context.tokens = nullptr;
  auto auth = std::make_shared<HttpAuthImpl>(std::move(options), std::move(context));
  // Cannot move into the constructor: restore uses shared_from_this, which needs the shared
  // pointer to exist already.
  auth->restore();
  return auth;
}

} // namespace zv::services
