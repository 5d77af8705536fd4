// The local share sheet: a share goes to the log and the clipboard and takes the focus away.

#include "platform/share/local_share_sheet.h"

#include "platform/engine/engine.h"
#include "platform/engine/log.h"

#include <system_error>

namespace zv {

void LocalShareSheet::share(const ShareRequest& request) {
  logInfo("share: " + request.title);
  logInfo("share subject: " + request.subject);
  logInfo("share text: " + request.text);
  if (!request.file.empty()) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(request.file, ec)) {
      logInfo("share file: " + request.file.string());
    } else {
      // A phone's sheet would share the text alone too.
      logWarning("share file missing: " + request.file.string());
    }
  }
  if (clipboard_) {
    clipboard_(request.text);
  }
  last_ = request;
  // The focus changes come from the queue, not from inside the caller's
  // handler, as they would from the platform.
  Engine& engine = engine_;
  engine.mainQueue().post([&engine] {
    engine.setFocus(false);
    engine.mainQueue().post([&engine] { engine.setFocus(true); });
  });
}

} // namespace zv
