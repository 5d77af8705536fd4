/*
 * Turns account requests into rows of three tables (accounts, refresh_tokens, oob_codes) and JSON
 * replies, and turns refusals into HttpError. Reads go straight to the store, while writes are
 * jobs handed to its writer and waited for, so a reply never runs ahead of its data. A sign-in or
 * sign-up ends in a pair of credentials: a signed ID token, checked without the store, and a
 * random refresh token, of which the store keeps only a hash. Each refresh uses up the old refresh
 * token and issues a new one. The signing keys derive from one master key file, so replacing that
 * file ends every signed token at once.
 */
#include "server/accounts.h"

#include "server/database.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

namespace zv::server {

using nlohmann::json;

namespace {

// sodium_base64_ENCODED_LEN counts the closing NUL that sodium_bin2base64 writes, so the buffer is
// one byte longer than the text and strlen cuts it back. For 20 bytes the buffer is 28 and the
// result 27 characters.
std::string base64url(const unsigned char* data, std::size_t size) {
  std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(std::strlen(out.c_str()));
  return out;
}

// Decoded bytes are never more than the characters they came from, so a buffer of text.size() is
// enough. With no end pointer passed, sodium refuses text that has anything left over after the
// base64, so a stray character gives nullopt and not a shortened value. Empty text decodes to an
// empty string, not to nullopt.
std::optional<std::string> unbase64url(const std::string& text) {
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0) {
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

std::string normaliseEmail(std::string email) {
  // Takes unsigned char because isspace and tolower are undefined for the negative values a plain
  // char can hold.
  auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  email.erase(email.begin(), std::find_if(email.begin(), email.end(), notSpace));
  email.erase(std::find_if(email.rbegin(), email.rend(), notSpace).base(), email.end());
  std::transform(email.begin(), email.end(), email.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return email;
}

// A check of shape only: exactly one '@' that is not first, and a dot with text on both sides
// after it. It expects the output of normaliseEmail.
bool plausibleEmail(const std::string& email) {
  auto at = email.find('@');
  if (email.size() > 254 || at == std::string::npos || at == 0 ||
      email.find('@', at + 1) != std::string::npos) {
    return false;
  }
  auto dot = email.find('.', at + 2);
  if (dot == std::string::npos || dot + 1 >= email.size()) {
    return false;
  }
  // Spaces, control characters, angle brackets and quotes are refused, so the address cannot break
  // the "To:" line of the message sendOobCode writes.
  return std::none_of(email.begin(), email.end(), [](unsigned char c) {
    return c <= 0x20 || c == 0x7f || c == '<' || c == '>' || c == '"';
  });
}

// The limit counts bytes, not letters. Bytes of 0x80 and up pass, so UTF-8 text is accepted, while
// a newline or tab is refused; that keeps a display name on its own line in the outbox message.
void checkText(const std::string& text, std::size_t limit, const char* what) {
  if (text.size() > limit) {
    throw HttpError(400, std::string(what) + " is longer than " + std::to_string(limit) + " bytes");
  }
  if (std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20; })) {
    throw HttpError(400, std::string(what) + " holds control characters");
  }
}

// Maps the short and long spellings to the one stored in accounts.provider. An empty result means
// unknown, and callers must test for it before using the value.
std::string providerOf(const std::string& providerId) {
  if (providerId == "google.com" || providerId == "google") {
    return "google.com";
  }
  if (providerId == "facebook.com" || providerId == "facebook") {
    return "facebook.com";
  }
  return {};
}

} // namespace

// The argument is the number of random bytes, not the length of the text: 32 bytes give 43
// characters, 20 give 27. The alphabet is URL-safe, so a token can stand in a link or a file name
// as it is.
std::string randomToken(std::size_t bytes) {
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  return base64url(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
}

// Unkeyed and without salt on purpose of lookup: the same token must give the same 64 hex digits
// each time, since rows are found by hash. That suits long random tokens; passwords go through
// hashPassword instead.
std::string hashHex(const std::string& text) {
  unsigned char hash[crypto_generichash_BYTES];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(text.data()),
                     text.size(), nullptr, 0);
  char hex[sizeof hash * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
  return hex;
}

std::array<unsigned char, 32> loadOrCreateKey(const std::filesystem::path& file) {
  std::array<unsigned char, 32> key{};
  std::ifstream in(file, std::ios::binary);
  if (in) {
    in.read(reinterpret_cast<char*>(key.data()), key.size());
    // A short file stops the start instead of being replaced, because a fresh key would silently
    // invalidate every token signed with the old one.
    if (in.gcount() != static_cast<std::streamsize>(key.size())) {
      throw std::runtime_error("signing key " + file.string() + " is damaged (wrong length)");
    }
    ::chmod(file.c_str(), S_IRUSR | S_IWUSR);
    return key;
  }
  randombytes_buf(key.data(), key.size());
  // The key is written beside its final name and renamed at the end, so an interrupted run leaves
  // no half-written key under the real name. A ".new" file left from such a run is truncated and
  // reused.
  const std::filesystem::path tmp = file.string() + ".new";
  // Created owner-only before any byte of the key is written.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    throw std::runtime_error("cannot create signing key " + tmp.string());
  }
  ::fchmod(fd, S_IRUSR | S_IWUSR);
  // A partial write counts as failure. The fsync comes before the rename so that the final name
  // does not point at bytes that have not reached the disk.
  bool written =
      ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written) {
    throw std::runtime_error("cannot write signing key " + tmp.string());
  }
  std::filesystem::rename(tmp, file);
  return key;
}

