// zolvane-server: runs the hosted services, or changes a data folder from the command line.
#include "server/admin.h"
#include "server/credits.h"
#include "server/day_job.h"
#include "server/migration.h"
#include "server/payouts.h"
#include "server/peers.h"
#include "server/push.h"
#include "server/server.h"
#include "server/store.h"
#include "server/tournaments.h"
#include "server/transfer.h"

#include <fcntl.h>
#include <httplib.h>
#include <pwd.h>
#include <sodium.h>
#include <sys/file.h>
#include <unistd.h>

#include <charconv>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
namespace zs = zv::server;

int usage() {
  std::cerr
      << "usage:\n"
         "  zolvane-server --data DIR [--port N] [--bind ADDR] [--clock ISO8601]\n"
         "                                                        run the server\n"
         "  any of these takes --store postgresql://USER:PASSWORD@HOST:PORT/DB to keep the data\n"
         "  in PostgreSQL (else the settings' \"store\", else SQLite in DIR)\n"
         "  zolvane-server --data DIR config                      print the settings\n"
         "  zolvane-server --data DIR clock set ISO8601|now       a running server's clock\n"
         "  zolvane-server --data DIR clock show\n"
         "  zolvane-server --data DIR info set KEY VALUE\n"
         "  zolvane-server --data DIR tournament add --type bid|top|target|time --name N --id ID\n"
         "      --fee N --prize P --ends ISO8601 [--max N] [--amount N --shots N --decoys N\n"
         "      --speed X] [--time N] [--info TEXT] [--goal TEXT]\n"
         "                                                        every key of its type, UTC\n"
         "  zolvane-server --data DIR tournament add type=T [key=value ...]\n"
         "                                                        the type's defaults for the "
         "rest\n"
         "  zolvane-server --data DIR tournament list [--json]    state, entries, bids, winners\n"
         "  zolvane-server --data DIR tournament end ID           end one now (draw, prize)\n"
         "  zolvane-server --data DIR tournament remove ID\n"
         "  zolvane-server --data DIR credit UID AMOUNT [--survey]  a prize (or survey "
         "reward)\n"
         "                                                        for a player\n"
         "  zolvane-server --data DIR push TOPIC TEXT             send to a topic's devices\n"
         "  zolvane-server --data DIR legacy import FILE          older account data (JSON, one\n"
         "                                                        member per uid)\n"
         "  zolvane-server --data DIR day run                     today's day job (yesterday's\n"
         "                                                        green-apple prizes, fresh\n"
         "                                                        daily lists), once a day\n"
         "  zolvane-server --data DIR users flagged [--json]      players whose saves were "
         "refused\n"
         "  zolvane-server --data DIR users set UID KEY JSON      one key of a player record "
         "(JSON: a value,\n"
         "                                                        e.g. '\"yes\"', 25, null)\n"
         "  zolvane-server --data DIR users approve UID           let the player's cash-outs "
         "enter the\n"
         "                                                        cash-out list\n"
         "  zolvane-server --data DIR payouts list [--status S] [--json]\n"
         "                                                        the pay-out queue (S: pending,\n"
         "                                                        \"needs address\", paid, "
         "refused)\n"
         "  zolvane-server --data DIR payouts paid ID             a pay-out was made\n"
         "  zolvane-server --data DIR payouts refuse ID REASON    refuse one; its tokens go "
         "back\n"
         "  zolvane-server --data DIR read PATH                   a committed node of the "
         "main database\n"
         "  zolvane-server --data DIR export FILE                 the whole data set as JSON\n"
         "  zolvane-server --data DIR import FILE [--replace]     an export into this store "
         "(refused\n"
         "                                                        on one holding data without\n"
         "                                                        --replace); no server running\n"
         "approve, paid and refuse write who made the change: --by NAME, else the login name\n";
  return 2;
}

// Who an operator's change is written as: the login running the command.
std::string loginName() {
  if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_name != nullptr) {
    return pw->pw_name;
  }
  const char* user = std::getenv("USER");
  return user != nullptr && *user != '\0' ? user : "uid " + std::to_string(::geteuid());
}

