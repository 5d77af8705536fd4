#pragma once

// SignUpScript: the sign-up and log-in dialogs' fields, their checks and buttons.

#include "platform/engine/behaviour.h"

#include <string>

namespace zv {

class GameObject;
class InputField;

// Reads the dialogs' fields, checks them and hands them to the back-end client.
class SignUpScript : public Behaviour {
public:
  const char* typeName() const override { return "SignUpScript"; }
  void bind(Binder& b) override;
  void start() override;

  // The sign-up button: checks the fields, then the name.
  void createAccount();
  // The log-in button.
  void loginAccount();
  // The name is free: note it and create the account.
  void proceedSignUp();

  // What createAccount() read: the name lower-cased, the e-mail and password trimmed.
  std::string userText;
  std::string emailText;
  std::string passwordText;

  InputField* username = nullptr;
  InputField* email = nullptr;
  InputField* password = nullptr;
  InputField* loginEmail = nullptr;
  InputField* loginPassword = nullptr;

private:
  GameObject* signUpButton = nullptr;
  GameObject* closeSignUpButton = nullptr;
  GameObject* logInButton = nullptr;
  GameObject* closeLogInButton = nullptr;
  GameObject* openSignUpButton = nullptr;
  GameObject* googleButton = nullptr;
  GameObject* facebookButton = nullptr;
  GameObject* chooserOkButton = nullptr;
};

} // namespace zv