// The two subkeys differ only by the number 1 or 2; the context must be exactly 8 bytes, as
// "zvtokens" is. Changing either gives other keys, and tokens already issued stop verifying.
TokenSigner::TokenSigner(const std::array<unsigned char, 32>& master) {
  crypto_kdf_derive_from_key(idKey_.data(), idKey_.size(), 1, "zvtokens", master.data());
  crypto_kdf_derive_from_key(idpKey_.data(), idpKey_.size(), 2, "zvtokens", master.data());
}

// The token is base64url(JSON) + "." + base64url(MAC). The payload is signed but not encrypted, so
// whoever holds the token can read its claims. The claims "kind", "iat" and "exp" are set here and
// replace any the caller passed.
std::string TokenSigner::sign(const std::string& kind, json claims, std::int64_t now,
                              std::int64_t lifetime) const {
  claims["kind"] = kind;
  claims["iat"] = now;
  claims["exp"] = now + lifetime;
  const std::string payload = claims.dump();
  unsigned char mac[crypto_auth_BYTES];
  crypto_auth(mac, reinterpret_cast<const unsigned char*>(payload.data()), payload.size(),
              kind == "id" ? idKey_.data() : idpKey_.data());
  return base64url(reinterpret_cast<const unsigned char*>(payload.data()), payload.size()) + "." +
         base64url(mac, sizeof mac);
}

// Returns the claims only when the MAC, kind and expiry all hold; every failure looks the same to
// the caller. A token signed at 1000 with lifetime 600 has exp 1600: it passes at 1599 and is
// refused at 1600.
std::optional<json> TokenSigner::verify(const std::string& kind, const std::string& token,
                                        std::int64_t now) const {
  // The base64url alphabet has no dot, so the first one is the separator; a second one makes the
  // MAC part fail to decode.
  auto dot = token.find('.');
  if (dot == std::string::npos || token.size() > 8192) {
    return std::nullopt;
  }
  auto payload = unbase64url(token.substr(0, dot));
  auto mac = unbase64url(token.substr(dot + 1));
  // crypto_auth_verify reads a fixed number of MAC bytes, so the length must be checked before the
  // call.
  if (!payload || !mac || mac->size() != crypto_auth_BYTES) {
    return std::nullopt;
  }
  if (crypto_auth_verify(reinterpret_cast<const unsigned char*>(mac->data()),
                         reinterpret_cast<const unsigned char*>(payload->data()), payload->size(),
                         kind == "id" ? idKey_.data() : idpKey_.data()) != 0) {
    return std::nullopt;
  }
  // Parsed only after the MAC matched, so the JSON reader sees nothing but payloads signed here.
  // The kind is compared as well because the google and facebook tokens share one key, and the MAC
  // alone would not tell them apart.
  json claims = json::parse(*payload, nullptr, false);
  if (!claims.is_object() || claims.value("kind", "") != kind || !claims["exp"].is_number() ||
      claims["exp"].get<std::int64_t>() <= now) {
    return std::nullopt;
  }
  return claims;
}

