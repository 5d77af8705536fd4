// The sign-up and log-in dialogs: the length checks with their notices, and the hand-over to
// the back-end client's name check, account creation and sign-in.

#include "backend/sign_up_script.h"

#include "backend/network_script.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "platform/engine/widgets.h"

#include <algorithm>
#include <cctype>

namespace zv {
namespace {

// Turns what is typed in the two dialogs into back-end calls, stopping with a notice at the first
// length check that fails. Sign-up runs in two halves: createAccount() stores the cleaned fields
// in the object and asks for the name check, and proceedSignUp() later creates the account from
// those stored values, once NetworkScript's tick finds the name available. Log-in has no second
// half, so loginAccount() keeps its e-mail and password in locals and passes them straight on.
std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) {
    return "";
  }
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// A field that was not bound reads as empty text, so the length checks turn it down and no null
// pointer is followed.
std::string textOf(const InputField* in) {
  return in ? in->text : std::string();
}

void notice(const std::string& text) {
  if (auto* screen = scene().findBehaviour<NetworkScreen>()) {
    screen->showNotice(text);
  }
}

} // namespace

void SignUpScript::bind(Binder& b) {
  b.component(username, "userText");
  b.component(email, "emailText");
  b.component(password, "passwordText");
  b.component(loginEmail, "loginEmailText");
  b.component(loginPassword, "loginPasswordText");
  b.object(signUpButton, "signUpButton");
  b.object(closeSignUpButton, "closeSignUpButton");
  b.object(logInButton, "logInButton");
  b.object(closeLogInButton, "closeLogInButton");
  b.object(openSignUpButton, "openSignUpButton");
  // The menu's Facebook page link shares its name: the sign-in buttons are the dialog's.
  GameObject* logInDialog = nullptr;
  b.object(logInDialog, "logInDialog");
  b.objectIn(googleButton, logInDialog, "googleButton");
  b.objectIn(facebookButton, logInDialog, "facebookButton");
  b.object(chooserOkButton, "chooserOkButton");
}

void SignUpScript::start() {
  // The instance is looked up at each click, not when the buttons are wired, so start() does not
  // need NetworkScript to exist yet; a click without one does nothing.
  auto net = [](void (NetworkScript::*call)()) {
    return [call] {
      if (auto* n = NetworkScript::instance()) {
        (n->*call)();
      }
    };
  };
  wire(signUpButton, [this] { createAccount(); });
  wire(logInButton, [this] { loginAccount(); });
  wire(closeSignUpButton, net(&NetworkScript::closeSignUpDialogAlone));
  wire(closeLogInButton, net(&NetworkScript::closeLogInDialogAlone));
  wire(openSignUpButton, net(&NetworkScript::openSignUpDialog));
  wire(googleButton, net(&NetworkScript::loginGoogle));
  wire(facebookButton, net(&NetworkScript::loginFacebook));
  wire(chooserOkButton, net(&NetworkScript::chooseAccount));
}

void SignUpScript::createAccount() {
  userText = textOf(username);
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF, and a plain char can be negative for bytes above 127.
  std::transform(userText.begin(), userText.end(), userText.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  emailText = trimmed(textOf(email));
  passwordText = trimmed(textOf(password));
  if (userText.size() <= 2) {
    notice("username too short");
    return;
  }
  if (emailText.size() <= 7) {
    notice("email is incomplete");
    return;
  }
  if (passwordText.size() <= 7) {
    notice("password must be at least 8 characters");
    return;
  }
  if (!NetworkScript::CheckForInternetConnection(1)) {
    return;
  }
  if (auto* n = NetworkScript::instance()) {
    n->checkNameAvailability(userText);
  }
}

void SignUpScript::proceedSignUp() {
  // These are the values createAccount() stored, not the fields' present contents, so typing
  // during the name check does not change the account being made.
  backend::Identity::userName = userText;
  NetworkScript::email = emailText;
  NetworkScript::manualSignIn = true;
  // Going on to create the account with what was typed: the name is free now.
  if (auto* n = NetworkScript::instance()) {
    n->CreateAuthUser(userText, emailText, passwordText);
  }
}

void SignUpScript::loginAccount() {
  const std::string mail = trimmed(textOf(loginEmail));
  const std::string pass = trimmed(textOf(loginPassword));
  // The same limit as in createAccount(), written the other way round: 7 characters fail, 8 pass.
  if (mail.size() < 8) {
    notice("email is incomplete");
    return;
  }
  if (pass.size() <= 7) {
    notice("password must be at least 8 characters");
    return;
  }
  if (NetworkScript::CheckForInternetConnection(1)) {
    if (auto* n = NetworkScript::instance()) {
      n->SignInAuth(mail, pass);
    }
  }
}

} // namespace zv
