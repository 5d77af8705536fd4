// Sharing, rating and the outside pages of ZolvaneGameCode: screenshots into
// the data folder, the share sheet and the page addresses from the
// handed-over GameServices.

#include "play/game_parts.h"

namespace zv {

using namespace game_parts;

// The two parts are joined as they stand, so the configured address must end exactly where the
// identifier belongs: one ending in "?id=" with the identifier "a.b" gives "?id=a.b".
std::string ZolvaneGameCode::storePage() {
  return handedOver().storePageUrl + AppPaths::identifier();
}

void ZolvaneGameCode::shareWithStorePage(const std::string& subject, const std::string& text,
                                         const std::string& title, const std::string& file) {
  // A run may have no share sheet; the call then ends with a warning and the caller is not told.
  ShareSheet* shareSheet = handedOver().share;
  if (!shareSheet) {
    logWarning("No share sheet: nothing shared");
    return;
  }
  // The store address follows the text with no separator, so the text must bring its own break, as
  // the "\n\n" of both score messages does.
  ShareRequest request{subject, text + storePage(), title, {}};
  const auto& dir = engine().options().dataDir;
  // Without a data folder or a file name the request goes out as text alone.
  if (!file.empty() && !dir.empty()) {
    request.file = dir / file;
  }
  shareSheet->share(request);
}

void ZolvaneGameCode::takeScreenshot(const std::string& name) {
  // Only a plain file name: the picture must land in the data folder.
  const std::filesystem::path file(name);
  // filename() drops any folder part, so "a/b.png" differs from its "b.png" and is refused. "."
  // and ".." equal their own filename and need naming separately.
  if (name.empty() || file.filename() != file || name == "." || name == "..") {
    logError("Screenshot not taken: " + name + " is not a file name");
    return;
  }
  const auto& dir = engine().options().dataDir;
  Renderer* renderer = engine().renderer();
  if (dir.empty() || !renderer) {
    logWarning("Screenshot not taken: no data folder or nothing that draws");
    return;
  }
  if (renderer->capture(dir / file)) {
    logInfo("Screenshot Captured");
  } else {
    logError("Screenshot not saved: " + (dir / file).string());
  }
}

void ZolvaneGameCode::shareScore() {
  // takeScreenshot reports no result, so the share goes ahead either way; the same constant must
  // name the picture in both calls.
  takeScreenshot(kScoreShot);
  shareWithStorePage("Fam! I challenge you to beat my high score in Zolvane",
                     "Fam! I challenge you to beat my high score in Zolvane\nIt ain't easy being "
                     "the best :)\n\n",
                     "Share your score with friends...", kScoreShot);
}

void ZolvaneGameCode::shareLeaderboardScore() {
  // With no screen there is no dialog to close, and the capture follows directly.
  if (screen_) {
    screen_->closeLeaderboardShareDialog();
  }
  takeScreenshot(kLeaderboardShot);
  shareWithStorePage("Check out my leaderboard position in Zolvane",
                     "Yo! Check out my leaderboard position in Zolvane\nDo you think you can beat "
                     "my score?.\n\n",
                     "Share your leaderboard position with friends...", kLeaderboardShot);
}

void ZolvaneGameCode::rateApp() {
  playSound(Sound::Button);
  engine().openUrl(storePage());
}

void ZolvaneGameCode::goToAppPage() {
  playSound(Sound::Button);
  engine().openUrl(handedOver().developerPageUrl);
}

void ZolvaneGameCode::goToFacebook() {
  playSound(Sound::Button);
  engine().openUrl(handedOver().facebookPageUrl);
}

void ZolvaneGameCode::goToIG() {
  playSound(Sound::Button);
  engine().openUrl(handedOver().instagramPageUrl);
}

void ZolvaneGameCode::openPrivacyPolicy() {
  playSound(Sound::Button);
  engine().openUrl(handedOver().privacyPolicyUrl);
}

void ZolvaneGameCode::openT_N_Cs() {
  playSound(Sound::Button);
  engine().openUrl(handedOver().termsUrl);
}

} // namespace zv
