// URL parsing and encoding.

#include "platform/services/url.h"

#include <cctype>

namespace zv::services {

// Splits an absolute http or https address into origin and target, and builds query strings.
// withQuery appends what formEncode joins, and formEncode escapes each key and value with
// percentEncode, so an "&" or "=" inside a value cannot be taken for a separator.
std::optional<Url> parseUrl(std::string_view url) {
  auto scheme = url.find("://");
  if (scheme == std::string_view::npos) {
    return std::nullopt;
  }
  auto name = url.substr(0, scheme);
  if (name != "http" && name != "https") {
    return std::nullopt;
  }
  auto rest = url.substr(scheme + 3);
  auto slash = rest.find_first_of("/?");
  auto host = rest.substr(0, slash);
  if (host.empty()) {
    return std::nullopt;
  }
  Url out;
  out.origin = std::string(url.substr(0, scheme + 3)) + std::string(host);
  out.target = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  if (out.target.front() == '?') {
    out.target.insert(0, "/");
  }
  return out;
}

std::string percentEncode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      // High four bits first, then the low four: a space, 0x20, becomes "%20".
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::string formEncode(const Fields& fields) {
  std::string out;
  for (const auto& [key, value] : fields) {
    if (!out.empty()) {
      out.push_back('&');
    }
    out += percentEncode(key) + "=" + percentEncode(value);
  }
  return out;
}

std::string withQuery(std::string url, const Fields& fields) {
  if (fields.empty()) {
    return url;
  }
  url.push_back(url.find('?') == std::string::npos ? '?' : '&');
  return url + formEncode(fields);
}

} // namespace zv::services
