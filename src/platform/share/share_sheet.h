#pragma once

// The share sheet interface the game sees.

#include <filesystem>
#include <string>

namespace zv {

// What the game hands the platform's share sheet.
struct ShareRequest {
  std::string subject;
  std::string text;
  // The sheet's own heading, shown above the apps to pick from.
  std::string title;
  // A picture to attach; empty shares the text alone.
  std::filesystem::path file;
};

// The platform's share sheet. Opening it takes the app out of focus, as on
// a phone, which is when the game grants its share bonus.
class ShareSheet {
public:
  virtual ~ShareSheet() = default;
  virtual void share(const ShareRequest& request) = 0;
};

} // namespace zv
