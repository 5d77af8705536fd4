// The local survey service: surveys ready at the frame after set-up, a panel of a few questions
// that the player completes, closes or turns down, and the service's own side crediting the reward.

#include "platform/services/survey_service.h"

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/widgets.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>

namespace zv {
namespace {

// Ticks the service from the frame loop.
class SurveyServiceTicker : public Behaviour {
public:
  explicit SurveyServiceTicker(LocalSurveyService* service = nullptr) : service_(service) {}
  const char* typeName() const override { return "SurveyServiceTicker"; }
  void update() override {
    // Null only when the component was created without a service, as the constructor's default
    // argument allows; such a ticker does nothing.
    if (service_) {
      service_->tick();
    }
  }

private:
  LocalSurveyService* service_;
};

// Number of answer buttons the panel builds. A question can offer at most this many answers,
// because showQuestion() has no button for a further one.
constexpr int kAnswers = 3;

// Upper-case digits are refused, so a key pasted in capitals fails validation.
bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

Text& label(Scene& scene, const std::string& name, GameObject* parent, Vec3 at, Vec2 size,
            const std::string& text, int fontSize) {
  auto& o = scene.create(name, parent);
  o.setLocalPosition(at);
  o.size = size;
  auto& t = o.add<Text>();
  t.text = text;
  t.fontSize = fontSize;
  t.color = {1, 1, 1, 1};
  return t;
}

// The label must stay the first child of the object: the constructor finds the text of an answer
// button through children().front().
GameObject& button(Scene& scene, const std::string& name, GameObject* parent, Vec3 at, Vec2 size,
                   const std::string& text, std::function<void()> onClick) {
  auto& o = scene.create(name, parent);
  o.setLocalPosition(at);
  o.size = size;
  o.add<Image>().color = {0.2f, 0.5f, 0.9f, 1};
  o.add<Button>().addListener(std::move(onClick));
  label(scene, name + "Label", &o, {0, 0, 0}, size, text, 30);
  return o;
}

} // namespace

// The first default survey reads "survey local-101: class games, CPA 0.8, IR 60, LOI 3, reward
// 10.5 Cash Tokens".
std::string describe(const SurveyDetails& d) {
  std::ostringstream out;
  out << "survey " << d.surveyId << ": class " << d.surveyClass << ", CPA " << d.costPerAction
      << ", IR " << d.incidenceRate << ", LOI " << d.lengthOfInterview << ", reward "
      << d.rewardValue << " " << d.rewardName;
  return out.str();
}

bool isValidSurveyApiKey(const std::string& key) {
  if (key.size() != 36) {
    return false;
  }
  for (std::size_t i = 0; i < key.size(); ++i) {
    // The groups of 8, 4, 4, 4 and 12 digits put the dashes at 8, 8+1+4 = 13, 18 and 23; 32 digits
    // and 4 dashes make the 36 characters.
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? key[i] != '-' : !isHex(key[i])) {
      return false;
    }
  }
  return true;
}

std::vector<LocalSurveyService::Survey> LocalSurveyService::defaultSurveys() {
  const std::vector<Question> play = {
      {"How often do you play games on your phone?", {"Every day", "Every week", "Rarely"}},
      {"Which games do you like best?", {"Arcade", "Puzzle", "Strategy"}},
      {"How long is one of your game sessions?", {"Minutes", "Half an hour", "Hours"}}};
  const std::vector<Question> shopping = {
      {"Where do you buy most of your groceries?", {"Market", "Supermarket", "Online"}},
      {"How many fruits do you eat a day?", {"None", "One or two", "More"}},
      {"Which fruit do you like best?", {"Mango", "Apple", "Banana"}}};
  // The details are filled by position, so these values must follow the field order of
  // SurveyDetails.
  return {{{"local-101", "games", 0.8, 60, 3, "Cash Tokens", 10.5}, play},
          {{"local-102", "shopping", 1.2, 45, 4, "Cash Tokens", 25}, shopping}};
}

