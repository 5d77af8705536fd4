/*
 * Counts events per key in memory and refuses those beyond a configured count by throwing
 * TooManyRequests with the seconds to wait. Sign-ins take two steps: beginSignIn takes a place for
 * the account and one for the address, and the SignIn it returns gives both back with a verdict
 * that may lock the key out. Sign-ups and function calls take one step through hit, a plain fixed
 * window. The four counters share one mutex and one clock function, and each drops its least
 * recently used key when full, so a dropped key starts again from zero.
 */
#include "server/limits.h"

#include <arpa/inet.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace zv::server {

using nlohmann::json;

namespace {

// Large enough for any sane limit, small enough that doubling a back-off cannot overflow.
constexpr std::int64_t kLargestSetting = 1000000000;

// The one list that ties setting names to fields: from() and toJson() both walk it, so a field
// left out here can be neither set nor printed. F must be generic, as the fields differ in type.
template <class Settings, class F> void eachSetting(Settings& s, F&& f) {
  f("signInFailuresPerAccount", s.signInFailuresPerAccount);
  f("signInFailuresPerAddress", s.signInFailuresPerAddress);
  f("signInFailureWindowSeconds", s.signInFailureWindowSeconds);
  f("signInBackoffSeconds", s.signInBackoffSeconds);
  f("signInMaxBackoffSeconds", s.signInMaxBackoffSeconds);
  f("signUpsPerAddress", s.signUpsPerAddress);
  f("signUpWindowSeconds", s.signUpWindowSeconds);
  f("functionCallsPerUser", s.functionCallsPerUser);
  f("functionCallWindowSeconds", s.functionCallWindowSeconds);
  f("trackedKeys", s.trackedKeys);
}

std::string tryAgainIn(std::int64_t seconds) {
  return "try again in " + std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

// sodium_init returns 1 when the library is already set up, so only a negative result is a
// failure.
std::array<unsigned char, 16> randomHashKey() {
  if (sodium_init() < 0) {
    throw std::runtime_error("libsodium failed to initialise");
  }
  std::array<unsigned char, 16> key{};
  static_assert(crypto_shorthash_KEYBYTES == 16);
  randombytes_buf(key.data(), key.size());
  return key;
}

} // namespace

LimitSettings LimitSettings::from(const json& limits) {
  LimitSettings s;
  if (limits.is_null()) {
    return s;
  }
  if (!limits.is_object()) {
    throw std::runtime_error("setting \"limits\" must be an object");
  }
  // Unknown names are refused before any value is read, so a misspelt setting cannot silently
  // leave its default in force.
  const json known = s.toJson();
  for (const auto& [name, value] : limits.items()) {
    if (!known.contains(name)) {
      std::string names;
      for (const auto& [k, v] : known.items()) {
        names += (names.empty() ? "" : ", ") + k;
      }
      throw std::runtime_error("setting \"limits." + name + "\" is not a limit; the limits are " +
                               names);
    }
  }
  eachSetting(s, [&](const char* name, auto& field) {
    auto it = limits.find(name);
    if (it == limits.end()) {
      return;
    }
    // 5.0 is refused, being a float in JSON terms. An unsigned value beyond the int64 range, such
    // as 18446744073709551615, converts to -1 and fails the lower bound. The upper bound also lets
    // the value fit the int fields it is cast to below.
    if (!it->is_number_integer() || it->template get<std::int64_t>() < 1 ||
        it->template get<std::int64_t>() > kLargestSetting) {
      throw std::runtime_error(std::string("setting \"limits.") + name +
                               "\" must be a whole number from 1 to " +
                               std::to_string(kLargestSetting));
    }
    field = static_cast<std::remove_reference_t<decltype(field)>>(it->template get<std::int64_t>());
  });
  return s;
}

json LimitSettings::toJson() const {
  json out = json::object();
  eachSetting(*this, [&](const char* name, const auto& field) { out[name] = field; });
  return out;
}

// Text that parses as neither IPv4 nor IPv6 is its own key, unchanged.
std::string addressKey(const std::string& remoteAddr) {
  in_addr v4{};
  if (::inet_pton(AF_INET, remoteAddr.c_str(), &v4) == 1) {
    return remoteAddr;
  }
  in6_addr v6{};
  if (::inet_pton(AF_INET6, remoteAddr.c_str(), &v6) != 1) {
    return remoteAddr;
  }
  char text[INET6_ADDRSTRLEN];
  if (IN6_IS_ADDR_V4MAPPED(&v6)) {
    // The last 4 of the 16 bytes hold the IPv4 address, already in network order.
    std::memcpy(&v4, &v6.s6_addr[12], sizeof v4);
    return ::inet_ntop(AF_INET, &v4, text, sizeof text);
  }
  // Clearing the low 8 bytes leaves the /64 prefix, and printing it from binary gives one spelling
  // for every way of writing the same prefix.
  std::memset(&v6.s6_addr[8], 0, 8);
  return std::string(::inet_ntop(AF_INET6, &v6, text, sizeof text)) + "/64";
}

// A capacity of 0 is raised to 1, since at() would otherwise ask an empty list for its last entry.
KeyCounters::KeyCounters(std::size_t capacity, const std::array<unsigned char, 16>& hashKey)
    : capacity_(std::max<std::size_t>(capacity, 1)), hashKey_(hashKey) {}

// Keys are kept as keyed hashes: an entry costs the same for a 16 MiB "e-mail" as for a short
// one, and nobody can aim two of their keys at one entry without knowing the key.
std::uint64_t KeyCounters::hash(const std::string& key) const {
  unsigned char out[crypto_shorthash_BYTES];
  crypto_shorthash(out, reinterpret_cast<const unsigned char*>(key.data()), key.size(),
                   hashKey_.data());
  std::uint64_t h = 0;
  std::memcpy(&h, out, sizeof h);
  return h;
}

KeyCounters::Entry& KeyCounters::at(const std::string& key) {
  const std::uint64_t h = hash(key);
  auto it = index_.find(h);
  if (it != index_.end()) {
    // splice moves the node without copying it, so the iterators in index_ and references to the
    // entry stay valid.
    order_.splice(order_.begin(), order_, it->second);
    return it->second->second;
  }
  if (index_.size() >= capacity_) {
    // The index goes first: its key is read from the list node that the next line destroys.
    index_.erase(order_.back().first);
    order_.pop_back();
  }
  order_.emplace_front(h, Entry{});
  index_.emplace(h, order_.begin());
  return order_.front().second;
}

// Unlike at(), this neither creates an entry nor moves it to the front.
KeyCounters::Entry* KeyCounters::find(const std::string& key) {
  auto it = index_.find(hash(key));
  return it == index_.end() ? nullptr : &it->second->second;
}

// Each counter draws its own hash key, so the same text hashes differently in each of them and
// after a restart.
Limits::Limits(LimitSettings settings, NowFn now)
    : settings_(settings), now_(std::move(now)), accounts_(settings.trackedKeys, randomHashKey()),
      signInAddresses_(settings.trackedKeys, randomHashKey()),
      signUpAddresses_(settings.trackedKeys, randomHashKey()),
      callers_(settings.trackedKeys, randomHashKey()) {}

namespace {

// Forgets the failures of a window that ended below the count.
void forgetOldFailures(KeyCounters::Entry& e, std::int64_t window, std::int64_t now) {
  // A locked key keeps its strikes until a whole window has passed after the lock-out, as
  // windowStart is then the end of the lock. inFlight stays, because those attempts have yet to
  // end.
  if (e.lockedUntil <= now && now - e.windowStart >= window) {
    e.count = 0;
    e.strikes = 0;
  }
}

} // namespace

Limits::SignIn Limits::beginSignIn(const std::string& account, const std::string& remoteAddr) {
  std::string address = addressKey(remoteAddr);
  // Fixed once, on the steady clock, so repeated wake-ups do not prolong the wait and changes to
  // the injected clock do not affect it.
  const auto giveUp = std::chrono::steady_clock::now() + kLongestSignInWait;
  std::unique_lock lock(mutex_);
  while (true) {
    const std::int64_t now = now_();
    const std::int64_t window = settings_.signInFailureWindowSeconds;
    // Looked up again after every wait: a full counter may have dropped them meanwhile.
    auto& byAccount = accounts_.at(account);
    auto& byAddress = signInAddresses_.at(address);
    forgetOldFailures(byAccount, window, now);
    forgetOldFailures(byAddress, window, now);
    const std::int64_t locked = std::max(byAccount.lockedUntil, byAddress.lockedUntil) - now;
    if (locked > 0) {
      throw TooManyRequests(locked, "TOO_MANY_ATTEMPTS_TRY_LATER: too many failed sign-ins; " +
                                        tryAgainIn(locked));
    }
    // Every attempt still running may yet fail; past the count, wait for their verdicts
    // instead of starting more checks than the count allows.
    if (byAccount.count + byAccount.inFlight < settings_.signInFailuresPerAccount &&
        byAddress.count + byAddress.inFlight < settings_.signInFailuresPerAddress) {
      // Both places are taken under the same lock as the check. With a limit of 5, 3 failures and
      // 1 running attempt let one more in; the next one waits.
      ++byAccount.inFlight;
      ++byAddress.inFlight;
      // The result is built directly in the caller's storage, so no temporary is destroyed here;
      // its destructor would lock mutex_ a second time.
      return SignIn(*this, account, std::move(address));
    }
    if (attemptEnded_.wait_until(lock, giveUp) == std::cv_status::timeout) {
      throw TooManyRequests(1, "TOO_MANY_ATTEMPTS_TRY_LATER: too many sign-ins at once; " +
                                   tryAgainIn(1));
    }
  }
}

void Limits::endSignIn(KeyCounters& counters, int count, const std::string& key, Verdict verdict,
                       std::int64_t now) {
  KeyCounters::Entry* e = counters.find(key);
  if (e == nullptr) {
    return; // dropped to make room meanwhile
  }
  // The entry may have been dropped and made anew since this attempt began, in which case it was
  // not counted there and the subtraction would go below 0.
  e->inFlight = std::max(e->inFlight - 1, 0);
  // Clearing also lifts a lock-out and the strikes, but keeps inFlight for the attempts still
  // running.
  if (verdict == Verdict::Cleared) {
    *e = KeyCounters::Entry{0, e->inFlight, 0, 0, 0};
    return;
  }
  if (verdict == Verdict::None) {
    return;
  }
  forgetOldFailures(*e, settings_.signInFailureWindowSeconds, now);
  if (e->count == 0) {
    e->windowStart = now;
  }
  // `count` is the limit and e->count the failures so far; below the limit nothing is locked.
  if (++e->count < count) {
    return;
  }
  // Doubles once per earlier lock-out, then caps. With 60 and 900 the lock-outs last 60, 120, 240,
  // 480 and then 900 seconds, as 960 is cut.
  std::int64_t backoff = settings_.signInBackoffSeconds;
  for (int i = 0; i < e->strikes && backoff < settings_.signInMaxBackoffSeconds; ++i) {
    backoff *= 2;
  }
  backoff = std::min(backoff, settings_.signInMaxBackoffSeconds);
  e->lockedUntil = now + backoff;
  e->strikes = std::min(e->strikes + 1, 62);
  // After a lock-out the next failure locks again: one try per back-off.
  e->count = count - 1;
  // The window restarts when the lock ends: locked until 1060 with a window of 900, the key is
  // forgotten from 1960 on if nothing fails before.
  e->windowStart = e->lockedUntil;
}

void Limits::endSignIn(const std::string& account, const std::string& address, Verdict forAccount,
                       Verdict forAddress) {
  {
    // One lock and one time for both counters, so a waiting sign-in cannot see only half of the
    // result.
    std::lock_guard lock(mutex_);
    const std::int64_t now = now_();
    endSignIn(accounts_, settings_.signInFailuresPerAccount, account, forAccount, now);
    endSignIn(signInAddresses_, settings_.signInFailuresPerAddress, address, forAddress, now);
  }
  // Wakes all waiters because they share one condition variable but wait on different keys; a
  // single wake could reach one whose counts have not changed.
  attemptEnded_.notify_all();
}

// Setting ended_ first makes later calls and the destructor do nothing, so a place is given back
// once.
void Limits::SignIn::failed() {
  if (!ended_) {
    ended_ = true;
    limits_->endSignIn(account_, address_, Verdict::Failed, Verdict::Failed);
  }
}

void Limits::SignIn::succeeded() {
  if (!ended_) {
    ended_ = true;
    // The right password clears the account; the address keeps its count, or signing in to an
    // own account between guesses would reset it.
    limits_->endSignIn(account_, address_, Verdict::Cleared, Verdict::None);
  }
}

// An attempt left by an exception or early return frees its places without counting. The Limits
// object must outlive it, as limits_ is a plain pointer.
Limits::SignIn::~SignIn() {
  if (!ended_) {
    limits_->endSignIn(account_, address_, Verdict::None, Verdict::None);
  }
}

// Returns 0 when the event is counted, else the seconds until the window ends. With a window of
// 3600 opened at 1000, a refusal at 2000 returns 2600. Refused events neither count nor extend the
// window.
std::int64_t Limits::hit(KeyCounters& counters, int count, std::int64_t window,
                         const std::string& key, std::int64_t now) {
  auto& e = counters.at(key);
  if (e.count == 0 || now - e.windowStart >= window) {
    e.count = 0;
    e.windowStart = now;
  }
  if (e.count >= count) {
    return e.windowStart + window - now;
  }
  ++e.count;
  return 0;
}

// The sign-up is counted here, before its outcome is known, and there is no call to take it back.
void Limits::signUp(const std::string& remoteAddr) {
  const std::string address = addressKey(remoteAddr);
  std::lock_guard lock(mutex_);
  const std::int64_t wait = hit(signUpAddresses_, settings_.signUpsPerAddress,
                                settings_.signUpWindowSeconds, address, now_());
  if (wait > 0) {
    throw TooManyRequests(wait,
                          "TOO_MANY_ATTEMPTS_TRY_LATER: too many sign-ups from this address; " +
                              tryAgainIn(wait));
  }
}

void Limits::functionCall(const std::string& uid) {
  std::lock_guard lock(mutex_);
  const std::int64_t wait = hit(callers_, settings_.functionCallsPerUser,
                                settings_.functionCallWindowSeconds, uid, now_());
  if (wait > 0) {
    throw TooManyRequests(wait, "TOO_MANY_ATTEMPTS_TRY_LATER: too many function calls; " +
                                    tryAgainIn(wait));
  }
}

std::size_t Limits::trackedKeys() const {
  std::lock_guard lock(mutex_);
  // The largest counter, not the sum of the four.
  return std::max(
      {accounts_.size(), signInAddresses_.size(), signUpAddresses_.size(), callers_.size()});
}

} // namespace zv::server
