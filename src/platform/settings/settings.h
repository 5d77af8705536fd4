#pragma once

// The player's settings store and the app's data paths.

#include <filesystem>
#include <map>
#include <string>
#include <variant>

namespace zv {

// The device's key/value store of whole numbers and texts, kept in one JSON file.
// A key holds one kind at a time; setting the other kind replaces it.
class Settings {
public:
  // Loads the file if it exists. A damaged file (unreadable, bad JSON, wrong shape) is set aside
  // next to itself as "<name>.damaged-<UTC time>", a warning goes to the log, and the store
  // starts empty. Never throws for a bad file.
  explicit Settings(std::filesystem::path file);

  int getInt(const std::string& key, int fallback = 0) const;
  std::string getString(const std::string& key, const std::string& fallback = "") const;
  void setInt(const std::string& key, int value);
  void setString(const std::string& key, const std::string& value);
  bool hasKey(const std::string& key) const;
  void deleteKey(const std::string& key);
  void deleteAll();
  bool dirty() const { return dirty_; }

  // Writes atomically when dirty (temp file in the same folder, fsync, rename, fsync the
  // folder): a kill at any moment leaves the old or the new file whole. Returns false when
  // the write fails; the store then stays dirty. The first failure of a run of failures is
  // logged as an error, so a per-frame flush does not flood the log.
  bool flush();

  const std::filesystem::path& file() const { return file_; }

private:
  using Value = std::variant<int, std::string>;

  void load();
  void setAside(const std::string& reason);
  void set(const std::string& key, Value value);

  std::filesystem::path file_;
  std::map<std::string, Value> values_;
  bool dirty_ = false;
  bool failing_ = false;
};

// The app's identifier and data folder: $XDG_DATA_HOME/zolvane by default
// ($HOME/.local/share/zolvane when XDG_DATA_HOME is unset, empty or relative), or the folder
// given with --data-dir.
struct AppPaths {
  static std::string identifier();
  // Throws std::runtime_error when neither XDG_DATA_HOME nor a home folder is known.
  static std::filesystem::path defaultDataDir();
  // Creates the folder when missing and returns its absolute path; throws std::runtime_error
  // naming the folder when it cannot be created or written.
  static std::filesystem::path ensure(const std::filesystem::path& dir);
};

} // namespace zv