// The hashing_ semaphore gets one permit per hardware thread, held between 1 and 64.
// hardware_concurrency may return 0 when the count is unknown, and zero permits would block the
// first hash forever.
Accounts::Accounts(Store& store, const TokenSigner& signer, Limits& limits, NowFn now,
                   std::filesystem::path outbox, std::function<std::string()> baseUrl, LogFn log)
    : store_(store), signer_(signer), limits_(limits), now_(std::move(now)),
      outbox_(std::move(outbox)), baseUrl_(std::move(baseUrl)), log_(std::move(log)),
      hashing_(
          static_cast<std::ptrdiff_t>(std::clamp(std::thread::hardware_concurrency(), 1u, 64u))) {}

// Waits for a hashing_ permit, which bounds how many of these memory-heavy hashes run at once. The
// result carries its own salt and cost settings, so the same password hashes differently each time
// and can be compared only through checkPassword.
std::string Accounts::hashPassword(const std::string& password) {
  char out[crypto_pwhash_STRBYTES];
  hashing_.acquire();
  ++passwordHashes_;
  int rc =
      crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE);
  // Released before the result is tested, so the throw below cannot keep the permit.
  hashing_.release();
  if (rc != 0) {
    throw HttpError(503, "out of memory while hashing the password");
  }
  return out;
}

// Shares the permits and the counter with hashPassword. False covers a wrong password, an
// unreadable hash and a failed allocation alike.
bool Accounts::checkPassword(const std::string& hash, const std::string& password) {
  hashing_.acquire();
  ++passwordHashes_;
  bool ok = crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
  hashing_.release();
  return ok;
}

// Blocks until the job has been committed. Callers rely on this to read what a job left in a
// shared_ptr; the jobs capture their inputs by value, so they own what they use on the writer.
void Accounts::commit(Store::Job job) {
  store_.waitCommitted(store_.submit(std::move(job)));
}

bool accountExists(Store& store, const std::string& uid) {
  bool found = false;
  store.read([&](Sql& sql) {
    found = sql.query("SELECT 1 FROM accounts WHERE uid = ?1").bind(1, uid).step();
  });
  return found;
}

// The columns are read by position into Account, so the SELECT list and the initialiser must
// change together. The same holds in byLogin.
std::optional<Account> Accounts::byUid(const std::string& uid) {
  std::optional<Account> found;
  store_.read([&](Sql& sql) {
    auto q = sql.query("SELECT uid, provider, email, display_name, photo_url, email_verified "
                       "FROM accounts WHERE uid = ?1");
    q.bind(1, uid);
    if (q.step()) {
      found = Account{q.text(0), q.text(1), q.text(2), q.text(3), q.text(4), q.integer(5) != 0};
    }
  });
  return found;
}

// An account is identified by provider and email together, so one address can have separate
// password, Google and Facebook accounts. The email must already be normalised. passwordHash may
// be null, and it is left untouched when no row matches.
std::optional<Account> Accounts::byLogin(const std::string& provider, const std::string& email,
                                         std::string* passwordHash) {
  std::optional<Account> found;
  store_.read([&](Sql& sql) {
    auto q = sql.query("SELECT uid, provider, email, display_name, photo_url, email_verified, "
                       "password_hash FROM accounts WHERE provider = ?1 AND email = ?2");
    q.bind(1, provider).bind(2, email);
    if (q.step()) {
      found = Account{q.text(0), q.text(1), q.text(2), q.text(3), q.text(4), q.integer(5) != 0};
      if (passwordHash != nullptr) {
        *passwordHash = q.text(6);
      }
    }
  });
  return found;
}

