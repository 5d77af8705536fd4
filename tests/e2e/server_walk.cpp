/*
 * Runs a server as a child process and walks players through game runs against it. The constructor
 * learns the server's address from its first output line; commands run the same binary separately
 * on the same data folder. Game runs print JSON lines, which the helpers at the end pick out and
 * search for texts and panels.
 */
#include "server_walk.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

namespace zv::e2e {

using nlohmann::json;

ServerProcess::ServerProcess(std::filesystem::path data, const std::vector<std::string>& args)
    : data_(std::move(data)) {
  std::filesystem::create_directories(data_);
  // Port 0 lets the system choose a free port, so servers can run side by side; the real one is
  // read from the output below.
  std::vector<std::string> argv = {ZOLVANE_SERVER_BIN, "--data", data_.string(), "--port", "0"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) {
    cargv.push_back(a.data());
  }
  cargv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) {
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    // The alarm outlives execv, so a server whose test died without stopping it ends after 300
    // seconds.
    alarm(300);
    execv(cargv[0], cargv.data());
    _exit(127);
  }
  // With the parent's write end still open, a child that died early would never bring end of file,
  // and the read below would hang.
  close(out[1]);
  // Its first line names its address.
  std::string line;
  char c = 0;
  // Blocks until the first line is complete or the output ends. If no address comes, as when execv
  // fails, url_ gets no value here.
  while (::read(out[0], &c, 1) == 1 && c != '\n') {
    line += c;
  }
  close(out[0]);
  const auto at = line.find("http://");
  if (at != std::string::npos) {
    url_ = line.substr(at);
  }
}

ServerProcess::~ServerProcess() {
  // A failed fork leaves -1 here, and kill with -1 would signal every process it may reach.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

// The arguments reach the shell as they are, so callers must quote values with spaces or special
// characters.
std::pair<int, std::string> ServerProcess::command(const std::string& args) const {
  return runCommand(std::string(ZOLVANE_SERVER_BIN) + " --data '" + data_.string() + "' " + args);
}

json ServerProcess::jsonOf(const std::string& args) const {
  auto [code, out] = command(args);
  EXPECT_EQ(code, 0) << args << ": " << out;
  // Parsing without exceptions turns bad output into a discarded value, reported as a test failure
  // with the text.
  const nlohmann::json parsed = nlohmann::json::parse(out, nullptr, false);
  EXPECT_FALSE(parsed.is_discarded()) << args << ": " << out;
  return parsed;
}

std::string ServerProcess::openVerification(const std::string& mail) const {
  std::string path;
  for (const auto& entry : std::filesystem::directory_iterator(data_ / "outbox")) {
    std::ifstream in(entry.path());
    const std::string body((std::istreambuf_iterator<char>(in)), {});
    std::smatch m;
    // Only the path and code are captured from the link, so the request goes to this instance
    // whatever host the message names.
    if (body.find(mail) != std::string::npos &&
        std::regex_search(
            body, m, std::regex(R"(https?://[^/\s"]+(/[^\s"]*verify-email\?oobCode=[\w\-]+))"))) {
      path = m[1].str();
    }
  }
  if (path.empty()) {
    return "no verification message for " + mail;
  }
  return runCommand("curl -s -o /dev/null -w '%{http_code}' '" + url_ + path + "'").second;
}

RunResult playAgainst(const std::string& url, const std::filesystem::path& serverConfig,
                      const std::filesystem::path& device, const std::string& body) {
  // An existing folder is left alone, so a player's later run finds what the earlier one stored.
  if (!std::filesystem::exists(device)) {
    std::filesystem::create_directories(device);
    std::ofstream(device / "settings.json") << R"({"language": "english"})";
  }
  static int runs = 0;
  const auto file = device.parent_path() /
                    (device.filename().string() + "-" + std::to_string(runs++) + ".script");
  std::ofstream(file) << kStartUp << body;
  return runGame({"--headless", "--data-dir", device.string(), "--server", url, "--server-config",
                  serverConfig.string(), "--script", file.string()});
}

std::vector<json> dumps(const RunResult& r) {
  std::vector<json> out;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    // Ordinary log lines fail to parse and are passed over; only objects with a state count as
    // dumps.
    if (json j = json::parse(line, nullptr, false); j.is_object() && j.contains("state")) {
      out.push_back(std::move(j));
    }
  }
  return out;
}

std::vector<std::string> texts(const json& dump, const std::string& name) {
  std::vector<std::string> out;
  for (const auto& t : dump.value("texts", json::array())) {
    if (t.value("name", "") == name) {
      out.push_back(t.value("text", ""));
    }
  }
  return out;
}

std::string text(const json& dump, const std::string& name) {
  const auto all = texts(dump, name);
  // When several texts share the name, the last listed wins; none gives an empty string.
  return all.empty() ? std::string() : all.back();
}

bool active(const json& dump, const std::string& panel) {
  for (const auto& p : dump.value("active", json::array())) {
    if (p == panel) {
      return true;
    }
  }
  return false;
}

} // namespace zv::e2e
