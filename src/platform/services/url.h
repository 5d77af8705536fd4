#pragma once

// URLs of the services: parsing, joining, encoding.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zv::services {

using Fields = std::vector<std::pair<std::string, std::string>>;

// An absolute http(s) address split into what the HTTP client needs.
struct Url {
  std::string origin; // "http://host:port"
  std::string target; // "/path?query", at least "/"
};

std::optional<Url> parseUrl(std::string_view url);

// Percent-encodes everything but the unreserved characters.
std::string percentEncode(std::string_view text);
std::string formEncode(const Fields& fields);
// Appends "?k=v&..." or "&k=v..." to an address.
std::string withQuery(std::string url, const Fields& fields);

} // namespace zv::services
