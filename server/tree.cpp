#include "server/tree.h"

#include <sodium.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace zv::server::tree {

namespace {

// Exactly as strict as the serialiser, so that no stored key can make a dump fail later.
bool validUtf8(std::string_view s) {
  try {
    (void)Json(std::string(s)).dump();
    return true;
  } catch (const Json::type_error&) {
    return false;
  }
}

} // namespace

// Returns "" for a usable key, otherwise the reason. UTF-8 is checked before the key is quoted in
// a message, so the message itself can be serialised.
std::string keyProblem(std::string_view key) {
  if (key.empty()) {
    return "empty key";
  }
  if (!validUtf8(key)) {
    return "key is not valid UTF-8";
  }
  if (key.size() > 768) {
    return "key longer than 768 bytes";
  }
  // unsigned char matters: as signed values, the bytes of non-ASCII characters would be negative
  // and count as control characters.
  for (unsigned char c : key) {
    if (c < 0x20 || c == 0x7f) {
      return "key holds a control character";
    }
    switch (c) {
    case '.':
    case '$':
    case '#':
    case '[':
    case ']':
    case '/':
      return std::string("key \"") + std::string(key) + "\" holds '" + static_cast<char>(c) + "'";
    default:
      break;
    }
  }
  return {};
}

// Slashes at either end are ignored, so "/a/b/" gives {a, b} and "/" gives the empty path, which
// means the root. A doubled slash inside, as in "a//b", yields an empty key and throws.
Path parsePath(std::string_view text) {
  Path path;
  while (!text.empty() && text.front() == '/') {
    text.remove_prefix(1);
  }
  while (!text.empty() && text.back() == '/') {
    text.remove_suffix(1);
  }
  if (text.empty()) {
    return path;
  }
  std::size_t start = 0;
  while (true) {
    std::size_t slash = text.find('/', start);
    std::string_view key =
        text.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (std::string problem = keyProblem(key); !problem.empty()) {
      throw std::invalid_argument("bad path: " + problem);
    }
    path.emplace_back(key);
    if (path.size() > static_cast<std::size_t>(kMaxDepth)) {
      throw std::invalid_argument("path deeper than 32 levels");
    }
    if (slash == std::string_view::npos) {
      break;
    }
    start = slash + 1;
  }
  return path;
}

// Reverses parsePath without loss, since no key it accepts is empty or holds a slash.
std::string joinPath(const Path& path) {
  std::string out;
  for (const auto& key : path) {
    if (!out.empty()) {
      out += '/';
    }
    out += key;
  }
  return out;
}

// Scans the raw text once without parsing or validating it. Keys are counted by colons and array
// elements by commas plus one for the first, so {"a":[1,2]} gives 3 keys and depth 2, and [] gives
// no keys.
Shape measure(std::string_view text) {
  Shape shape;
  bool inString = false;
  bool escaped = false;
  // Per open container: is it an array. An array's first element has no comma before it.
  std::vector<bool> arrays;
  bool arrayJustOpened = false;
  for (char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    // Must run before the bracket handling below: in [[1]] the inner bracket is itself the first
    // element of the outer array, and then opens an array of its own.
    if (arrayJustOpened && c != ' ' && c != '\t' && c != '\n' && c != '\r') {
      arrayJustOpened = false;
      if (c != ']') {
        ++shape.keys;
      }
    }
    if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      arrays.push_back(c == '[');
      arrayJustOpened = c == '[';
      shape.depth = std::max(shape.depth, static_cast<int>(arrays.size()));
    } else if (c == '}' || c == ']') {
      if (!arrays.empty()) {
        arrays.pop_back();
      }
    } else if (c == ':') {
      ++shape.keys;
    } else if (c == ',' && !arrays.empty() && arrays.back()) {
      ++shape.keys;
    }
  }
  return shape;
}

int nestingDepth(std::string_view text) {
  return measure(text).depth;
}

namespace {

void checkKeys(const Json& value) {
  if (value.is_object()) {
    for (const auto& [key, child] : value.items()) {
      if (std::string problem = keyProblem(key); !problem.empty()) {
        throw std::invalid_argument("bad key in body: " + problem);
      }
      checkKeys(child);
    }
  } else if (value.is_array()) {
    for (const auto& child : value) {
      checkKeys(child);
    }
  }
}

// Gives equal whole numbers one representation, so that 1.0 and 1 serialise alike and get the same
// etag. Floats become integers only within the range where a double holds every integer exactly;
// unsigned values too large for int64 become doubles.
Json canonicalNumber(const Json& value) {
  if (value.is_number_unsigned()) {
    auto u = value.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(u);
    }
    return static_cast<double>(u);
  }
  if (value.is_number_float()) {
    double d = value.get<double>();
    if (std::trunc(d) == d && d >= -9007199254740992.0 && d <= 9007199254740992.0) {
      return static_cast<std::int64_t>(d);
    }
  }
  return value;
}

