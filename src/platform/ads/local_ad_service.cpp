// The local rewarded-video service: loads that take a while and can fail, a video that plays
// for a few seconds on the main thread's clock.

#include "platform/ads/local_ad_service.h"

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/widgets.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace zv {
namespace {

// Ticks the service from the frame loop.
class AdServiceTicker : public Behaviour {
public:
  // The service is borrowed, not owned. With the default null pointer the ticker does nothing.
  explicit AdServiceTicker(LocalAdService* service = nullptr) : service_(service) {}
  const char* typeName() const override { return "AdServiceTicker"; }
  void update() override {
    if (service_) {
      service_->tick();
    }
  }

private:
  LocalAdService* service_;
};

constexpr int kNotReady = 204;
constexpr int kUnknownUnit = 404;
// Has the same value as kNotReady, so the event and the message tell a failed load from a failed
// show, not the code.
constexpr int kNoFill = 204;

} // namespace

bool isValidAdSdkKey(const std::string& key) {
  // Exactly 86 characters, letters, digits or '-'; an underscore is refused. The lambda takes
  // unsigned char because isalnum is undefined for negative values.
  return key.size() == 86 && std::all_of(key.begin(), key.end(), [](unsigned char c) {
           return std::isalnum(c) || c == '-';
         });
}

bool isValidAdUnitId(const std::string& unitId) {
  // Exactly 16 lowercase hex digits; "A" to "F" are refused.
  return unitId.size() == 16 && std::all_of(unitId.begin(), unitId.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Builds the ticker's holder and the whole video panel once; later shows only toggle and update
// them. The seed is mixed with a constant so that the load failures don't draw from the same seed
// as code using the engine's seed directly, yet still follow from it.
LocalAdService::LocalAdService(Engine& engine, Config config)
    : engine_(engine), config_(std::move(config)),
      random_(engine.options().seed ^ 0x9e3779b97f4a7c15ull) {
  Scene& scene = engine.scene();
  // Kept apart from the panel, which is inactive between videos, while loads and queued events
  // still need ticks.
  holder_ = &scene.create("adService");
  holder_->add<AdServiceTicker>(this);

  const float w = float(engine.width());
  const float h = float(engine.height());
  panel_ = &scene.create(kPanelName);
  panel_->panel = true;
  // Full screen over every panel; the back key closes it early, as X does.
  panel_->modal = true;
  panel_->closeButton = "adClose";
  panel_->setPosition({w / 2, h / 2, 0});
  panel_->size = {w, h};
  panel_->add<Image>().color = {0.02f, 0.02f, 0.05f, 1};

  auto& title = scene.create("adVideoTitle", panel_);
  title.setLocalPosition({0, h * 0.1f, 0});
  title.size = {w * 0.9f, 80};
  auto& titleText = title.add<Text>();
  titleText.text = "Rewarded video";
  titleText.fontSize = 48;
  titleText.color = {1, 1, 1, 1};

  auto& count = scene.create("adCountdown", panel_);
  count.setLocalPosition({0, -h * 0.05f, 0});
  count.size = {w * 0.9f, 80};
  countdown_ = &count.add<Text>();
  countdown_->fontSize = 40;
  countdown_->color = {0.9f, 0.9f, 0.9f, 1};

  // What plays: a fruit turning over a bar that fills as the video runs.
  auto& show = scene.create("adVideoPicture", panel_);
  show.setLocalPosition({0, h * 0.28f, 0});
  show.size = {w * 0.45f, w * 0.45f};
  show.add<Image>().picture = "Fruits/fruit1";
  picture_ = &show;
  auto& bar = scene.create("adProgress", panel_);
  bar.setLocalPosition({0, -h * 0.15f, 0});
  bar.size = {w * 0.8f, 14};
  bar.add<Image>().color = {0.25f, 0.25f, 0.3f, 1};
  // Child of the bar, so tick() can size and place it relative to the bar's width.
  auto& fill = scene.create("adProgressFill", &bar);
  fill.size = {0, 14};
  fill.add<Image>().color = {0.95f, 0.75f, 0.2f, 1};
  progress_ = &fill;

  auto& close = scene.create("adClose", panel_);
  close.setLocalPosition({w / 2 - 60, h / 2 - 60, 0});
  close.size = {80, 80};
  close.add<Image>().color = {0.3f, 0.3f, 0.35f, 1};
  close.add<Button>().addListener([this] { this->close(); });
  auto& x = scene.create("adCloseLabel", &close);
  x.size = {80, 80};
  auto& xText = x.add<Text>();
  xText.text = "X";
  xText.fontSize = 44;
  xText.color = {1, 1, 1, 1};
  xText.bold = true;

  panel_->setActive(false);
}

LocalAdService::~LocalAdService() {
  // The scene may already be gone when the engine shuts down first.
  if (holder_ && !holder_->destroyed()) {
    // The ticker holds a bare pointer to this service, so it must stop updating before the service
    // is gone.
    if (auto* t = holder_->get<AdServiceTicker>()) {
      t->setEnabled(false);
    }
  }
}

void LocalAdService::setSdkKey(const std::string& key) {
  key_ = key;
}

void LocalAdService::initialize() {
  // Repeated calls are ignored. A refused key sets neither flag, so a later call with a valid key
  // can still start the service.
  if (initialized_ || initializing_) {
    return;
  }
  if (!isValidAdSdkKey(key_)) {
    logError("ad service: the SDK key is not valid; ads stay off");
    return;
  }
  initializing_ = true;
  initAt_ = engine_.time() + 0.5;
}

void LocalAdService::loadRewardedAd(const std::string& unitId) {
  // Both refusals carry the same code; the message tells them apart. Failure is queued, so the
  // caller gets it from a later point in the frame loop.
  if (!initialized_ || unitId != config_.unitId) {
    const AdError e{kUnknownUnit, initialized_ ? "unknown ad unit" : "ad service not ready"};
    post([this, unitId, e] { rewardedLoadFailed.fire(unitId, e); });
    return;
  }
  // A repeated request is dropped without an event of its own. Loading during a video is allowed,
  // because showing it has already cleared ready_.
  if (ready_ || loading_) {
    return;
  }
  loading_ = true;
  loadDoneAt_ = engine_.time() + config_.loadSeconds;
}

bool LocalAdService::isRewardedAdReady(const std::string& unitId) const {
  // A video loaded while another plays is held back until that one closes.
  return ready_ && !playing_ && unitId == config_.unitId;
}

void LocalAdService::showRewardedAd(const std::string& unitId) {
  if (!isRewardedAdReady(unitId)) {
    const AdError e{kNotReady, "no video is ready"};
    post([this, unitId, e] { rewardedDisplayFailed.fire(unitId, e); });
    return;
  }
  // Showing uses up the loaded video, so the next one needs a new loadRewardedAd().
  ready_ = false;
  playing_ = true;
  rewarded_ = false;
  videoStartedAt_ = engine_.time();
  panel_->setAsLastSibling();
  panel_->setActive(true);
  countdown_->text = "Reward in " + std::to_string(int(std::ceil(config_.videoSeconds)));
  post([this, unitId] { rewardedDisplayed.fire(unitId); });
}

// Reached from the X button and from tick() at the end of the video. The playing_ check keeps it
// to one hidden event per video. Closing early stops the countdown in tick(), so no reward is
// posted.
void LocalAdService::close() {
  if (!playing_) {
    return;
  }
  playing_ = false;
  panel_->setActive(false);
  const std::string unit = config_.unitId;
  post([this, unit] { rewardedHidden.fire(unit); });
}

// Moves each timed stage on, then delivers the queue, so events posted by these stages go out in
// the same tick.
void LocalAdService::tick() {
  const double now = engine_.time();
  if (initializing_ && now >= initAt_) {
    initializing_ = false;
    initialized_ = true;
    post([this] { initialized.fire(); });
  }
  if (loading_ && now >= loadDoneAt_) {
    loading_ = false;
    const std::string unit = config_.unitId;
    // One draw per finished load. On failure ready_ stays false and nothing retries here; the game
    // has to ask again.
    if (random_.value() < config_.failureRate) {
      post([this, unit] { rewardedLoadFailed.fire(unit, AdError{kNoFill, "no video to show"}); });
    } else {
      ready_ = true;
      post([this, unit] { rewardedLoaded.fire(unit); });
    }
  }
  if (playing_) {
    const double left = config_.videoSeconds - (now - videoStartedAt_);
    // The share played: 4 seconds into a 10 second video, left is 6 and done is 0.4. A length of
    // zero counts as complete, which avoids dividing by it.
    const float done =
        config_.videoSeconds > 0 ? float(std::clamp(1 - left / config_.videoSeconds, 0.0, 1.0)) : 1;
    const float barWidth = progress_->parent()->size.x;
    progress_->size.x = barWidth * done;
    // Shifts the fill by half the missing width to keep its left end on the bar's. With a bar of
    // 100 and done at 0.4, it is 40 wide, centred at -30, and spans -50 to -10.
    progress_->setLocalPosition({-barWidth / 2 * (1 - done), 0, 0});
    picture_->setLocalRotation(float(now - videoStartedAt_) * 90);
    if (left > 0) {
      // The tiny subtraction stops rounding noise from showing a second too many: 3.0000000001
      // reads as 3, not 4.
      countdown_->text = "Reward in " + std::to_string(int(std::ceil(left - 1e-9)));
    } else if (!rewarded_) {
      rewarded_ = true;
      countdown_->text = "Reward earned";
      const std::string unit = config_.unitId;
      // Posted before close() queues the hidden event, so handlers learn of the reward before they
      // hear that the video has gone.
      post([this, unit] { rewardedReceived.fire(unit, "reward", 1); });
      // The video is over: it closes itself like a finished ad does.
      close();
    }
  }
  // Events go out from the frame loop, never from inside a call the game made.
  while (!events_.empty()) {
    // Taken off the queue before it runs, since a handler may call the service and post more.
    // Those events are delivered in this same loop.
    auto event = std::move(events_.front());
    events_.pop_front();
    event();
  }
}

} // namespace zv
