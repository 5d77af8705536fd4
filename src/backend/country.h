#pragma once

// The location look-up's answer, read from its JSON.

#include <nlohmann/json.hpp>

#include <string>

namespace zv {

// Every field is text; the game uses continent, city and country.
struct Country {
  std::string businessName;
  std::string businessWebsite;
  std::string city;
  std::string continent;
  std::string country;
  std::string countryCode;
  std::string ipName;
  std::string ipType;
  std::string isp;
  std::string lat;
  std::string lon;
  std::string org;
  std::string query;
  std::string region;
  std::string status;
};

// Missing or non-text fields stay empty.
inline Country countryFromJson(const nlohmann::json& j) {
  Country c;
  auto text = [&](const char* key, std::string& into) {
    if (j.is_object() && j.contains(key) && j[key].is_string()) {
      into = j[key].get<std::string>();
    }
  };
  text("businessName", c.businessName);
  text("businessWebsite", c.businessWebsite);
  text("city", c.city);
  text("continent", c.continent);
  text("country", c.country);
  text("countryCode", c.countryCode);
  text("ipName", c.ipName);
  text("ipType", c.ipType);
  text("isp", c.isp);
  text("lat", c.lat);
  text("lon", c.lon);
  text("org", c.org);
  text("query", c.query);
  text("region", c.region);
  text("status", c.status);
  return c;
}

} // namespace zv
