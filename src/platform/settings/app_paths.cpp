// Where the game keeps its data on each platform.

#include "platform/settings/settings.h"

#include <cstdlib>
#include <pwd.h>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace zv {
namespace fs = std::filesystem;
namespace {

// Chooses the game's data folder and makes it usable. defaultDataDir prefers an absolute
// XDG_DATA_HOME and otherwise builds on homeDir, which tries HOME, then the user's passwd entry,
// and throws if both are missing or empty. ensure resolves a folder, creates it and checks access,
// throwing a message that names the folder at the first step that fails.
fs::path homeDir() {
  const char* home = std::getenv("HOME");
  if (home && *home)
    return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir)
    return pw->pw_dir;
  throw std::runtime_error("no data folder: XDG_DATA_HOME and HOME are unset; use --data-dir");
}

} // namespace

std::string AppPaths::identifier() {
  return "com.zolvane.game";
}

fs::path AppPaths::defaultDataDir() {
  // A relative XDG_DATA_HOME is invalid by the XDG rules and is ignored.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg && fs::path(xdg).is_absolute())
    return fs::path(xdg) / "zolvane";
  return homeDir() / ".local" / "share" / "zolvane";
}

fs::path AppPaths::ensure(const fs::path& dir) {
  std::error_code ec;
  fs::path abs = fs::absolute(dir, ec).lexically_normal();
  if (ec)
    throw std::runtime_error("data folder " + dir.string() +
                             " cannot be resolved: " + ec.message());
  fs::create_directories(abs, ec);
  if (ec)
    throw std::runtime_error("data folder " + abs.string() + " cannot be created: " + ec.message());
  if (!fs::is_directory(abs))
    throw std::runtime_error("data folder " + abs.string() + " is not a folder");
  // A folder that already existed passes the steps above whatever its permissions. Adding files to
  // it takes both write and search permission.
  if (::access(abs.c_str(), W_OK | X_OK) != 0)
    throw std::runtime_error("data folder " + abs.string() + " cannot be written");
  return abs;
}

} // namespace zv