// Runs an admin operation: through the running server when one holds the folder, so its
// watchers see the change, else straight on the store while holding the folder's lock.
json runAdmin(const zs::Options& options, const std::string& op, const json& body) {
  const std::filesystem::path& dir = options.dataDir;
  std::filesystem::create_directories(dir);
  int fd = ::open((dir / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    json out;
    {
      const auto logLine = [](const std::string& l) { std::cerr << l << "\n"; };
      const zs::StoreLocation where = zs::storeFor(dir, options.store);
      zs::Store store(where, logLine);
      zs::Instance main(0, "main", store);
      zs::Instance competition(1, "competition", store);
      // Servers of other folders may run on a PostgreSQL store: they hear of this change, and it
      // is judged against theirs.
      const auto shared = zs::loadShared(store, where, {&main, &competition}, logLine);
      auto now = std::chrono::system_clock::now();
      const auto seconds =
          std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
      zs::judged([&] {
        if (auto done = zs::tournaments::adminOp(op, body, main, competition, now, logLine)) {
          out = std::move(*done);
        } else if (op == "dayRun") {
          out = zs::dayjob::pass(main, competition, now, logLine);
        } else if (op == "infoSet") {
          out = zs::admin::infoSet(main, body["key"], body["value"]);
        } else if (op == "tournamentAdd") {
          out = zs::admin::tournamentAdd(
              main, body["fields"].get<std::map<std::string, std::string>>(), now);
        } else if (op == "tournamentRemove") {
          out = {{"removed", zs::admin::tournamentRemove(main, body["id"])}};
        } else if (op == "userSet") {
          out = zs::admin::userSet(main, body["uid"], body["key"], body["value"]);
        } else if (op == "userApprove") {
          out = zs::admin::userApprove(main, body["uid"], body["by"], seconds);
        } else if (op == "payoutsList") {
          out = zs::payouts::list(main, body.value("status", ""));
        } else if (op == "payoutPaid") {
          out = zs::payouts::markPaid(main, body["id"], body["by"], seconds);
        } else if (op == "payoutRefuse") {
          out = zs::payouts::refuse(main, body["id"], body["reason"], body["by"], seconds);
        } else if (op == "credit") {
          out = zs::credits::credit(main, body["uid"], zs::credits::parseAmount(body["amount"]),
                                    zs::credits::kindNamed(body["kind"]), seconds);
        } else if (op == "push") {
          out = zs::push::sendToTopic(main, body["topic"], body["text"]);
        } else if (op == "legacyImport") {
          out = zs::migration::import(main, body["records"]);
        }
      });
    }
    ::close(fd);
    return out;
  }
  if (fd >= 0) {
    ::close(fd);
  }
  std::ifstream in(dir / "admin.json");
  json admin = json::parse(in, nullptr, false);
  if (!admin.is_object()) {
    throw std::runtime_error("a server holds " + dir.string() +
                             " but its admin.json is unreadable");
  }
  std::string host = admin["bind"] == "0.0.0.0" ? "127.0.0.1" : admin["bind"].get<std::string>();
  httplib::Client client(host, admin["port"].get<int>());
  auto res = client.Post("/admin/" + op, {{"X-Admin-Token", admin["token"].get<std::string>()}},
                         body.dump(), "application/json");
  if (!res) {
    throw std::runtime_error("cannot reach the server that holds " + dir.string());
  }
  json out = json::parse(res->body, nullptr, false);
  if (res->status != 200) {
    throw std::runtime_error(out.is_object() ? out.value("error", res->body) : res->body);
  }
  return out;
}

// The clock is no stored setting: it belongs to the server process holding the folder.
json runClock(const zs::Options& options, const json& body) {
  const std::filesystem::path& dir = options.dataDir;
  int fd = ::open((dir / "lock").c_str(), O_RDONLY | O_CLOEXEC);
  const bool held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  if (fd >= 0) {
    ::close(fd);
  }
  json out = held ? runAdmin(options, "clock", body) : json();
  if (out.is_null()) {
    throw std::runtime_error("no zolvane-server is running on " + dir.string() +
                             ": the clock belongs to a running server (start it with --clock "
                             "ISO8601 to start on a date)");
  }
  return out;
}

// Runs fn on the folder's store with the folder's lock held: with no server on it, whose trees in
// memory would not follow.
json runStopped(const zs::Options& options, const std::function<json(zs::Store&)>& fn) {
  const std::filesystem::path& dir = options.dataDir;
  std::filesystem::create_directories(dir);
  int fd = ::open((dir / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (fd >= 0) {
      ::close(fd);
    }
    throw std::runtime_error("a zolvane-server holds " + dir.string() + ": stop it first");
  }
  try {
    zs::Store store(zs::storeFor(dir, options.store),
                    [](const std::string& l) { std::cerr << l << "\n"; });
    json out = fn(store);
    ::close(fd);
    return out;
  } catch (...) {
    ::close(fd);
    throw;
  }
}

} // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  zs::Options options;
  std::optional<std::chrono::system_clock::time_point> startClock;
  std::vector<std::string> command;
  bool asJson = false;
  bool replace = false;
  std::string by;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--data" && i + 1 < args.size()) {
      options.dataDir = args[++i];
    } else if (args[i] == "--port" && i + 1 < args.size()) {
      const std::string& text = args[++i];
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), options.port);
      if (ec != std::errc() || end != text.data() + text.size() || options.port < 0 ||
          options.port > 65535) {
        std::cerr << "zolvane-server: --port needs a number from 0 to 65535, not \"" << text
                  << "\"\n";
        return 2;
      }
    } else if (args[i] == "--bind" && i + 1 < args.size()) {
      options.bind = args[++i];
    } else if (args[i] == "--clock" && i + 1 < args.size()) {
      const std::string& text = args[++i];
      startClock = zs::parseIsoTime(text);
      if (!startClock) {
        std::cerr << "zolvane-server: --clock needs " << zs::kIsoTimeForm << ", not \"" << text
                  << "\"\n";
        return 2;
      }
    } else if (args[i] == "--store" && i + 1 < args.size()) {
      options.store = args[++i];
    } else if (args[i] == "--replace") {
      replace = true;
    } else if (args[i] == "--json") {
      asJson = true;
    } else if (args[i] == "--by" && i + 1 < args.size()) {
      by = args[++i];
    } else if (args[i] == "--help" || args[i] == "-h") {
      usage();
      return 0;
    } else {
      command.push_back(args[i]);
    }
  }
  if (options.dataDir.empty()) {
    return usage();
  }
  if (by.empty()) {
    by = loginName();
  }
  if (startClock && !command.empty()) {
    std::cerr << "zolvane-server: --clock starts a server on a date; a running server's clock "
                 "is changed with: clock set ISO8601\n";
    return 2;
  }
  if (sodium_init() < 0) {
    std::cerr << "zolvane-server: libsodium failed to initialise\n";
    return 1;
  }
  try {
    if (command.empty()) {
      // Signals are taken synchronously here, so the library itself installs no handlers.
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, SIGINT);
      sigaddset(&set, SIGTERM);
      pthread_sigmask(SIG_BLOCK, &set, nullptr);
      zs::Server server(options);
      if (startClock) {
        server.setClock(*startClock);
      }
      server.start();
      std::cout << "zolvane-server listening on " << server.baseUrl() << std::endl;
      int sig = 0;
      sigwait(&set, &sig);
      server.stop();
      return 0;
    }
    json out;
    if (command[0] == "config" && command.size() == 1) {
      std::ifstream in(options.dataDir / "admin.json");
      bool running = in.good();
      if (running) {
        try {
          out = runAdmin(options, "config", json::object());
        } catch (const std::exception&) {
          running = false;
        }
      }
      if (!running || out.is_null()) {
        out = zs::configFor(options.dataDir,
                            "http://" + options.bind + ":" + std::to_string(options.port));
        if (!options.store.empty()) {
          out["store"] = zs::maskedUrl(options.store);
        }
      }
    } else if (command[0] == "clock" && command.size() == 3 && command[1] == "set") {
      out = runClock(options, {{"at", command[2]}});
    } else if (command[0] == "clock" && command.size() == 2 && command[1] == "show") {
      out = runClock(options, json::object());
    } else if (command[0] == "info" && command.size() == 4 && command[1] == "set") {
      out = runAdmin(options, "infoSet", {{"key", command[2]}, {"value", command[3]}});
    } else if (command[0] == "tournament" && command.size() >= 3 && command[1] == "add" &&
               command[2].rfind("--", 0) == 0) {
      json given = json::object();
      for (std::size_t i = 2; i < command.size(); i += 2) {
        if (command[i].rfind("--", 0) != 0 || i + 1 >= command.size()) {
          std::cerr << "zolvane-server: tournament add takes --OPTION VALUE pairs\n";
          return 2;
        }
        given[command[i].substr(2)] = command[i + 1];
      }
      out = runAdmin(options, "tournamentCreate", {{"options", given}});
    } else if (command[0] == "tournament" && command.size() == 2 && command[1] == "list") {
      json rows = runAdmin(options, "tournamentStates", json::object());
      if (!asJson) {
        std::cout << zs::tournaments::table(rows);
        return 0;
      }
      out = std::move(rows);
    } else if (command[0] == "tournament" && command.size() == 3 && command[1] == "end") {
      out = runAdmin(options, "tournamentEnd", {{"id", command[2]}});
    } else if (command[0] == "tournament" && command.size() >= 2 && command[1] == "add") {
      json fields = json::object();
      for (std::size_t i = 2; i < command.size(); ++i) {
        auto eq = command[i].find('=');
        if (eq == std::string::npos) {
          return usage();
        }
        fields[command[i].substr(0, eq)] = command[i].substr(eq + 1);
      }
      out = runAdmin(options, "tournamentAdd", {{"fields", fields}});
    } else if (command[0] == "tournament" && command.size() == 3 && command[1] == "remove") {
      out = runAdmin(options, "tournamentRemove", {{"id", command[2]}});
      if (!out.value("removed", false)) {
        std::cerr << "zolvane-server: no tournament with id " << command[2] << "\n";
        return 1;
      }
    } else if (command[0] == "users" && command.size() == 5 && command[1] == "set") {
      json value = json::parse(command[4], nullptr, false);
      if (value.is_discarded()) {
        std::cerr << "zolvane-server: the value must be JSON, e.g. '\"yes\"', 25 or null; not "
                  << command[4] << "\n";
        return 2;
      }
      out = runAdmin(options, "userSet",
                     {{"uid", command[2]}, {"key", command[3]}, {"value", value}});
    } else if (command[0] == "users" && command.size() == 3 && command[1] == "approve") {
      out = runAdmin(options, "userApprove", {{"uid", command[2]}, {"by", by}});
    } else if (command[0] == "payouts" && command.size() >= 2 && command[1] == "list" &&
               (command.size() == 2 || (command.size() == 4 && command[2] == "--status"))) {
      json entries =
          runAdmin(options, "payoutsList", {{"status", command.size() == 4 ? command[3] : ""}});
      if (!asJson) {
        std::cout << zs::payouts::table(entries);
        return 0;
      }
      out = std::move(entries);
    } else if (command[0] == "payouts" && command.size() == 3 && command[1] == "paid") {
      out = runAdmin(options, "payoutPaid", {{"id", command[2]}, {"by", by}});
    } else if (command[0] == "payouts" && command.size() == 4 && command[1] == "refuse") {
      out = runAdmin(options, "payoutRefuse",
                     {{"id", command[2]}, {"reason", command[3]}, {"by", by}});
    } else if (command[0] == "read" && command.size() == 2) {
      // Committed data only, like the flagged list: no lock and no running server needed.
      out =
          zs::admin::committedNode(options.dataDir, zs::tree::parsePath(command[1]), options.store);
    } else if (command[0] == "credit" &&
               (command.size() == 3 || (command.size() == 4 && command[3] == "--survey"))) {
      out = runAdmin(options, "credit",
                     {{"uid", command[1]},
                      {"amount", command[2]},
                      {"kind", command.size() == 4 ? "survey" : "prize"}});
    } else if (command[0] == "day" && command.size() == 2 && command[1] == "run") {
      out = runAdmin(options, "dayRun", json::object());
    } else if (command[0] == "push" && command.size() == 3) {
      out = runAdmin(options, "push", {{"topic", command[1]}, {"text", command[2]}});
    } else if (command[0] == "legacy" && command.size() == 3 && command[1] == "import") {
      std::ifstream in(command[2]);
      json records = json::parse(in, nullptr, false);
      if (!in.is_open() || records.is_discarded()) {
        std::cerr << "zolvane-server: " << command[2] << " cannot be read as JSON\n";
        return 1;
      }
      out = runAdmin(options, "legacyImport", {{"records", records}});
    } else if (command[0] == "export" && command.size() == 2) {
      const std::string file = command[1];
      out = runStopped(options, [&file](zs::Store& store) {
        const json document = zs::transfer::exportAll(store);
        const std::string tmp = file + ".new";
        {
          std::ofstream to(tmp, std::ios::trunc);
          to << document.dump() << "\n";
          to.close();
          if (!to) {
            throw std::runtime_error("cannot write " + tmp);
          }
        }
        std::filesystem::rename(tmp, file);
        json rows = json::object();
        for (const auto& [table, list] : document["content"]["tables"].items()) {
          rows[table] = list.size();
        }
        return json{{"file", file}, {"checksum", document["checksum"]}, {"rows", rows}};
      });
    } else if (command[0] == "import" && command.size() == 2) {
      std::ifstream in(command[1]);
      const json document = json::parse(in, nullptr, false);
      if (!in.is_open() || document.is_discarded()) {
        std::cerr << "zolvane-server: " << command[1] << " cannot be read as JSON\n";
        return 1;
      }
      out = runStopped(options, [&](zs::Store& store) {
        return json{{"imported", zs::transfer::importAll(store, document, replace)},
                    {"checksum", document["checksum"]}};
      });
    } else if (command[0] == "users" && command.size() == 2 && command[1] == "flagged") {
      // Only reads committed data, so it needs neither the folder's lock nor the running server.
      json players = zs::admin::flaggedPlayers(options.dataDir, options.store);
      if (!asJson) {
        std::cout << zs::admin::flaggedTable(players);
        return 0;
      }
      out = std::move(players);
    } else {
      return usage();
    }
    std::cout << out.dump(2) << std::endl;
    return 0;
  } catch (const zs::HttpError& e) {
    std::cerr << "zolvane-server: " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "zolvane-server: " << e.what() << "\n";
    return 1;
  }
}