LocalSurveyService::LocalSurveyService(Engine& engine, Config config)
    : engine_(engine), config_(std::move(config)) {
  Scene& scene = engine.scene();
  holder_ = &scene.create("surveyService");
  holder_->add<SurveyServiceTicker>(this);

  const float w = float(engine.width());
  const float h = float(engine.height());
  panel_ = &scene.create(kPanelName);
  panel_->panel = true;
  // Over every panel; the back key closes it as X does, the service's answer to the back key.
  panel_->modal = true;
  panel_->closeButton = "surveyClose";
  // The panel is centred on the screen and its children are placed relative to that centre, hence
  // offsets such as h * 0.32f and -h * 0.36f.
  panel_->setPosition({w / 2, h / 2, 0});
  panel_->size = {w, h};
  panel_->add<Image>().color = {0.05f, 0.07f, 0.1f, 1};

  title_ = &label(scene, "surveyServiceTitle", panel_, {0, h * 0.32f, 0}, {w * 0.9f, 80}, "", 40);
  title_->bold = true;
  questionText_ =
      &label(scene, "surveyQuestion", panel_, {0, h * 0.15f, 0}, {w * 0.85f, 160}, "", 34);
  // Buttons sit 120 apart and are 90 high, at y 0, -120 and -240. The index is captured by value,
  // so each button keeps its own.
  for (int i = 0; i < kAnswers; ++i) {
    auto& b = button(scene, "surveyAnswer" + std::to_string(i + 1), panel_, {0, -float(i) * 120, 0},
                     {w * 0.7f, 90}, "", [this, i] { answer(i); });
    answerButtons_.push_back(&b);
    answerTexts_.push_back(b.children().front()->get<Text>());
  }
  button(scene, "surveyReject", panel_, {0, -h * 0.36f, 0}, {w * 0.5f, 80}, "NOT INTERESTED",
         [this] { reject(); });
  button(scene, "surveyClose", panel_, {w / 2 - 60, h / 2 - 60, 0}, {80, 80}, "X",
         [this] { close(); });
  // Hidden until showPanel() has a survey to put in it.
  panel_->setActive(false);
}

LocalSurveyService::~LocalSurveyService() {
  // The scene may already be gone when the engine shuts down first.
  if (holder_ && !holder_->destroyed()) {
    // The ticker holds a raw pointer to this service; disabling it keeps the frame loop from
    // calling tick() through that pointer later.
    if (auto* t = holder_->get<SurveyServiceTicker>()) {
      t->setEnabled(false);
    }
  }
}

void LocalSurveyService::initialize(const SurveyParameters& parameters) {
  if (!isValidSurveyApiKey(parameters.apiKey)) {
    logError("survey service: the API key is not a 36-character lower-case UUID; no surveys");
    // With this off, isSurveyPresent() is false and showPanel() answers with surveyNotAvailable.
    initialized_ = false;
    return;
  }
  parameters_ = parameters;
  initialized_ = true;
  // Every set-up fetches the list again; it is ready a moment later.
  announcing_ = true;
  // With readySeconds at 0 the next tick() already announces. Calling again before then only moves
  // the time; the list is still announced once.
  announceAt_ = engine_.time() + config_.readySeconds;
}

// Takes the first survey in configured order that this request id has not finished or turned down.
// After local-101 a player gets local-102, then null, while another request id starts again at
// local-101.
const LocalSurveyService::Survey* LocalSurveyService::nextSurvey() const {
  for (const Survey& s : config_.surveys) {
    if (!done_.count({parameters_.requestId, s.details.surveyId})) {
      return &s;
    }
  }
  return nullptr;
}

bool LocalSurveyService::isSurveyPresent() const {
  return initialized_ && !announcing_ && !open_ && nextSurvey() != nullptr;
}

void LocalSurveyService::showPanel() {
  // Checked before availability: without a request id there is nobody to credit, whatever surveys
  // are left.
  if (initialized_ && parameters_.requestId.empty()) {
    post([this] { userNotEligible.fire(); });
    return;
  }
  // This also covers a call while a survey is open: the open one stays as it is and the caller
  // gets surveyNotAvailable.
  if (!isSurveyPresent()) {
    post([this] { surveyNotAvailable.fire(); });
    return;
  }
  // Points into config_.surveys, so that list must not change while a survey is open. It cannot be
  // null here, since isSurveyPresent() has just found a survey.
  open_ = nextSurvey();
  question_ = 0;
  showQuestion();
  panel_->setAsLastSibling();
  panel_->setActive(true);
  post([this] { surveyOpened.fire(); });
}

