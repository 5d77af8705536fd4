#pragma once

// The paid-survey service as the game sees it, with its events, and LocalSurveyService, the
// desktop stand-in: a few questions in a panel of its own, and the service's own side that
// credits a completed survey's reward to the player's record on the game's server.

#include "platform/ads/ad_service.h"
#include "platform/services/web.h"

#include <deque>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zv {

class Engine;
class GameObject;
class Text;

// What the game sets the service up with.
struct SurveyParameters {
  std::string apiKey;
  bool offerWallMode = false;
  bool releaseMode = false;
  bool rewardMode = false;
  // Whom the service's side credits the reward to: the player's user id.
  std::string requestId;
};

// The record of a survey some events carry.
struct SurveyDetails {
  std::string surveyId;
  std::string surveyClass;
  double costPerAction = 0;
  int incidenceRate = 0;
  int lengthOfInterview = 0; // minutes
  std::string rewardName;
  double rewardValue = 0;
};

// Text of the details for the log.
std::string describe(const SurveyDetails& details);

// 8-4-4-4-12 lower-case hexadecimal digits.
bool isValidSurveyApiKey(const std::string& key);

// The survey service. Events arrive on the main thread, from the frame loop.
class SurveyService {
public:
  virtual ~SurveyService() = default;

  virtual void initialize(const SurveyParameters& parameters) = 0;
  // A survey can be shown now.
  virtual bool isSurveyPresent() const = 0;
  virtual bool isPanelOpen() const = 0;
  virtual void showPanel() = 0;
  virtual void hidePanel() = 0;
  // The service's answer to the back key: its panel goes.
  virtual void quit() = 0;

  // Without details: the list of surveys is ready; with: one survey of it.
  AdEvent<const SurveyDetails*> surveyReceived;
  AdEvent<const SurveyDetails&> surveyCompleted;
  AdEvent<> surveyOpened;
  AdEvent<> surveyClosed;
  AdEvent<> surveyNotAvailable;
  AdEvent<> userNotEligible;
  AdEvent<> userRejectedSurvey;
};

class LocalSurveyService : public SurveyService {
public:
  struct Question {
    std::string text;
    std::vector<std::string> answers;
  };
  struct Survey {
    SurveyDetails details;
    std::vector<Question> questions;
  };
  struct Config {
    // Where the service's side credits rewards, and its key there.
    std::string creditUrl;
    std::string serviceKey;
    services::Web* web = nullptr;
    double readySeconds = 0;
    std::vector<Survey> surveys = defaultSurveys();
  };
  static std::vector<Survey> defaultSurveys();

  // Adds the survey panel to the engine's scene.
  LocalSurveyService(Engine& engine, Config config);
  ~LocalSurveyService() override;

  void initialize(const SurveyParameters& parameters) override;
  bool isSurveyPresent() const override;
  bool isPanelOpen() const override { return open_ != nullptr; }
  void showPanel() override;
  void hidePanel() override;
  void quit() override;

  // The panel's buttons, as the player presses them.
  void answer(int index);
  void reject();
  void close();
  // Runs once per frame from the service's own object.
  void tick();

  static constexpr const char* kPanelName = "surveyServicePanel";

private:
  void post(std::function<void()> event) { events_.push_back(std::move(event)); }
  const Survey* nextSurvey() const;
  void showQuestion();
  void closePanel();
  void creditReward(const SurveyDetails& details);

  Engine& engine_;
  Config config_;
  SurveyParameters parameters_;
  bool initialized_ = false;
  bool announcing_ = false;
  double announceAt_ = 0;
  // Surveys each player finished or turned down, by request id.
  std::set<std::pair<std::string, std::string>> done_;
  const Survey* open_ = nullptr;
  std::size_t question_ = 0;
  GameObject* holder_ = nullptr;
  GameObject* panel_ = nullptr;
  Text* title_ = nullptr;
  Text* questionText_ = nullptr;
  std::vector<GameObject*> answerButtons_;
  std::vector<Text*> answerTexts_;
  std::deque<std::function<void()>> events_;
};

} // namespace zv
