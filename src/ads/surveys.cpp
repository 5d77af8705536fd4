// ZolvaneGameCode's paid surveys: the service set up after sign-in, the prompt when surveys are
// available, the warning before one, the service's panel and the back key, the service's events;
// and the offer wall, which is still to come. A survey pays nothing here: the service's side
// credits the player's record, and the next sign-in pays it in.

#include "play/game_parts.h"

namespace zv {

using namespace game_parts;

void ZolvaneGameCode::initSurveyService() {
  SurveyService* surveys = surveyService();
  if (!surveys) {
    logWarning("No survey service in this run");
    return;
  }
  SurveyParameters p;
  p.apiKey = handedOver().surveyApiKey;
  p.offerWallMode = true;
  p.releaseMode = true;
  p.rewardMode = true;
  p.requestId = backend::Identity::userID;
  surveys->initialize(p);
}

void ZolvaneGameCode::openPreSurveyDialog() {
  playSound(Sound::Button);
  SurveyService* surveys = surveyService();
  GameScreen* ui = screen();
  if (surveys && surveys->isSurveyPresent()) {
    if (ui) {
      ui->showPreSurveyDialog(true);
    }
  } else {
    notice("Surveys not Available");
  }
  if (ui) {
    ui->showSurveyDialog(false);
  }
}

void ZolvaneGameCode::openSurveyPanel() {
  playSound(Sound::Button);
  if (GameScreen* ui = screen()) {
    ui->showPreSurveyDialog(false);
  }
  if (SurveyService* surveys = surveyService()) {
    surveys->showPanel();
  }
  surveyPanelShowing = true;
}

void ZolvaneGameCode::hideSurveyPanel() {
  SurveyService* surveys = surveyService();
  if (surveys && surveys->isPanelOpen()) {
    surveys->hidePanel();
    surveyPanelShowing = false;
  }
}

void ZolvaneGameCode::showOfferWall() {
  if (!offerChecked) {
    notice("OfferWall coming soon...");
    return;
  }
  logInfo("Offer wall credits already fetched");
}

void ZolvaneGameCode::getUserCredits() {
  logInfo("Getting offer wall credits");
  offerChecked = true;
}

void ZolvaneGameCode::onSurveyCompleted(const SurveyDetails& details) {
  logInfo("Survey completed: " + describe(details));
  notice("Tokens will be received when app restarts");
}

void ZolvaneGameCode::onSurveyOpened() {
  logInfo("Survey opened");
}

void ZolvaneGameCode::onSurveyClosed() {
  logInfo("Survey closed");
}

void ZolvaneGameCode::onSurveyReceived(const SurveyDetails* details) {
  if (details) {
    logInfo("Survey received: " + describe(*details));
    return;
  }
  logInfo("Surveys received");
  if (GameScreen* ui = screen()) {
    ui->showSurveyDialog(true);
  }
}

void ZolvaneGameCode::onSurveyNotAvailable() {
  logInfo("Survey not available");
}

void ZolvaneGameCode::onUserNotEligible() {
  logInfo("User not eligible for surveys");
}

void ZolvaneGameCode::onUserRejectedSurvey() {
  logInfo("User rejected survey");
}

void ZolvaneGameCode::subscribeSurveys() {
  if (!surveyService() || !surveyUnsubscribers_.empty()) {
    return;
  }
  SurveyService& s = *surveyService();
  auto hook = [this](auto& event, auto handler) {
    const int id = event.add(handler);
    surveyUnsubscribers_.push_back([&event, id] { event.remove(id); });
  };
  hook(s.surveyCompleted, [this](const SurveyDetails& d) { onSurveyCompleted(d); });
  hook(s.surveyOpened, [this] { onSurveyOpened(); });
  hook(s.surveyClosed, [this] { onSurveyClosed(); });
  hook(s.surveyReceived, [this](const SurveyDetails* d) { onSurveyReceived(d); });
  hook(s.surveyNotAvailable, [this] { onSurveyNotAvailable(); });
  hook(s.userNotEligible, [this] { onUserNotEligible(); });
  hook(s.userRejectedSurvey, [this] { onUserRejectedSurvey(); });
}

void ZolvaneGameCode::unsubscribeSurveys() {
  // A service already taken away keeps no handlers to remove.
  if (surveyService()) {
    for (auto& off : surveyUnsubscribers_) {
      off();
    }
  }
  surveyUnsubscribers_.clear();
}

} // namespace zv
