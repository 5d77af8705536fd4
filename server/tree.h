#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The JSON tree the database instances keep: values are stored in canonical form (no nulls, no
// empty objects, arrays as objects keyed "0", "1", ..., integral numbers as integers) so that the
// same value always serialises to the same bytes and so has the same ETag.
namespace zv::server::tree {

using Json = nlohmann::json;
using Path = std::vector<std::string>;

inline constexpr int kMaxDepth = 32;

// Empty string when the key is usable, else what is wrong with it.
std::string keyProblem(std::string_view key);

// Splits "a/b/c" into keys, checking each. Empty input is the root. Throws std::invalid_argument.
Path parsePath(std::string_view text);
std::string joinPath(const Path& path);

// Nesting depth and number of keys (object members and array elements) of a JSON text, counted
// without parsing so a hostile body can neither recurse deeply nor fill memory before it is
// refused.
struct Shape {
  int depth = 0;
  std::size_t keys = 0;
};
Shape measure(std::string_view text);
int nestingDepth(std::string_view text);

// Parses a client body: checks depth, syntax and keys. Throws std::invalid_argument.
Json parseBody(std::string_view text);

// Canonical stored form; null when nothing is left.
Json canonical(const Json& value);

// What a client sees: objects with dense keys "0".."n-1" become arrays again.
Json toClient(const Json& stored);
// A stored list's elements in list order, whether it reads back as an array or as an object of
// index keys; a list with a hole is the list it is, keys that are no index are passed over.
std::vector<Json> listElements(const Json& stored);

std::string etag(const Json& stored);
// Accepts an if-match value with or without quotes.
bool etagMatches(std::string_view header, const std::string& current);

const Json* find(const Json& root, const Path& path);
Json get(const Json& root, const Path& path);
// Puts an already canonical value (null removes) and drops parents left empty.
void set(Json& root, const Path& path, Json value);

struct Query {
  std::optional<std::string> orderBy;
  std::optional<Json> equalTo;
  std::optional<std::size_t> limitToFirst;
  std::optional<std::size_t> limitToLast;
  bool any() const { return orderBy || equalTo || limitToFirst || limitToLast; }
};
// Applies a query to the children of a stored node. Throws std::invalid_argument for a query that
// cannot be run (equalTo without orderBy).
Json runQuery(const Json& node, const Query& query);

// Iterates leaves as (path, scalar) pairs; used for persistence.
void forEachLeaf(const Json& value, Path& prefix,
                 const std::function<void(const Path&, const Json&)>& fn);

} // namespace zv::server::tree