// The plain token exists only in the return value, since the table gets its hash. The creation
// time stored here is what refresh measures the lifetime from.
std::string Accounts::newRefreshToken(const std::string& uid) {
  std::string token = randomToken(32);
  std::string hash = hashHex(token);
  std::int64_t now = now_();
  commit([hash, uid, now](Sql& sql) {
    sql.query("INSERT INTO refresh_tokens(hash, uid, created) VALUES(?1, ?2, ?3)")
        .bind(1, hash)
        .bind(2, uid)
        .bind(3, now)
        .run();
  });
  return token;
}

// Builds the reply without touching the store. The ID token carries only the uid, so profile
// changes show up through a fresh lookup and not through the token.
json Accounts::session(const Account& account, const std::string& refreshToken, bool isNew) {
  json reply = {{"localId", account.uid},
                {"email", account.email},
                {"displayName", account.displayName},
                {"photoUrl", account.photoUrl},
                {"emailVerified", account.emailVerified},
                {"providerId", account.provider},
                {"idToken", signer_.sign("id", {{"uid", account.uid}}, now_(), kIdTokenLifetime)},
                {"refreshToken", refreshToken},
                {"expiresIn", kIdTokenLifetime},
                {"isNewUser", isNew}};
  return reply;
}

json Accounts::signUp(const std::string& emailIn, const std::string& password,
                      const std::string& displayName, const std::string& clientAddress) {
  // Every try counts, refused ones too: each answer tells whether an address is in use.
  limits_.signUp(clientAddress);
  const std::string email = normaliseEmail(emailIn);
  if (!plausibleEmail(email)) {
    throw HttpError(400, "INVALID_EMAIL: the email address is badly formatted");
  }
  if (password.size() < 8) {
    throw HttpError(400, "WEAK_PASSWORD: the password must be at least 8 characters");
  }
  if (password.size() > 4096) {
    throw HttpError(400, "the password is longer than 4096 bytes");
  }
  checkText(displayName, 256, "displayName");
  // Spares the costly hash when the address is plainly taken. It does not settle the matter, as
  // another sign-up may land between this read and the insert.
  if (byLogin("password", email, nullptr)) {
    throw HttpError(400, "EMAIL_EXISTS: the email address is already in use by another account");
  }
  Account account{randomToken(20), "password", email, displayName, "", false};
  const std::string hash = hashPassword(password);
  auto inserted = std::make_shared<bool>(false);
  const std::int64_t now = now_();
  // The insert decides a race: with ON CONFLICT DO NOTHING the loser changes 0 rows, *inserted
  // stays false, and it gets the same EMAIL_EXISTS answer as above.
  commit([account, hash, now, inserted](Sql& sql) {
    sql.query("INSERT INTO accounts(uid, provider, email, password_hash, display_name, photo_url, "
              "email_verified, created) VALUES(?1, ?2, ?3, ?4, ?5, ?6, 0, ?7) ON CONFLICT DO "
              "NOTHING")
        .bind(1, account.uid)
        .bind(2, account.provider)
        .bind(3, account.email)
        .bind(4, hash)
        .bind(5, account.displayName)
        .bind(6, account.photoUrl)
        .bind(7, now)
        .run();
    *inserted = sql.changes() == 1;
  });
  if (!*inserted) {
    throw HttpError(400, "EMAIL_EXISTS: the email address is already in use by another account");
  }
  return session(account, newRefreshToken(account.uid), true);
}

json Accounts::signInWithPassword(const std::string& emailIn, const std::string& password,
                                  const std::string& clientAddress) {
  const std::string email = normaliseEmail(emailIn);
  // Before any hashing, so a refused try costs nothing; unknown e-mails are counted the same.
  auto attempt = limits_.beginSignIn(email, clientAddress);
  // Made once, on the first sign-in, from a random password nobody knows. If hashing throws,
  // call_once leaves the flag unset and the next sign-in tries again.
  std::call_once(dummyOnce_, [this] { dummyHash_ = hashPassword(randomToken(16)); });
  std::string hash;
  auto account = byLogin("password", email, &hash);
  // An unknown address costs the same hash as a known one, and gets the same answer.
  bool ok = checkPassword(account ? hash : dummyHash_, password);
  if (!account || !ok) {
    attempt.failed();
    throw HttpError(400, "INVALID_LOGIN_CREDENTIALS: wrong email or password");
  }
  attempt.succeeded();
  return session(*account, newRefreshToken(account->uid), false);
}