// Needs open_ set and question_ within its questions, so every configured survey must have at
// least one question.
void LocalSurveyService::showQuestion() {
  const Question& q = open_->questions[question_];
  title_->text =
      "Survey " + std::to_string(question_ + 1) + " of " + std::to_string(open_->questions.size());
  questionText_->text = q.text;
  for (std::size_t i = 0; i < answerButtons_.size(); ++i) {
    // A question with two answers hides the third button; a later one with three shows it again.
    const bool shown = i < q.answers.size();
    answerButtons_[i]->setActive(shown);
    if (shown) {
      answerTexts_[i]->text = q.answers[i];
    }
  }
}

// The index counts from 0. Presses without an open survey or beyond the current question's answers
// are ignored; which answer was picked is not kept.
void LocalSurveyService::answer(int index) {
  if (!open_ || index < 0 || std::size_t(index) >= open_->questions[question_].answers.size()) {
    return;
  }
  // With three questions the first two presses move question_ to 1 and 2 and show the next
  // question; the third makes it 3 and completes the survey.
  if (++question_ < open_->questions.size()) {
    showQuestion();
    return;
  }
  // Copied because closePanel() clears open_, and the completion event runs later, from tick().
  const SurveyDetails details = open_->details;
  done_.insert({parameters_.requestId, details.surveyId});
  closePanel();
  creditReward(details);
  post([this, details] { surveyCompleted.fire(details); });
  post([this] { surveyClosed.fire(); });
}

void LocalSurveyService::reject() {
  if (!open_) {
    return;
  }
  // Has to come before closePanel(), which clears the pointer read here.
  done_.insert({parameters_.requestId, open_->details.surveyId});
  closePanel();
  post([this] { userRejectedSurvey.fire(); });
  post([this] { surveyClosed.fire(); });
}

// Adds nothing to done_, so the same survey is offered again, from its first question. With no
// survey open it posts no event, so hidePanel() and quit() can be called at any time.
void LocalSurveyService::close() {
  if (!open_) {
    return;
  }
  closePanel();
  post([this] { surveyClosed.fire(); });
}

void LocalSurveyService::hidePanel() {
  close();
}

void LocalSurveyService::quit() {
  close();
}

// Posts nothing itself; each caller queues the events that fit how the survey ended.
void LocalSurveyService::closePanel() {
  open_ = nullptr;
  panel_->setActive(false);
}

void LocalSurveyService::creditReward(const SurveyDetails& details) {
  // This is the service's server side at work: the game itself pays nothing for a survey.
  if (!config_.web || config_.creditUrl.empty() || config_.serviceKey.empty()) {
    logError("survey service: no credit route; the reward of " + details.surveyId +
             " is not recorded");
    return;
  }
  const nlohmann::json body = {{"uid", parameters_.requestId},
                               {"surveyId", details.surveyId},
                               {"amount", details.rewardValue}};
  // The callback captures only this copy of the id, not the service, so it does not need this
  // object when the answer arrives.
  const std::string survey = details.surveyId;
  config_.web->postJson(config_.creditUrl, body.dump(), {{"X-Survey-Key", config_.serviceKey}},
                        [survey](const services::Result<services::WebResponse>& r) {
                          if (r.done()) {
                            logInfo("survey service: credited " + survey + ": " + r.value.body);
                          } else {
                            // Reached by cancelled calls as well as failed ones. The survey is
                            // already in done_, so it is not offered again.
                            logError("survey service: credit of " + survey + " failed: " + r.error);
                          }
                        });
}

void LocalSurveyService::tick() {
  if (announcing_ && engine_.time() >= announceAt_) {
    announcing_ = false;
    post([this] { surveyReceived.fire(nullptr); });
    if (const Survey* s = nextSurvey()) {
      // The event owns this copy and hands out its address, so the pointer a listener receives is
      // valid only during the call.
      const SurveyDetails details = s->details;
      post([this, details] { surveyReceived.fire(&details); });
    }
  }
  // Events go out from the frame loop, never from inside a call the game made.
  while (!events_.empty()) {
    // Taken off the queue before it runs, because a listener may call back into the service and
    // post more. Those events go to the end and are delivered in this same loop.
    auto event = std::move(events_.front());
    events_.pop_front();
    event();
  }
}

} // namespace zv