// Ranks run null or missing, false, true, number, string, then containers. Booleans need no
// further comparison because each value has its own rank.
int typeRank(const Json* v) {
  if (v == nullptr || v->is_null()) {
    return 0;
  }
  if (v->is_boolean()) {
    return v->get<bool>() ? 2 : 1;
  }
  if (v->is_number()) {
    return 3;
  }
  if (v->is_string()) {
    return 4;
  }
  return 5;
}

// <0, 0, >0 like strcmp, in the order queries sort children by.
int compareValues(const Json* a, const Json* b) {
  int ra = typeRank(a);
  int rb = typeRank(b);
  if (ra != rb) {
    return ra < rb ? -1 : 1;
  }
  if (ra == 3) {
    double x = a->get<double>();
    double y = b->get<double>();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  if (ra == 4) {
    return a->get_ref<const std::string&>().compare(b->get_ref<const std::string&>());
  }
  return 0;
}

} // namespace

Json parseBody(std::string_view text) {
  // Checked on the text first, so that the recursive walks over the parsed value have bounded
  // depth.
  if (nestingDepth(text) > kMaxDepth) {
    throw std::invalid_argument("body nested deeper than 32 levels");
  }
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) {
    throw std::invalid_argument("body is not valid JSON");
  }
  checkKeys(value);
  return value;
}

// Children are converted first, so emptiness travels upwards: {"a":{"b":null}} becomes null. Array
// gaps keep their positions: ["x",null,"y"] becomes {"0":"x","2":"y"}.
Json canonical(const Json& value) {
  if (value.is_object() || value.is_array()) {
    Json out = Json::object();
    if (value.is_object()) {
      for (const auto& [key, child] : value.items()) {
        Json c = canonical(child);
        if (!c.is_null()) {
          out[key] = std::move(c);
        }
      }
    } else {
      for (std::size_t i = 0; i < value.size(); ++i) {
        Json c = canonical(value[i]);
        if (!c.is_null()) {
          out[std::to_string(i)] = std::move(c);
        }
      }
    }
    return out.empty() ? Json() : out;
  }
  if (value.is_number()) {
    return canonicalNumber(value);
  }
  return value;
}

std::vector<Json> listElements(const Json& stored) {
  if (stored.is_array()) {
    return stored.get<std::vector<Json>>();
  }
  std::vector<std::pair<long long, Json>> keyed;
  if (stored.is_object()) {
    for (const auto& [key, entry] : stored.items()) {
      long long index = 0;
      const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), index);
      if (ec == std::errc() && end == key.data() + key.size() && index >= 0) {
        keyed.emplace_back(index, entry);
      }
    }
  }
  std::sort(keyed.begin(), keyed.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Json> out;
  for (auto& [index, entry] : keyed) {
    out.push_back(std::move(entry));
  }
  return out;
}

Json toClient(const Json& stored) {
  if (!stored.is_object()) {
    return stored;
  }
  // The n keys are distinct, so if each is a plain number below n they must be exactly 0 to n-1.
  // {"0":"x","2":"y"} has n = 2 and index 2, so it stays an object.
  bool dense = true;
  const std::size_t n = stored.size();
  for (const auto& [key, child] : stored.items()) {
    (void)child;
    // "01" would otherwise read as 1 and pass for an index.
    if (key.size() > 1 && key[0] == '0') {
      dense = false;
      break;
    }
    std::size_t index = 0;
    for (char c : key) {
      // Stopping once index exceeds n also keeps a long run of digits from overflowing it.
      if (c < '0' || c > '9' || index > n) {
        dense = false;
        break;
      }
      index = index * 10 + static_cast<std::size_t>(c - '0');
    }
    if (!dense || index >= n) {
      dense = false;
      break;
    }
  }
  if (dense) {
    Json out = Json::array();
    for (std::size_t i = 0; i < n; ++i) {
      out.push_back(toClient(stored.at(std::to_string(i))));
    }
    return out;
  }
  Json out = Json::object();
  for (const auto& [key, child] : stored.items()) {
    out[key] = toClient(child);
  }
  return out;
}

// Hashes the serialised value without a key, so equal text gives an equal tag. The quotes are part
// of the returned string.
std::string etag(const Json& stored) {
  const std::string text = stored.dump();
  unsigned char hash[crypto_generichash_BYTES];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(text.data()),
                     text.size(), nullptr, 0);
  char hex[crypto_generichash_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
  return std::string("\"") + hex + "\"";
}

