#pragma once

// LocalShareSheet, the desktop stand-in for a phone's share sheet.

#include "platform/share/share_sheet.h"

#include <functional>
#include <optional>

namespace zv {

class Engine;

// A share sheet for this machine: the share goes to the log and its text to
// the clipboard (when the app installs one), and the app loses and regains
// its focus over the next frames as it would while a phone's sheet is up.
class LocalShareSheet : public ShareSheet {
public:
  using Clipboard = std::function<void(const std::string& text)>;

  explicit LocalShareSheet(Engine& engine) : engine_(engine) {}

  void share(const ShareRequest& request) override;
  void setClipboard(Clipboard clipboard) { clipboard_ = std::move(clipboard); }

  // The latest share of the run, if any.
  const std::optional<ShareRequest>& last() const { return last_; }

private:
  Engine& engine_;
  Clipboard clipboard_;
  std::optional<ShareRequest> last_;
};

} // namespace zv
