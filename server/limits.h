// Flood limits: per-key counters in memory (failed sign-ins with a growing back-off, sign-ups
// and function calls per window), bounded in size, on the server's clock.
#pragma once

#include "server/database.h"

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

namespace zv::server {

// Answered as 429 with a Retry-After of `retryAfter` seconds.
struct TooManyRequests : HttpError {
  TooManyRequests(std::int64_t retryAfter, const std::string& message)
      : HttpError(429, message), retryAfter(retryAfter) {}
  std::int64_t retryAfter;
};

// The "limits" object of the settings file; every member is optional.
struct LimitSettings {
  // Failed password sign-ins counted in a window that opens at the first failure. Reaching the
  // count locks the key out, first for `signInBackoffSeconds`, doubling on each further failure
  // up to `signInMaxBackoffSeconds`; a window that ends below the count forgets the key.
  int signInFailuresPerAccount = 5;
  int signInFailuresPerAddress = 50;
  std::int64_t signInFailureWindowSeconds = 900;
  std::int64_t signInBackoffSeconds = 60;
  std::int64_t signInMaxBackoffSeconds = 900;
  int signUpsPerAddress = 20;
  std::int64_t signUpWindowSeconds = 3600;
  int functionCallsPerUser = 120;
  std::int64_t functionCallWindowSeconds = 60;
  // Keys kept per counter; the least recently seen goes first.
  std::size_t trackedKeys = 100000;

  // Throws std::runtime_error naming the setting when one is not a whole number >= 1.
  static LimitSettings from(const nlohmann::json& limits);
  nlohmann::json toJson() const;
};

// The key a client address is counted under: an IPv6 client owns a whole /64, so it is counted
// by that prefix; an IPv4-mapped address counts as the IPv4 one.
std::string addressKey(const std::string& remoteAddr);

// Counters for one kind of key, at most `capacity` of them.
class KeyCounters {
public:
  struct Entry {
    int count = 0;    // failures or events in the current window
    int inFlight = 0; // attempts started and not yet ended
    int strikes = 0;  // lock-outs so far, for the doubling
    std::int64_t windowStart = 0;
    std::int64_t lockedUntil = 0;
  };

  KeyCounters(std::size_t capacity, const std::array<unsigned char, 16>& hashKey);
  // The entry for key, made (and the oldest dropped when full) if missing.
  Entry& at(const std::string& key);
  Entry* find(const std::string& key);
  std::size_t size() const { return index_.size(); }

private:
  std::uint64_t hash(const std::string& key) const;

  std::size_t capacity_;
  std::array<unsigned char, 16> hashKey_;
  // Most recently used first.
  std::list<std::pair<std::uint64_t, Entry>> order_;
  std::unordered_map<std::uint64_t, std::list<std::pair<std::uint64_t, Entry>>::iterator> index_;
};

class Limits {
public:
  using NowFn = std::function<std::int64_t()>; // seconds since the epoch

  static constexpr std::chrono::seconds kLongestSignInWait{10};

  Limits(LimitSettings settings, NowFn now);

  // One password check for an account (its normalised e-mail, whether or not it exists) from a
  // client address (as the socket gives it). While it lives it holds a place in both counters;
  // end it with failed() or succeeded(), else it counts for nothing.
  class SignIn {
  public:
    SignIn(SignIn&& other) noexcept
        : limits_(other.limits_), account_(std::move(other.account_)),
          address_(std::move(other.address_)), ended_(other.ended_) {
      other.ended_ = true;
    }
    SignIn& operator=(SignIn&&) = delete;
    ~SignIn();
    void failed();
    void succeeded();

  private:
    friend class Limits;
    SignIn(Limits& limits, std::string account, std::string address)
        : limits_(&limits), account_(std::move(account)), address_(std::move(address)) {}
    Limits* limits_;
    std::string account_;
    std::string address_;
    bool ended_ = false;
  };
  // Throws TooManyRequests while the account or the address is locked out. When the attempts
  // already running could use up the count, waits for them (up to kLongestSignInWait).
  SignIn beginSignIn(const std::string& account, const std::string& remoteAddr);
  // Each throws TooManyRequests once the window's count is used up.
  void signUp(const std::string& remoteAddr);
  void functionCall(const std::string& uid);

  const LimitSettings& settings() const { return settings_; }
  // The most keys any one counter holds (never above settings().trackedKeys).
  std::size_t trackedKeys() const;

private:
  enum class Verdict { None, Failed, Cleared };
  void endSignIn(KeyCounters& counters, int count, const std::string& key, Verdict verdict,
                 std::int64_t now);
  void endSignIn(const std::string& account, const std::string& address, Verdict forAccount,
                 Verdict forAddress);
  std::int64_t hit(KeyCounters& counters, int count, std::int64_t window, const std::string& key,
                   std::int64_t now);

  LimitSettings settings_;
  NowFn now_;
  mutable std::mutex mutex_;
  std::condition_variable attemptEnded_;
  KeyCounters accounts_;
  KeyCounters signInAddresses_;
  KeyCounters signUpAddresses_;
  KeyCounters callers_;
};

} // namespace zv::server