bool etagMatches(std::string_view header, const std::string& current) {
  while (!header.empty() && header.front() == ' ') {
    header.remove_prefix(1);
  }
  while (!header.empty() && header.back() == ' ') {
    header.remove_suffix(1);
  }
  if (header == current) {
    return true;
  }
  // Also accepts the tag without its quotes: the two extra characters in current are the quotes
  // that substr skips.
  return current.size() == header.size() + 2 &&
         std::string_view(current).substr(1, header.size()) == header;
}

// The result points into root and is good only until the tree changes. A path that runs through a
// scalar is missing, just like an absent key.
const Json* find(const Json& root, const Path& path) {
  const Json* node = &root;
  for (const auto& key : path) {
    if (!node->is_object()) {
      return nullptr;
    }
    auto it = node->find(key);
    if (it == node->end()) {
      return nullptr;
    }
    node = &*it;
  }
  return node;
}

Json get(const Json& root, const Path& path) {
  const Json* node = find(root, path);
  return node != nullptr ? *node : Json();
}

namespace {

// Returns true when `node` became empty and should be removed by its parent.
bool setAt(Json& node, const Path& path, std::size_t depth, Json& value) {
  if (depth == path.size()) {
    node = std::move(value);
    return node.is_null();
  }
  if (!node.is_object()) {
    // Deleting below a scalar leaves it alone: removing a/b while a is 5 keeps the 5. Writing a
    // real value there replaces the scalar with an object.
    if (value.is_null()) {
      return node.is_null();
    }
    node = Json::object();
  }
  auto it = node.find(path[depth]);
  if (it == node.end()) {
    if (value.is_null()) {
      return node.empty();
    }
    it = node.emplace(path[depth], Json()).first;
  }
  // Pruning on the way back up: removing a/b from {"a":{"b":1}} empties a, which is erased, which
  // empties the root, which set then makes null.
  if (setAt(*it, path, depth + 1, value)) {
    node.erase(it);
  }
  return node.empty();
}

} // namespace

// value should already be canonical, because only null counts as a deletion; an empty object would
// be stored as it is.
void set(Json& root, const Path& path, Json value) {
  if (setAt(root, path, 0, value)) {
    root = Json();
  }
}

Json runQuery(const Json& node, const Query& query) {
  if (query.equalTo && !query.orderBy) {
    throw std::invalid_argument("equalTo needs orderBy");
  }
  if (!node.is_object()) {
    return Json();
  }
  // Rows point into node, so children are copied only once the limits have chosen them.
  struct Row {
    const std::string* key;
    const Json* child;
    const Json* sortValue;
  };
  std::vector<Row> rows;
  rows.reserve(node.size());
  // Made canonical to match stored values. An equalTo of null therefore selects the children that
  // lack the orderBy field, whose sortValue is nullptr.
  Json equal = query.equalTo ? canonical(*query.equalTo) : Json();
  for (const auto& [key, child] : node.items()) {
    const Json* sortValue = nullptr;
    if (query.orderBy) {
      if (child.is_object()) {
        auto it = child.find(*query.orderBy);
        if (it != child.end()) {
          sortValue = &*it;
        }
      }
      if (query.equalTo && compareValues(sortValue, &equal) != 0) {
        continue;
      }
    }
    rows.push_back({&key, &child, sortValue});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    // Ties fall back to the key, as does the whole order when there is no orderBy.
    int c = compareValues(a.sortValue, b.sortValue);
    return c != 0 ? c < 0 : *a.key < *b.key;
  });
  std::size_t begin = 0;
  std::size_t end = rows.size();
  if (query.limitToFirst) {
    end = std::min(end, *query.limitToFirst);
  }
  // Applies to what limitToFirst left: of 10 rows, first 5 and last 2 keep the rows at 3 and 4.
  if (query.limitToLast && end - begin > *query.limitToLast) {
    begin = end - *query.limitToLast;
  }
  Json out = Json::object();
  for (std::size_t i = begin; i < end; ++i) {
    out[*rows[i].key] = *rows[i].child;
  }
  return out.empty() ? Json() : out;
}

// prefix is one buffer pushed and popped along the walk and ends as it began, so fn must copy the
// path to keep it. Only objects are descended into; an array would be passed to fn whole.
void forEachLeaf(const Json& value, Path& prefix,
                 const std::function<void(const Path&, const Json&)>& fn) {
  if (value.is_object()) {
    for (const auto& [key, child] : value.items()) {
      prefix.push_back(key);
      forEachLeaf(child, prefix, fn);
      prefix.pop_back();
    }
  } else if (!value.is_null()) {
    fn(prefix, value);
  }
}

} // namespace zv::server::tree
