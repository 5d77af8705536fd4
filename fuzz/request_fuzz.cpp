// Fuzz target for a whole request: raw bytes through the HTTP parser and the routes of a
// running server (no socket), as a hostile peer would send them.
#include "server/server.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace {

zv::server::Server& server() {
  static std::unique_ptr<zv::server::Server> running = [] {
    const char* shm = "/dev/shm";
    std::string base = std::filesystem::is_directory(shm)
                           ? std::string(shm)
                           : std::filesystem::temp_directory_path().string();
    std::string dir = base + "/zv-fuzz-XXXXXX";
    if (::mkdtemp(dir.data()) == nullptr) {
      std::abort();
    }
    zv::server::Options options;
    options.dataDir = dir;
    options.log = [](const std::string&) {};
    auto s = std::make_unique<zv::server::Server>(options);
    s->start();
    return s;
  }();
  return *running;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string reply = server().answer(bytes);
  if (!reply.empty() && reply.rfind("HTTP/1.1 ", 0) != 0) {
    __builtin_trap(); // whatever came in, what goes out is an HTTP answer
  }
  return 0;
}
