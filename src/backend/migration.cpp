// Migration of older account data: a sign-in that finds no record but older data on the server
// asks "migrateData" to carry it over, watches the record until the server marks it secured, then
// signs in again so the normal record load picks the data up.

#include "backend/network_script.h"
#include "backend/record_values.h"

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/services/functions.h"
#include "platform/services/game_services.h"

namespace zv {
namespace {

using backend::member;
using backend::textOf;
using services::Json;

// Runs the hand-over as a chain of callbacks around one shared latch, isSecure. It is empty while
// the server is working and becomes "true" when the watched record is accepted. noRecord either
// raises proceedMigrate or starts a new record; migrateData then sends the request and sets up the
// watch and a timer. Whichever of the last two comes first decides: the watch signs in again, or
// the timer gives up and clears the identity.
constexpr double kMigrateTimeOut = 4;
constexpr const char* kStage1Error = "Error migrating Data (At Stage 1)";

std::string textAt(const Json& node, const char* key) {
  return textOf(member(node, key)).value_or("");
}

} // namespace

void NetworkScript::noRecord(const std::string& uid) {
  // The server marks older data it holds for this account in a node only the account reads.
  reference.child("legacyWaiting/" + uid)
      .getValue([this, g = guard(), uid](const services::Result<services::Snapshot>& r) {
        // The account may have changed while the check was pending. Without the id comparison a
        // late reply could start a record or a migration for the wrong user.
        if (g.expired() || uid != backend::Identity::userID) {
          return;
        }
        if (r.failed()) {
          logError("older data check: " + r.error);
        }
        // Only a JSON true counts; a missing node, the text "true" or the number 1 does not start
        // a migration.
        if (r.done() && r.value.value == Json(true)) {
          logInfo("Older account data found");
          // The migration is what secures the record; the watch waits for the server's word.
          isSecure.clear();
          proceedMigrate = true;
          return;
        }
        startNewRecord();
      });
}

// The function's reply is only logged or shown as an error and never completes the migration. The
// watch is therefore set up without waiting for it, and with no functions service the timer still
// ends the attempt.
void NetworkScript::migrateData() {
  logInfo("Calling Function - Migrate Data");
  migrateDataFunction();
  addMigrateFunctionListener();
}

void NetworkScript::migrateDataFunction() {
  services::Functions* functions = engine().services().functions;
  if (!functions) {
    logError("migrateData: no server functions in this run");
    messageToast = kStage1Error;
    return;
  }
  functions->call("migrateData", Json{{"id", backend::Identity::userID}},
                  [g = guard()](const services::Result<Json>& r) {
                    if (g.expired()) {
                      return;
                    }
                    if (!r.done()) {
                      logError("migrateData: " + r.error);
                      messageToast = kStage1Error;
                      return;
                    }
                    logInfo("Migrate Data Function Success");
                    logInfo(r.value.dump());
                  });
}

void NetworkScript::addMigrateFunctionListener() {
  if (!reference.valid()) {
    return;
  }
  migrateWatch_ =
      reference.child("users/" + backend::Identity::userID)
          .watchValue([this, g = guard()](const services::Result<services::Snapshot>& r) {
            if (!g.expired()) {
              HandleOldIDChanged(r);
            }
          });
  // Lets handOffsWaiting report the pending timer until migrateTimeOut lowers the flag, whether or
  // not the migration succeeded.
  migrateTimeOutDue_ = true;
  invoke(kMigrateTimeOut, [this] { migrateTimeOut(); });
}

void NetworkScript::HandleOldIDChanged(const services::Result<services::Snapshot>& r) {
  if (r.cancelled()) {
    return;
  }
  if (r.failed()) {
    logError("migration watch: " + r.error);
    close = true;
    messageToast = "Error Checking Migration Status";
    return;
  }
  if (!r.value.exists()) {
    logInfo("Migrated record not there yet");
    return;
  }
  const Json& record = r.value.value;
  // The watch can report the record many times. Once isSecure is set, later changes are ignored,
  // so the sign-in below is started once per migration.
  if (!isSecure.empty() || textAt(record, "isSecure") != "true") {
    return;
  }
  // Set before signing in, because migrateTimeOut reads it: a non-empty value keeps the timer from
  // closing the panels and clearing the user id.
  isSecure = "true";
  logInfo("Migrate Function Completed Successfully");
  isMigrate = true;
  // The hand-over texts are kept in members so that they outlast this snapshot. An absent one
  // becomes empty, and for the invites that means sendMigratedInvites sends nothing.
  const Json& handOver = member(record, "migrated");
  transactJsonString = textAt(handOver, "info");
  tournJsonString = textAt(handOver, "key");
  inviteJsonString = textAt(handOver, "invites");
  if (googleSignIn) {
    SignInGoogleAuth(idToken);
  } else {
    // An e-mail account signs in again with the session it has.
    SignInAuth();
  }
}

// Does nothing but lower its flag when the record was secured in time. Otherwise it forgets the
// user id and name, which also makes a noRecord reply still pending for that id be dropped.
void NetworkScript::migrateTimeOut() {
  migrateTimeOutDue_ = false;
  if (!isSecure.empty()) {
    return;
  }
  closeLoadPanels();
  messageToast = "Time Out Checking Migration Status";
  backend::Identity::userID.clear();
  backend::Identity::userName.clear();
}

void NetworkScript::SignInGoogleAuth(const std::string& token) {
  services::Auth* a = engine().services().auth;
  if (!a) {
    // No reply will come without an auth service, so the flag is raised here instead of in a
    // callback.
    closeLoad = true;
    return;
  }
  a->signInWithCredential(services::Credential::google(token),
                          [this, g = guard()](const services::Result<services::AuthUser>& r) {
                            if (!g.expired()) {
                              finishCredentialSignIn(r);
                            }
                          });
}

void NetworkScript::sendMigratedInvites() {
  if (inviteJsonString.empty()) {
    return;
  }
  services::Functions* functions = engine().services().functions;
  if (!functions) {
    return;
  }
  functions->call("uploadInvites", Json{{"json", inviteJsonString}},
                  [](const services::Result<Json>& r) {
                    if (r.done()) {
                      logInfo("Migrated invites uploaded: " + r.value.dump());
                    } else {
                      logError("Migrated invites not uploaded: " + r.error);
                    }
                  });
}

} // namespace zv
