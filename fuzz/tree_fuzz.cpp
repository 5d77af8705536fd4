// Fuzz target for the database's request path below the transport: path and query parsing,
// client bodies, and applying them to a stored tree. Input lines: path, query, then the body.
#include "server/tree.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

using namespace zv::server;

namespace {

std::string_view takeLine(std::string_view& rest) {
  std::size_t nl = rest.find('\n');
  std::string_view line = rest.substr(0, nl);
  rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
  return line;
}

// The same reading of query values the server does: a JSON scalar or a whole number.
tree::Query queryOf(std::string_view text) {
  tree::Query q;
  while (!text.empty()) {
    std::size_t amp = text.find('&');
    std::string_view pair = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos) {
      continue;
    }
    std::string_view name = pair.substr(0, eq);
    std::string value(pair.substr(eq + 1));
    tree::Json v = tree::Json::parse(value, nullptr, false);
    if (v.is_discarded() || v.is_object() || v.is_array()) {
      continue;
    }
    if (name == "orderBy" && v.is_string() && tree::keyProblem(v.get<std::string>()).empty()) {
      q.orderBy = v.get<std::string>();
    } else if (name == "equalTo") {
      q.equalTo = v;
    } else if (name == "limitToFirst" && v.is_number_unsigned()) {
      q.limitToFirst = v.get<std::size_t>();
    } else if (name == "limitToLast" && v.is_number_unsigned()) {
      q.limitToLast = v.get<std::size_t>();
    }
  }
  return q;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::string_view pathText = takeLine(rest);
  std::string_view queryText = takeLine(rest);
  tree::Json root = tree::canonical(tree::Json::parse(R"({"a":{"b":1,"c":[1,2,{"d":"x"}]}})"));
  try {
    tree::Path path = tree::parsePath(pathText);
    (void)tree::joinPath(path);
    (void)tree::nestingDepth(rest);
    tree::Json body = tree::canonical(tree::parseBody(rest));
    // A PUT at the path, then a PATCH of each member below it, as the routes apply them.
    tree::set(root, path, body);
    if (body.is_object()) {
      for (const auto& [key, value] : body.items()) {
        tree::Path child = path;
        for (auto& k : tree::parsePath(key)) {
          child.push_back(std::move(k));
        }
        tree::set(root, child, tree::canonical(value));
      }
    }
    const tree::Json* node = tree::find(root, path);
    tree::Json at = tree::get(root, path);
    if (node == nullptr && !at.is_null()) {
      __builtin_trap();
    }
    if (tree::etag(at) != tree::etag(tree::canonical(tree::toClient(at)))) {
      __builtin_trap(); // a stored value must round-trip through what clients see
    }
    tree::Path prefix;
    tree::forEachLeaf(root, prefix,
                      [](const tree::Path& p, const tree::Json&) { (void)tree::joinPath(p); });
    tree::Query query = queryOf(queryText);
    if (node != nullptr) {
      (void)tree::runQuery(*node, query).dump();
    }
    (void)tree::toClient(root).dump();
  } catch (const std::invalid_argument&) {
    // Refused input: the server answers 400.
  }
  return 0;
}