// Issues the credential that signInWithIdp accepts, valid for 600 seconds, and stores nothing. The
// email and text checks must happen here, because signInWithIdp copies the claims into the account
// without repeating them.
json Accounts::devIdpToken(const std::string& provider, const std::string& emailIn,
                           const std::string& displayName, const std::string& photoUrl) {
  const std::string providerId = providerOf(provider);
  if (providerId.empty()) {
    throw HttpError(404, "unknown identity provider \"" + provider + "\"");
  }
  const std::string email = normaliseEmail(emailIn);
  if (!plausibleEmail(email)) {
    throw HttpError(400, "INVALID_EMAIL: the email address is badly formatted");
  }
  checkText(displayName, 256, "displayName");
  checkText(photoUrl, 2048, "photoUrl");
  json claims = {{"email", email}, {"displayName", displayName}, {"photoUrl", photoUrl}};
  const std::string kind = providerId == "google.com" ? "google" : "facebook";
  return {{"providerToken", signer_.sign(kind, claims, now_(), 600)},
          {"providerId", providerId},
          {"email", email},
          {"displayName", displayName},
          {"photoUrl", photoUrl}};
}

json Accounts::signInWithIdp(const std::string& providerIdIn, const std::string& providerToken) {
  const std::string providerId = providerOf(providerIdIn);
  if (providerId.empty()) {
    throw HttpError(400, "INVALID_PROVIDER_ID: providerId must be google.com or facebook.com");
  }
  // The expected kind follows from the provider the client names, so a google token presented as
  // facebook.com is refused.
  auto claims =
      signer_.verify(providerId == "google.com" ? "google" : "facebook", providerToken, now_());
  if (!claims) {
    throw HttpError(400, "INVALID_IDP_RESPONSE: the provider credential is invalid or expired");
  }
  const std::string email = claims->value("email", "");
  // A returning user keeps the stored name and photo; those in the token are used only when the
  // account is first created.
  if (auto account = byLogin(providerId, email, nullptr)) {
    return session(*account, newRefreshToken(account->uid), false);
  }
  Account account{randomToken(20),
                  providerId,
                  email,
                  claims->value("displayName", ""),
                  claims->value("photoUrl", ""),
                  true};
  const std::int64_t now = now_();
  commit([account, now](Sql& sql) {
    sql.query("INSERT INTO accounts(uid, provider, email, password_hash, display_name, photo_url, "
              "email_verified, created) VALUES(?1, ?2, ?3, NULL, ?4, ?5, 1, ?6) ON CONFLICT DO "
              "NOTHING")
        .bind(1, account.uid)
        .bind(2, account.provider)
        .bind(3, account.email)
        .bind(4, account.displayName)
        .bind(5, account.photoUrl)
        .bind(6, now)
        .run();
  });
  // Two first sign-ins at once: whichever row landed is the account.
  auto stored = byLogin(providerId, email, nullptr);
  if (!stored) {
    throw HttpError(500, "account was not stored");
  }
  // If two requests bring uids A and B and A's row lands, both read A back: the first reports
  // isNewUser true, the second false, and both sessions belong to A.
  return session(*stored, newRefreshToken(stored->uid), stored->uid == account.uid);
}

// Checks only the token, not that the account still exists; callers that need the account follow
// with byUid. A bad token is 401, a missing account 400.
std::string Accounts::uidOf(const std::string& idToken) const {
  auto claims = signer_.verify("id", idToken, now_());
  if (!claims || !claims->contains("uid") || !(*claims)["uid"].is_string()) {
    throw HttpError(401, "INVALID_ID_TOKEN: the ID token is invalid or has expired");
  }
  return (*claims)["uid"].get<std::string>();
}

