#pragma once

// The accounts interface: sign-up, sign-in, tokens, profile, sign-out.

#include "platform/services/database.h"
#include "platform/services/result.h"

#include <functional>
#include <optional>
#include <string>

namespace zv::services {

struct AuthUser {
  std::string uid;
  std::string email;
  std::string displayName;
  std::string photoUrl; // "" when the account has none
  bool emailVerified = false;

  bool operator==(const AuthUser&) const = default;
};

// A credential from an outside sign-in service, handed to the authentication service.
struct Credential {
  std::string providerId; // "google.com", "facebook.com"
  std::string token;

  static Credential google(std::string idToken) { return {"google.com", std::move(idToken)}; }
  static Credential facebook(std::string accessToken) {
    return {"facebook.com", std::move(accessToken)};
  }
};

using UserCallback = std::function<void(const Result<AuthUser>&)>;
using TokenCallback = std::function<void(const Result<std::string>&)>;

// The authentication service. Called on the main thread; completions and state-change events
// arrive through the main-thread queue, and currentUser() changes only when they do.
class Auth {
public:
  virtual ~Auth() = default;

  virtual void createUser(const std::string& email, const std::string& password,
                          const std::string& displayName, UserCallback done) = 0;
  virtual void signInWithPassword(const std::string& email, const std::string& password,
                                  UserCallback done) = 0;
  virtual void signInWithCredential(const Credential& credential, UserCallback done) = 0;
  virtual std::optional<AuthUser> currentUser() const = 0;

  // Called after every sign-in, sign-out and restored session. Returns an id for removal.
  virtual int addStateListener(std::function<void()> listener) = 0;
  virtual void removeStateListener(int id) = 0;

  virtual void getIdToken(bool forceRefresh, TokenCallback done) = 0;
  // Signs out here at once; `revoked` hears whether the server also revoked the sign-in.
  virtual void signOut(DoneCallback revoked = {}) = 0;

  virtual void sendVerificationEmail(DoneCallback done) = 0;
  // The account as the service holds it now, with its verification state.
  virtual void lookup(UserCallback done) = 0;
  virtual void updateProfile(const std::string& displayName, const std::string& photoUrl,
                             UserCallback done) = 0;
};

} // namespace zv::services
