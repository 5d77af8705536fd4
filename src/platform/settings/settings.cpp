// The settings store: a JSON file written atomically, kept in memory between flushes.

#include "platform/settings/settings.h"

#include "platform/engine/log.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace zv {
namespace fs = std::filesystem;
namespace {

// Loads the settings into a map once, answers reads and changes from that map, and writes it back
// on flush. A change marks the store dirty, and flush does nothing until then. load hands a file
// it cannot use to setAside, which renames it, and the store starts empty. The file helpers report
// failures through errno, so it has to be read before another system call replaces it.
std::string errnoText() {
  return std::strerror(errno);
}

// Reads the whole file; on failure returns nothing and leaves the reason in `error`.
std::optional<std::string> readAll(const fs::path& file, std::string& error) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot be opened: " + errnoText();
    return std::nullopt;
  }
  std::string text;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      error = "cannot be read: " + errnoText();
      ::close(fd);
      return std::nullopt;
    }
    // Zero bytes means the end of the file.
    if (n == 0)
      break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

// Loops because write may accept only part of the text: if 60 of 100 bytes go out, p moves on by
// 60 and 40 are left. A signal that interrupts the call only repeats it. On false, errno holds the
// reason.
bool writeAll(int fd, const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

std::string utcStamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

} // namespace

Settings::Settings(fs::path file) : file_(std::move(file)) {
  load();
}

void Settings::load() {
  std::error_code ec;
  // A missing file is a normal first start, with no warning. The link itself is tested, so a link
  // to a missing target counts as existing and is set aside as unreadable.
  if (!fs::exists(fs::symlink_status(file_, ec)))
    return;
  std::string error;
  std::optional<std::string> text = readAll(file_, error);
  if (!text)
    return setAside(error);
  // The false turns parse exceptions off; bad text gives a discarded value instead.
  nlohmann::json doc = nlohmann::json::parse(*text, nullptr, false);
  if (doc.is_discarded())
    return setAside("is not valid JSON");
  if (!doc.is_object())
    return setAside("is not a JSON object");
  // Filled on the side, so a bad entry halfway through leaves values_ empty rather than half
  // loaded.
  std::map<std::string, Value> values;
  for (const auto& [key, value] : doc.items()) {
    if (value.is_string()) {
      values.emplace(key, value.get<std::string>());
    } else if (value.is_number_integer() && value >= std::numeric_limits<int>::min() &&
               value <= std::numeric_limits<int>::max()) {
      values.emplace(key, value.get<int>());
    } else {
      // One unusable value rejects the whole file: 1.5, true and null are of the wrong kind, and
      // 3000000000 is above the int limit of 2147483647.
      return setAside("holds \"" + key + "\" that is neither a text nor a 32-bit whole number");
    }
  }
  values_ = std::move(values);
}

void Settings::setAside(const std::string& reason) {
  // Two set-asides within one second must not overwrite each other.
  std::string base = file_.string() + ".damaged-" + utcStamp();
  fs::path aside = base;
  std::error_code ec;
  // Rename would replace an existing file, so a taken name gets "-2", then "-3", until one is
  // free.
  for (int n = 2; fs::exists(fs::symlink_status(aside, ec)); ++n)
    aside = base + "-" + std::to_string(n);
  fs::rename(file_, aside, ec);
  if (ec) {
    logWarning("Settings file " + file_.string() + " " + reason + "; could not be moved aside (" +
               ec.message() + "); starting with defaults");
    // The damaged file stays in place here, and the next successful save replaces it.
    return;
  }
  logWarning("Settings file " + file_.string() + " " + reason + "; moved to " + aside.string() +
             "; starting with defaults");
}

int Settings::getInt(const std::string& key, int fallback) const {
  auto it = values_.find(key);
  if (it == values_.end())
    return fallback;
  // Null when the key holds a text, so a value of the other kind reads as the fallback.
  const int* v = std::get_if<int>(&it->second);
  return v ? *v : fallback;
}

std::string Settings::getString(const std::string& key, const std::string& fallback) const {
  auto it = values_.find(key);
  if (it == values_.end())
    return fallback;
  const std::string* v = std::get_if<std::string>(&it->second);
  return v ? *v : fallback;
}

void Settings::set(const std::string& key, Value value) {
  auto it = values_.find(key);
  // Storing an equal value of the same kind leaves the store clean and saves a disk write.
  if (it != values_.end() && it->second == value)
    return;
  values_[key] = std::move(value);
  dirty_ = true;
}

void Settings::setInt(const std::string& key, int value) {
  set(key, value);
}
void Settings::setString(const std::string& key, const std::string& value) {
  set(key, value);
}

bool Settings::hasKey(const std::string& key) const {
  return values_.count(key) != 0;
}

void Settings::deleteKey(const std::string& key) {
  if (values_.erase(key) != 0)
    dirty_ = true;
}

void Settings::deleteAll() {
  if (values_.empty())
    return;
  values_.clear();
  dirty_ = true;
}

bool Settings::flush() {
  if (!dirty_)
    return true;
  nlohmann::json doc = nlohmann::json::object();
  for (const auto& [key, value] : values_)
    std::visit([&](const auto& v) { doc[key] = v; }, value);
  // A text that is not valid UTF-8 is stored with replacement characters rather than lost.
  std::string text = doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

  // The temporary file sits beside the real one because rename replaces a file atomically only
  // within one file system.
  fs::path tmp = file_;
  tmp += ".tmp";
  auto fail = [&](const std::string& what) {
    // Taken first, since unlink can change errno.
    std::string reason = errnoText();
    ::unlink(tmp.c_str());
    if (!failing_)
      logError("Settings could not be saved to " + file_.string() + ": " + what + ": " + reason);
    failing_ = true;
    return false;
  };

  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    return fail("cannot create " + tmp.string());
  // The data must reach the disk before the rename, or a power cut could leave the new name on an
  // incomplete file.
  if (!writeAll(fd, text) || ::fsync(fd) != 0) {
    // close can overwrite errno, which fail reads for its message.
    int saved = errno;
    ::close(fd);
    errno = saved;
    return fail("write failed");
  }
  // close can still report a delayed write error, so the old file is not replaced until it
  // succeeds.
  if (::close(fd) != 0)
    return fail("write failed");
  if (::rename(tmp.c_str(), file_.c_str()) != 0)
    return fail("cannot replace the file");

  // Makes the rename itself durable; the new file is already whole, so a failure here only
  // risks the old version coming back after a power cut.
  fs::path dir = file_.parent_path().empty() ? fs::path(".") : file_.parent_path();
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  // Cleared only after the rename, so each failure above leaves the changes for the next flush to
  // retry.
  dirty_ = false;
  failing_ = false;
  return true;
}

} // namespace zv