std::int64_t Accounts::expiryOf(const std::string& idToken) const {
  auto claims = signer_.verify("id", idToken, now_());
  if (!claims) {
    throw HttpError(401, "INVALID_ID_TOKEN: the ID token is invalid or has expired");
  }
  // verify has already made sure that exp is a number, so get cannot throw here.
  return (*claims)["exp"].get<std::int64_t>();
}

json Accounts::sendOobCode(const std::string& requestType, const std::string& idToken) {
  if (requestType != "VERIFY_EMAIL") {
    throw HttpError(400, "INVALID_REQUEST_TYPE: only VERIFY_EMAIL is supported");
  }
  auto account = byUid(uidOf(idToken));
  if (!account) {
    throw HttpError(400, "USER_NOT_FOUND: the account no longer exists");
  }
  const std::string code = randomToken(24);
  const std::string hash = hashHex(code);
  const std::int64_t now = now_();
  // The code's hash is committed before the message is written, so a link that reaches the reader
  // already has its row. The address is stored with it to tie the code to that address. It lasts 3
  // * 24 * 3600 = 259200 seconds, three days.
  commit([hash, account = *account, now](Sql& sql) {
    sql.query("INSERT INTO oob_codes(hash, uid, email, expires) VALUES(?1, ?2, ?3, ?4)")
        .bind(1, hash)
        .bind(2, account.uid)
        .bind(3, account.email)
        .bind(4, now + 3 * 24 * 3600)
        .run();
  });
  std::error_code ec;
  std::filesystem::create_directories(outbox_, ec);
  // The random part keeps two messages of the same second from sharing a file.
  const std::filesystem::path file =
      outbox_ / (std::to_string(now) + "-" + randomToken(6) + "-verify.eml");
  std::ofstream out(file);
  out << "To: " << account->email << "\n"
      << "Subject: Verify your email for Zolvane\n\n"
      << "Hello " << account->displayName << ",\n\n"
      << "Follow this link to verify your email address:\n\n"
      << baseUrl_() << "/verify-email?oobCode=" << code << "\n\n"
      << "If you did not ask to verify this address, you can ignore this email.\n";
  // Closing flushes the buffer, so the test after it also catches late write errors, as well as a
  // directory that could not be made, whose error code is not looked at above.
  out.close();
  if (!out) {
    throw HttpError(500, "cannot write the message to the outbox");
  }
  log_("verification email for " + account->uid + " written to the outbox");
  return {{"email", account->email}};
}

// Finding the code, marking the account and deleting the code happen in one job, so a code works
// once. An email left empty by the job means no row matched, whether the code was unknown, used or
// expired.
json Accounts::verifyEmail(const std::string& code) {
  const std::string hash = hashHex(code);
  const std::int64_t now = now_();
  auto email = std::make_shared<std::string>();
  commit([hash, now, email](Sql& sql) {
    auto q = sql.query("SELECT uid, email FROM oob_codes WHERE hash = ?1 AND expires > ?2");
    q.bind(1, hash).bind(2, now);
    if (!q.step()) {
      return;
    }
    const std::string uid = q.text(0);
    const std::string mail = q.text(1);
    // Matching the email too means a code confirms only the address it was sent for.
    sql.query("UPDATE accounts SET email_verified = 1 WHERE uid = ?1 AND email = ?2")
        .bind(1, uid)
        .bind(2, mail)
        .run();
    sql.query("DELETE FROM oob_codes WHERE hash = ?1").bind(1, hash).run();
    *email = mail;
  });
  if (email->empty()) {
    throw HttpError(400, "INVALID_OOB_CODE: the link is invalid, used or expired");
  }
  return {{"email", *email}, {"emailVerified", true}};
}

json Accounts::lookup(const std::string& idToken) {
  auto account = byUid(uidOf(idToken));
  if (!account) {
    throw HttpError(400, "USER_NOT_FOUND: the account no longer exists");
  }
  return {{"users", json::array({{{"localId", account->uid},
                                  {"email", account->email},
                                  {"emailVerified", account->emailVerified},
                                  {"displayName", account->displayName},
                                  {"photoUrl", account->photoUrl},
                                  {"providerId", account->provider}}})}};
}

