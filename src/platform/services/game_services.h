#pragma once

// The one hand-over between the app and the game: every service, key and page address the game
// uses from outside its scene. The app builds it and gives it to the engine once at scene set-up
// (Engine::setServices); game code reads it through engine().services(); tests build their own.
// Only interfaces cross here, so the game never learns which implementation it was given.

#include "platform/services/database.h"

#include <string>

namespace zv {

class AdService;
class ShareSheet;
class SurveyService;

namespace services {
class Auth;
class DependencyCheck;
class Functions;
class IdentityProvider;
class Web;
} // namespace services

// Plain pointers: the app owns the services and takes them back from the engine before they go.
// A null pointer or an invalid reference is a service this run goes without.
struct GameServices {
  // Rewarded videos, and the key and placement they are set up with.
  AdService* ads = nullptr;
  std::string adSdkKey;
  std::string rewardedAdUnitId;

  // Paid surveys, and the key they are set up with ("" when it is not a valid one).
  SurveyService* surveys = nullptr;
  std::string surveyApiKey;

  ShareSheet* share = nullptr;
  // The outside pages. The store page is storePageUrl followed by the app's identifier.
  std::string storePageUrl;
  std::string developerPageUrl;
  std::string privacyPolicyUrl;
  std::string termsUrl;
  std::string facebookPageUrl;
  std::string instagramPageUrl;

  // The back-end client's services; all unset when the game plays offline.
  services::Auth* auth = nullptr;
  services::DatabaseReference mainDatabase;
  services::DatabaseReference competitionDatabase;
  services::Functions* functions = nullptr;
  // The number every save carries for the server's check.
  long long security = 0;
  // Plain web requests (the connectivity probe, the location look-up, pictures) and the check
  // that the hosted services can be used at all.
  services::Web* web = nullptr;
  services::DependencyCheck* dependencies = nullptr;
  std::string connectivityCheckUrl;
  std::string geoLookupUrl;
  std::string googleWebClientId;
  // Where the support mail goes.
  std::string supportMailbox;
  // The Google and Facebook sign-in services (in development, the provider that the account
  // chooser names a player to).
  services::IdentityProvider* google = nullptr;
  services::IdentityProvider* facebook = nullptr;
};

} // namespace zv
