// Sign-in and accounts: the e-mail, Google and Facebook paths and the restored account, account
// creation with the name register, the auth watch with its time-out, verification, the login-id
// watch that ends older devices' play, sign-out and the dialogs.

#include "backend/network_script.h"
#include "backend/record_values.h"

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/engine/widgets.h"
#include "platform/services/game_services.h"
#include "platform/services/identity_provider.h"
#include "platform/services/web.h"

#include <algorithm>
#include <cctype>

namespace zv {
namespace {

using backend::lower;
using services::AuthUser;
using services::Json;
using services::Result;

// The delay that checkLoginStatus hands to invoke before loginTimeOut looks at the result.
constexpr double kLoginTimeOut = 2.5;

// Null when the engine has no auth service, so each caller tests the pointer before use.
services::Auth* auth() {
  return engine().services().auth;
}

} // namespace

// Every sign-in path runs through here once the service has named an account. mirroredUid_ tells
// whose record the mirror holds. With "" and then "A" only the sign-in state is reset; with "A"
// and then "B" the mirror and the per-account values go as well; with "A" again both blocks are
// skipped and the mirror stays.
void NetworkScript::acceptAccount(const AuthUser& account) {
  if (mirroredUid_ != account.uid) {
    // Nothing of the account before may reach this one's record: the mirror starts empty and
    // the record load fills it.
    if (!mirroredUid_.empty()) {
      resetRecordMirror();
      pend = surveyPend = cashout = 0;
      inviteID.clear();
      isFB = false;
      validAuth = false;
    }
    resetSignInState();
    if (NetworkScreen* s = screen()) {
      s->setAvatar(nullptr);
    }
    // The old watch follows the previous account's login_id; left running, it could open the
    // expired panel for the new one.
    loginIdWatch_.reset();
    mirroredUid_ = account.uid;
  }
  // Storing the account here also makes AuthStateChanged see no difference when the service
  // reports this same sign-in later, so it is not handled twice.
  user = account;
  // The service's word, not a value kept from an earlier sign-in; the check below refreshes it.
  isMailVerfied = account.emailVerified;
}

// The e-mail path. The answer comes later, so the outcome travels through messageToast and
// closeLoad instead of a return value.
void NetworkScript::SignInAuth(const std::string& mail, const std::string& password) {
  // Set before the request goes out: AuthStateChanged may fire before the callback below and would
  // otherwise start the restored-account path for the same sign-in.
  manualSignIn = true;
  googleSignIn = false;
  showLoadPanel();
  services::Auth* a = auth();
  if (!a) {
    closeLoad = true;
    return;
  }
  a->signInWithPassword(mail, password, [this, g = guard()](const Result<AuthUser>& r) {
    // The answer can arrive after this script is gone; the guard has to be tested before any
    // member is touched.
    if (g.expired()) {
      return;
    }
    if (r.cancelled()) {
      messageToast = "SignIn was cancelled";
      closeLoad = true;
      return;
    }
    if (r.failed()) {
      closeLoad = true;
      logError("sign-in: " + r.error);
      messageToast = "incorrect login details";
      return;
    }
    acceptAccount(r.value);
    // The name given at sign-up; the record load puts the stored one over it.
    backend::Identity::userName = lower(r.value.displayName);
    backend::Identity::email = r.value.email;
    backend::Identity::userID = r.value.uid;
    // This path takes no photo from the account, so the address left by an earlier sign-in must
    // not stay.
    backend::Identity::photoUrl.clear();
    if (r.value.uid.empty()) {
      messageToast = signInFailed;
      return;
    }
    // With 0 the token is followed by checkVerification, with no new e-mail sent.
    getUserToken(0);
    uploadProfile();
  });
}

// Signs in the account already held in user, without asking for credentials. AuthStateChanged
// calls it after storing that account, and an empty user ends it at once.
void NetworkScript::SignInAuth() {
  if (!user) {
    return;
  }
  // A copy, because acceptAccount takes a reference and assigns to user while it runs.
  const AuthUser account = *user;
  acceptAccount(account);
  backend::Identity::userName = lower(account.displayName);
  backend::Identity::email = account.email;
  backend::Identity::userID = account.uid;
  if (!account.photoUrl.empty()) {
    backend::Identity::photoUrl = account.photoUrl;
  }
  if (account.uid.empty()) {
    messageToast = signInFailed;
    return;
  }
  getUserToken(0);
  uploadProfile();
  if (!backend::Identity::photoUrl.empty()) {
    const std::string& url = backend::Identity::photoUrl;
    // Picks the separator by whether the address already has a query: one ending in "/picture"
    // gets "?type=normal", one ending in "?x=1" gets "&type=normal". The null image with profile
    // set sends the result to the avatar only.
    SetImage(url + (url.find('?') == std::string::npos ? "?" : "&") + "type=normal", nullptr, true);
  }
}

// Creates the account with username as typed for the service, then enters the lower-case form in
// the name register and asks for the verification e-mail.
void NetworkScript::CreateAuthUser(const std::string& username, const std::string& mail,
                                   const std::string& password) {
  showLoadPanel();
  services::Auth* a = auth();
  if (!a) {
    closeLoad = true;
    return;
  }
  a->createUser(mail, password, username, [this, g = guard(), username](const Result<AuthUser>& r) {
    if (g.expired()) {
      return;
    }
    // Covers both a failure and a cancelled request; only the failure has an error text worth
    // logging.
    if (!r.done()) {
      closeLoad = true;
      messageToast =
          r.failed() ? "The email address is invalid or has already been used by another account"
                     : "The create-account request was cancelled";
      if (r.failed()) {
        logError("create account: " + r.error);
      }
      // Still a guest: the name noted for the sign-up goes, and a new try checks again.
      backend::Identity::userName.clear();
      email.clear();
      available.clear();
      return;
    }
    // The name check still watches the register, and the entry written below would match its
    // query, so the watch ends first.
    nameWatch_.reset();
    acceptAccount(r.value);
    backend::Identity::userName = lower(username);
    backend::Identity::email = r.value.email;
    backend::Identity::userID = r.value.uid;
    backend::Identity::photoUrl.clear();
    const std::string name = backend::Identity::userName;
    // "Ana" becomes usernames/ana/name = "ana". The inner name is the field checkNameAvailability
    // searches by. The callback captures the name alone and needs no guard; a write that does not
    // succeed is logged and the account stays signed in.
    reference.child("usernames")
        .child(name)
        .child("name")
        .set(name, [name](const Result<services::Empty>& w) {
          if (!w.done()) {
            logError("name register: " + name + ": " + w.error);
          }
        });
    if (r.value.uid.empty()) {
      messageToast = signInFailed;
      return;
    }
    // With 1 the verification e-mail is sent once the token has arrived.
    getUserToken(1);
    uploadProfile();
  });
}

// Only opens the chooser; the sign-in itself starts in chooseAccount, when the player confirms.
void NetworkScript::loginGoogle() {
  manualSignIn = true;
  showLoadPanel();
  if (!CheckForInternetConnection(1)) {
    return;
  }
  openAccountChooser("google");
}

void NetworkScript::loginFacebook() {
  manualSignIn = true;
  showLoadPanel();
  if (!CheckForInternetConnection(1)) {
    return;
  }
  openAccountChooser("facebook");
}

// Keeps the provider's name for chooseAccount, which has no parameter to receive it.
void NetworkScript::openAccountChooser(const std::string& provider) {
  chooserProvider_ = provider;
  // The provider's own screen: over the loading panel the sign-in shows under it.
  accountChooser->setAsLastSibling();
  show(accountChooser, true);
}

// Signs in in two steps: the provider turns the entered profile into a credential, then the auth
// service exchanges that for an account. closeLoad or closeLoadPanels ends the loading panel when
// a step does not succeed.
void NetworkScript::chooseAccount() {
  // A missing chooser, child or input field reads as an empty string.
  auto field = [this](const char* name) {
    GameObject* o = accountChooser ? accountChooser->findChild(name) : nullptr;
    auto* in = o ? o->get<InputField>() : nullptr;
    return in ? in->text : std::string();
  };
  // Copied and then captured by value, so opening the chooser again does not change the provider
  // of a sign-in under way.
  const std::string provider = chooserProvider_;
  const services::ProviderProfile who{field("chooserEmailText"), field("chooserNameText"),
                                      field("chooserPhotoText")};
  show(accountChooser, false);
  const GameServices& s = engine().services();
  services::IdentityProvider* signInService = provider == "facebook" ? s.facebook : s.google;
  if (!signInService) {
    closeLoad = true;
    return;
  }
  signInService->signIn(who, [this, g = guard(), provider](const Result<services::Credential>& r) {
    if (g.expired()) {
      return;
    }
    if (!r.done()) {
      if (provider == "facebook") {
        // Facebook reports no logged-in user: the panels close, no text.
        closeLoadPanels();
        return;
      }
      logError("google sign-in: " + r.error);
      messageToast = r.cancelled() ? "Google Sign in Cancelled" : "Google Sign in Error";
      closeLoad = true;
      return;
    }
    // For Google idToken takes the provider's token, since finishCredentialSignIn does not call
    // getUserToken; for Facebook it is left as it was.
    googleSignIn = provider == "google";
    if (googleSignIn) {
      idToken = r.value.token;
    }
    services::Auth* a = auth();
    if (!a) {
      closeLoad = true;
      return;
    }
    const services::Credential credential = r.value;
    a->signInWithCredential(credential, [this, g2 = guard(), provider](const Result<AuthUser>& s) {
      if (g2.expired()) {
        return;
      }
      finishCredentialSignIn(s);
      // Must follow finishCredentialSignIn: on a change of account acceptAccount sets isFB to
      // false, which would undo an earlier assignment.
      isFB = provider == "facebook" && s.done();
    });
  });
}

// The common end of the Google and Facebook paths. No verification e-mail or check is started from
// here.
void NetworkScript::finishCredentialSignIn(const Result<AuthUser>& r) {
  if (r.cancelled()) {
    messageToast = "Sign in Cancelled";
    closeLoad = true;
    return;
  }
  if (r.failed()) {
    logError("credential sign-in: " + r.error);
    messageToast = "Sign in error";
    closeLoad = true;
    return;
  }
  acceptAccount(r.value);
  backend::Identity::userName = lower(r.value.displayName);
  backend::Identity::email = r.value.email;
  backend::Identity::userID = r.value.uid;
  backend::Identity::photoUrl = r.value.photoUrl;
  isSecure = "true";
  // Has to come after acceptAccount, which writes the service's emailVerified into the same flag.
  isMailVerfied = true;
  if (r.value.uid.empty()) {
    messageToast = signInFailed;
    return;
  }
  uploadProfile();
  if (!backend::Identity::photoUrl.empty()) {
    SetImage(backend::Identity::photoUrl, nullptr, true);
  }
}

// Starts the auth watch and the time-out. A negative authListener_ means no listener is registered
// yet, so repeated calls add only one.
void NetworkScript::checkLoginStatus() {
  services::Auth* a = auth();
  if (!a) {
    return;
  }
  if (authListener_ < 0) {
    authListener_ = a->addStateListener([this, g = guard()] {
      if (!g.expired()) {
        AuthStateChanged();
      }
    });
  }
  // Called directly as well, so that an account the service has already restored is picked up
  // without waiting for a change.
  AuthStateChanged();
  loginTimeOutDue_ = true;
  invoke(kLoginTimeOut, [this] { loginTimeOut(); });
}

// Without a sign-in by now the player is left as a guest, with the loading panels closed.
void NetworkScript::loginTimeOut() {
  loginTimeOutDue_ = false;
  if (!signedIn) {
    closeLoadPanels();
  }
}

// Compares the service's account with user and acts on a difference only, so repeated notices are
// harmless. A restored account goes from none to "A" and starts SignInAuth; a sign-out goes from
// "A" to none and closes the loading panel.
void NetworkScript::AuthStateChanged() {
  services::Auth* a = auth();
  if (!a) {
    return;
  }
  const std::optional<AuthUser> current = a->currentUser();
  if (current == user) {
    return;
  }
  signedIn = current.has_value();
  if (!signedIn && user) {
    logInfo("Signed Out");
    closeLoad = true;
  }
  // Must precede SignInAuth, which reads the account from user.
  user = current;
  if (signedIn && !manualSignIn) {
    SignInAuth();
  }
}

// mirroredUid_ keeps its value, so acceptAccount can tell whether the same player comes back or
// another one.
void NetworkScript::signOut() {
  services::Auth* a = auth();
  if (!a) {
    return;
  }
  a->signOut();
  // A guest again on this screen too; the wallet stays until another account signs in.
  loginIdWatch_.reset();
  backend::Identity::userName.clear();
  backend::Identity::email.clear();
  // Emptying the id also makes checkVerification and SetImage drop answers still under way for
  // this account, as they compare it with the id they started with.
  backend::Identity::userID.clear();
  backend::Identity::photoUrl.clear();
  isMailVerfied = false;
}

// Searches the register for newName and keeps watching. Registered names are lower case, so
// newName has to come in lower case to find its entry. A free name is reported by setting
// available to "yes".
void NetworkScript::checkNameAvailability(const std::string& newName) {
  showLoadPanel();
  if (!reference.valid()) {
    closeLoadPanels();
    return;
  }
  nameWatch_ = reference.child("usernames")
                   .orderByChild("name")
                   .equalTo(newName)
                   .limitToFirst(1)
                   .watchValue([this, g = guard()](const Result<services::Snapshot>& r) {
                     // Once Identity::userName is filled the check has served its purpose, and
                     // later changes in the register are ignored.
                     if (g.expired() || !backend::Identity::userName.empty()) {
                       return;
                     }
                     if (!r.done()) {
                       logError("name check: " + r.error);
                       closeLoadPanels();
                       return;
                     }
                     // A non-empty object means that at least one entry carries this name.
                     if (r.value.value.is_object() && !r.value.value.empty()) {
                       closeLoadPanels();
                       if (NetworkScreen* s = screen()) {
                         s->showNotice("UserName is not available");
                       }
                       return;
                     }
                     if (available.empty()) {
                       available = "yes";
                     }
                   });
}

// The token comes first and the e-mail step follows from its callback: 1 sends the verification
// e-mail, any other value checks the present state. Without a token neither step runs.
void NetworkScript::getUserToken(int isNewAccount) {
  services::Auth* a = auth();
  if (!a) {
    return;
  }
  a->getIdToken(true, [this, g = guard(), isNewAccount](const Result<std::string>& r) {
    if (g.expired() || !r.done()) {
      return;
    }
    idToken = r.value;
    if (isNewAccount == 1) {
      sendVerificationEmail();
    } else {
      checkVerification();
    }
  });
}

void NetworkScript::sendVerificationEmail() {
  services::Auth* a = auth();
  if (!a) {
    return;
  }
  a->sendVerificationEmail([g = guard()](const Result<services::Empty>& r) {
    if (g.expired()) {
      return;
    }
    if (!r.done()) {
      logError("verification e-mail: " + r.error);
    }
    messageToast = "A verification link has been sent to your email";
  });
}

// Asks the service afresh and overwrites the flag that acceptAccount set. When the lookup does not
// succeed the flag keeps its value.
void NetworkScript::checkVerification() {
  services::Auth* a = auth();
  if (!a) {
    return;
  }
  const std::string uid = backend::Identity::userID;
  a->lookup([g = guard(), uid](const Result<AuthUser>& r) {
    // The account may have changed while the lookup ran; its answer must not mark another player's
    // e-mail.
    if (g.expired() || uid != backend::Identity::userID) {
      return;
    }
    if (!r.done()) {
      logError("verification check: " + r.error);
      return;
    }
    isMailVerfied = r.value.emailVerified;
    logInfo(isMailVerfied ? "E-mail verified" : "E-mail not verified yet");
  });
}

void NetworkScript::resendVerification() {
  if (CheckForInternetConnection(1)) {
    sendVerificationEmail();
    if (GameObject* dialog = scene().findAny("verDialog")) {
      dialog->setActive(false);
    }
  }
}

// Watches the login id stored for the account. Say this device holds "b": a stored "a" is ignored,
// "b" then sets validAuth, and a later "c" from a newer sign-in opens the expired panel.
void NetworkScript::addLoginIDListener() {
  if (!reference.valid() || backend::Identity::userID.empty()) {
    return;
  }
  loginIdWatch_ = reference.child("users")
                      .child(backend::Identity::userID)
                      .child("login_id")
                      .watchValue([this, g = guard()](const Result<services::Snapshot>& r) {
                        if (g.expired()) {
                          return;
                        }
                        if (!r.done()) {
                          logError("login id: " + r.error);
                          return;
                        }
                        if (!r.value.exists()) {
                          return;
                        }
                        const Json& v = r.value.value;
                        const std::string id =
                            v.is_object() && v.contains("id") && v["id"].is_string()
                                ? v["id"].get<std::string>()
                                : std::string();
                        if (id == login_id) {
                          validAuth = true;
                          // A different id counts only after this device's own id has been seen,
                          // since the first value may still be from an earlier sign-in.
                          logInfo("Auth Verified");
                        } else if (validAuth) {
                          if (NetworkScreen* s = screen()) {
                            s->openExpiredPanel();
                          }
                        }
                      });
}

// Downloads a picture for an Image, the avatar or both. The guard covers this script only, so a
// caller passing an image has to keep it alive until the answer arrives.
void NetworkScript::SetImage(const std::string& url, Image* image, bool profile) {
  services::Web* web = engine().services().web;
  if (!web) {
    return;
  }
  web->downloadPicture(url, [this, g = guard(), url, image, profile,
                             uid = backend::Identity::userID](const Result<services::Picture>& r) {
    // A picture arriving after another account signed in is not that account's.
    if (g.expired() || uid != backend::Identity::userID) {
      return;
    }
    if (!r.done()) {
      logError("picture " + url + ": " + r.error);
      return;
    }
    // Kept among the resources under its address, so an Image can name it.
    const std::string name = "photo:" + url;
    Resources& res = engine().resources();
    // The loader holds its own copy of the downloaded data, so it can build the Picture after this
    // callback has ended.
    res.addPicture(name, [picture = r.value](const std::string& n) {
      return Picture{n, picture.width, picture.height, picture.rgba};
    });
    const Picture* shown = res.picture(name);
    if (image) {
      image->setPicture(shown);
    }
    if (profile) {
      if (NetworkScreen* s = screen()) {
        s->setAvatar(shown);
      }
    }
  });
}

void NetworkScript::openSignUpDialog() {
  if (NetworkScreen* s = screen()) {
    s->playButtonSound();
  }
  show(signUpDialog, true);
  show(logInDialog, false);
}

void NetworkScript::openLogInDialog() {
  if (NetworkScreen* s = screen()) {
    s->playButtonSound();
  }
  // The result is not used: the dialog opens with or without a connection.
  CheckForInternetConnection(1);
  show(logInDialog, true);
}

void NetworkScript::closeSignUpDialog() {
  if (NetworkScreen* s = screen()) {
    s->playButtonSound();
  }
  // Once closedDialogs is set, a repeated call plays the sound and leaves the panels alone.
  if (!closedDialogs) {
    show(signUpDialog, false);
    show(logInDialog, false);
    show(userNamePanel, false);
    closedDialogs = true;
  }
}

// Does not touch closedDialogs, so a later closeSignUpDialog can still close the other panels.
void NetworkScript::closeSignUpDialogAlone() {
  if (NetworkScreen* s = screen()) {
    s->playButtonSound();
  }
  show(signUpDialog, false);
}

void NetworkScript::closeLogInDialogAlone() {
  show(logInDialog, false);
}

} // namespace zv