// An absent field stays as it is, while a present but empty one is stored as empty. Both are
// checked before the job is submitted, so a bad photoUrl does not leave a new name behind.
json Accounts::update(const std::string& idToken, const std::optional<std::string>& displayName,
                      const std::optional<std::string>& photoUrl) {
  const std::string uid = uidOf(idToken);
  if (displayName) {
    checkText(*displayName, 256, "displayName");
  }
  if (photoUrl) {
    checkText(*photoUrl, 2048, "photoUrl");
  }
  commit([uid, displayName, photoUrl](Sql& sql) {
    if (displayName) {
      sql.query("UPDATE accounts SET display_name = ?2 WHERE uid = ?1")
          .bind(1, uid)
          .bind(2, *displayName)
          .run();
    }
    if (photoUrl) {
      sql.query("UPDATE accounts SET photo_url = ?2 WHERE uid = ?1")
          .bind(1, uid)
          .bind(2, *photoUrl)
          .run();
    }
  });
  // An UPDATE for a missing uid changes nothing and raises no error, so this read is what notices
  // a deleted account; it also supplies the values for the reply.
  auto account = byUid(uid);
  if (!account) {
    throw HttpError(400, "USER_NOT_FOUND: the account no longer exists");
  }
  json reply = session(*account, "", false);
  // The reply has a new ID token but no new refresh token. The key is removed so that a client
  // does not replace its own token with an empty one.
  reply.erase("refreshToken");
  return reply;
}

json Accounts::refresh(const std::string& refreshToken) {
  const std::string used = hashHex(refreshToken);
  const std::string next = randomToken(32);
  const std::string nextHash = hashHex(next);
  const std::int64_t now = now_();
  auto uid = std::make_shared<std::string>();
  // Looked up, retired and replaced in one job on the writer, so two refreshes with the same
  // token cannot both succeed; answered only once the new token is durable.
  commit([used, nextHash, now, uid](Sql& sql) {
    std::string owner;
    bool expired = false;
    {
      // The join makes a token whose account is gone count as unknown. The values are copied out
      // because the query ends with this block.
      auto q = sql.query("SELECT r.uid, r.created FROM refresh_tokens r JOIN accounts a "
                         "ON a.uid = r.uid WHERE r.hash = ?1");
      q.bind(1, used);
      if (!q.step()) {
        return;
      }
      owner = q.text(0);
      expired = q.integer(1) + kRefreshTokenLifetime <= now;
    }
    // Deleted before the expiry test, so an expired token is cleared away too. The early return
    // leaves uid empty, which becomes the same refusal as for an unknown token.
    sql.query("DELETE FROM refresh_tokens WHERE hash = ?1").bind(1, used).run();
    if (expired) {
      return;
    }
    // The new row starts at now, so each refresh begins a full lifetime again.
    sql.query("INSERT INTO refresh_tokens(hash, uid, created) VALUES(?1, ?2, ?3)")
        .bind(1, nextHash)
        .bind(2, owner)
        .bind(3, now)
        .run();
    *uid = owner;
  });
  if (uid->empty()) {
    throw HttpError(400, "INVALID_REFRESH_TOKEN: the refresh token is invalid, expired or revoked");
  }
  return {{"idToken", signer_.sign("id", {{"uid", *uid}}, now, kIdTokenLifetime)},
          {"refreshToken", next},
          {"expiresIn", kIdTokenLifetime},
          {"localId", *uid}};
}

// Ends only the session of this refresh token. An unknown or already removed one deletes nothing
// and gets the same empty reply, so repeating the call does no harm. ID tokens already issued run
// on to their exp.
json Accounts::signOut(const std::string& refreshToken) {
  const std::string hash = hashHex(refreshToken);
  commit([hash](Sql& sql) {
    sql.query("DELETE FROM refresh_tokens WHERE hash = ?1").bind(1, hash).run();
  });
  return json::object();
}

} // namespace zv::server
