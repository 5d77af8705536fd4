#pragma once

#include "server/limits.h"
#include "server/store.h"

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>

namespace zv::server {

using NowFn = std::function<std::int64_t()>; // seconds since the epoch

// Signs and checks the server's tokens. Each kind of token has its own key, derived from the one
// master key kept in the data folder, so a provider token can never pass as an ID token.
class TokenSigner {
public:
  explicit TokenSigner(const std::array<unsigned char, 32>& master);
  // kind: "id", "google", "facebook"; claims get "kind", "iat" and "exp" added.
  std::string sign(const std::string& kind, nlohmann::json claims, std::int64_t now,
                   std::int64_t lifetime) const;
  // The claims when the signature holds, the kind matches and it has not expired.
  std::optional<nlohmann::json> verify(const std::string& kind, const std::string& token,
                                       std::int64_t now) const;

private:
  std::array<unsigned char, 32> idKey_{};
  std::array<unsigned char, 32> idpKey_{};
};

// Reads the master key, making it (owner-only) at first start.
std::array<unsigned char, 32> loadOrCreateKey(const std::filesystem::path& file);

std::string randomToken(std::size_t bytes);
std::string hashHex(const std::string& text);

struct Account {
  std::string uid;
  std::string provider;
  std::string email;
  std::string displayName;
  std::string photoUrl;
  bool emailVerified = false;
};

// Whether an account has this uid; reads the store only, so it works without a running server.
bool accountExists(Store& store, const std::string& uid);

class Accounts {
public:
  static constexpr std::int64_t kIdTokenLifetime = 3600;
  // Each refresh hands out a new refresh token and retires the one used, so a player who opens
  // the game at least once a month stays signed in.
  static constexpr std::int64_t kRefreshTokenLifetime = 30 * 24 * 3600;

  Accounts(Store& store, const TokenSigner& signer, Limits& limits, NowFn now,
           std::filesystem::path outbox, std::function<std::string()> baseUrl, LogFn log);

  // clientAddress: where the request came from, for the flood limits.
  nlohmann::json signUp(const std::string& email, const std::string& password,
                        const std::string& displayName, const std::string& clientAddress);
  nlohmann::json signInWithPassword(const std::string& email, const std::string& password,
                                    const std::string& clientAddress);
  nlohmann::json signInWithIdp(const std::string& providerId, const std::string& providerToken);
  nlohmann::json devIdpToken(const std::string& provider, const std::string& email,
                             const std::string& displayName, const std::string& photoUrl);
  nlohmann::json sendOobCode(const std::string& requestType, const std::string& idToken);
  nlohmann::json verifyEmail(const std::string& code);
  nlohmann::json lookup(const std::string& idToken);
  nlohmann::json update(const std::string& idToken, const std::optional<std::string>& displayName,
                        const std::optional<std::string>& photoUrl);
  nlohmann::json refresh(const std::string& refreshToken);
  nlohmann::json signOut(const std::string& refreshToken);

  // The uid an ID token names; throws HttpError(401) for a bad or expired one.
  std::string uidOf(const std::string& idToken) const;
  // Expiry (seconds since the epoch) of a valid ID token.
  std::int64_t expiryOf(const std::string& idToken) const;
  std::optional<Account> byUid(const std::string& uid);
  // Argon2id runs so far (hashes and checks).
  std::uint64_t passwordHashes() const { return passwordHashes_; }

private:
  std::optional<Account> byLogin(const std::string& provider, const std::string& email,
                                 std::string* passwordHash);
  nlohmann::json session(const Account& account, const std::string& refreshToken, bool isNew);
  std::string newRefreshToken(const std::string& uid);
  std::string hashPassword(const std::string& password);
  bool checkPassword(const std::string& hash, const std::string& password);
  void commit(Store::Job job);

  Store& store_;
  const TokenSigner& signer_;
  Limits& limits_;
  NowFn now_;
  std::filesystem::path outbox_;
  std::function<std::string()> baseUrl_;
  LogFn log_;
  // Argon2id takes 64 MiB per hash; bound how many run at once.
  std::counting_semaphore<64> hashing_;
  std::atomic<std::uint64_t> passwordHashes_{0};
  std::once_flag dummyOnce_;
  std::string dummyHash_;
};

} // namespace zv::server
