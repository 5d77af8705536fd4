#include "server/transfer.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zv::server::transfer {

using nlohmann::json;

namespace {

constexpr const char* kFormat = "zolvane-store";

// Kinds of column: a whole number, a text, or a text that may be null.
enum class Kind { Integer, Text, NullableText };

struct Table {
  const char* name;
  std::vector<Kind> columns;
  const char* select;
  const char* insert;
  const char* clear;
  const char* any;
};

const std::vector<Table>& tables() {
  static const std::vector<Table> all = {
      {"nodes",
       {Kind::Integer, Kind::Text, Kind::Text},
       "SELECT inst, path, value FROM nodes",
       "INSERT INTO nodes(inst, path, value) VALUES(?1, ?2, ?3)",
       "DELETE FROM nodes",
       "SELECT 1 FROM nodes LIMIT 1"},
      {"accounts",
       {Kind::Text, Kind::Text, Kind::Text, Kind::NullableText, Kind::Text, Kind::Text,
        Kind::Integer, Kind::Integer},
       "SELECT uid, provider, email, password_hash, display_name, photo_url, email_verified, "
       "created FROM accounts",
       "INSERT INTO accounts(uid, provider, email, password_hash, display_name, photo_url, "
       "email_verified, created) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
       "DELETE FROM accounts",
       "SELECT 1 FROM accounts LIMIT 1"},
      {"refresh_tokens",
       {Kind::Text, Kind::Text, Kind::Integer},
       "SELECT hash, uid, created FROM refresh_tokens",
       "INSERT INTO refresh_tokens(hash, uid, created) VALUES(?1, ?2, ?3)",
       "DELETE FROM refresh_tokens",
       "SELECT 1 FROM refresh_tokens LIMIT 1"},
      {"oob_codes",
       {Kind::Text, Kind::Text, Kind::Text, Kind::Integer},
       "SELECT hash, uid, email, expires FROM oob_codes",
       "INSERT INTO oob_codes(hash, uid, email, expires) VALUES(?1, ?2, ?3, ?4)",
       "DELETE FROM oob_codes",
       "SELECT 1 FROM oob_codes LIMIT 1"},
  };
  return all;
}

std::string checksumOf(const json& content) {
  const std::string text = content.dump();
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(text.data()),
                     text.size());
  std::array<char, crypto_hash_sha256_BYTES * 2 + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
  return std::string("sha256:") + hex.data();
}

bool fits(const json& value, Kind kind) {
  switch (kind) {
  case Kind::Integer:
    return value.is_number_integer();
  case Kind::Text:
    return value.is_string();
  case Kind::NullableText:
    return value.is_string() || value.is_null();
  }
  return false;
}

// The content of a document whose form and checksum hold, every row checked against its table.
const json& verified(const json& document) {
  if (!document.is_object() || document.value("format", "") != kFormat ||
      !document.contains("content") || !document["checksum"].is_string()) {
    throw std::runtime_error("not a zolvane-server export (format \"" + std::string(kFormat) +
                             "\", content, checksum)");
  }
  const json& content = document["content"];
  if (checksumOf(content) != document["checksum"].get<std::string>()) {
    throw std::runtime_error("the export's checksum does not match its content: nothing written");
  }
  // Version 2 added only the change table, which an export leaves out.
  const json version = content.value("schemaVersion", json(0));
  if (!version.is_number_integer() || version.get<int>() < 1 ||
      version.get<int>() > kSchemaVersion) {
    throw std::runtime_error(
        "the export is at schema version " + content.value("schemaVersion", json(0)).dump() +
        "; this zolvane-server imports versions 1 to " + std::to_string(kSchemaVersion));
  }
  const json& rows = content["tables"];
  if (!rows.is_object()) {
    throw std::runtime_error("the export holds no tables");
  }
  for (const auto& item : rows.items()) {
    const std::string& name = item.key();
    const json& list = item.value();
    const auto table = std::find_if(tables().begin(), tables().end(),
                                    [&](const Table& t) { return name == t.name; });
    if (table == tables().end()) {
      throw std::runtime_error("the export holds an unknown table \"" + name + "\"");
    }
    if (!list.is_array()) {
      throw std::runtime_error("table \"" + name + "\" is not a list of rows");
    }
    for (const json& row : list) {
      bool ok = row.is_array() && row.size() == table->columns.size();
      for (std::size_t c = 0; ok && c < row.size(); ++c) {
        ok = fits(row[c], table->columns[c]);
      }
      if (!ok) {
        throw std::runtime_error("a row of table \"" + name + "\" does not fit it: " + row.dump());
      }
    }
  }
  return content;
}

} // namespace

json exportAll(Store& store) {
  json rows = json::object();
  store.read([&](Sql& sql) {
    for (const Table& table : tables()) {
      json list = json::array();
      auto q = sql.query(table.select);
      while (q.step()) {
        json row = json::array();
        for (std::size_t c = 0; c < table.columns.size(); ++c) {
          const int col = static_cast<int>(c);
          if (q.isNull(col)) {
            row.push_back(nullptr);
          } else if (table.columns[c] == Kind::Integer) {
            row.push_back(q.integer(col));
          } else {
            row.push_back(q.text(col));
          }
        }
        list.push_back(std::move(row));
      }
      // Byte order of the texts, the same whatever the engine's collation.
      std::sort(list.begin(), list.end());
      rows[table.name] = std::move(list);
    }
  });
  json content = {{"schemaVersion", kSchemaVersion}, {"tables", std::move(rows)}};
  std::string checksum = checksumOf(content);
  return {{"format", kFormat}, {"checksum", std::move(checksum)}, {"content", std::move(content)}};
}

json importAll(Store& store, const json& document, bool replace) {
  const json& content = verified(document);
  auto outcome = std::make_shared<json>(json::object());
  auto held = std::make_shared<bool>(false);
  store.waitCommitted(store.submit([&content, replace, outcome, held](Sql& sql) {
    for (const Table& table : tables()) {
      if (sql.query(table.any).step()) {
        *held = true;
      }
    }
    if (*held && !replace) {
      return;
    }
    for (const Table& table : tables()) {
      sql.exec(table.clear);
    }
    for (const Table& table : tables()) {
      std::size_t written = 0;
      if (content["tables"].contains(table.name)) {
        for (const json& row : content["tables"][table.name]) {
          auto q = sql.query(table.insert);
          for (std::size_t c = 0; c < row.size(); ++c) {
            const int at = static_cast<int>(c) + 1;
            if (row[c].is_null()) {
              q.bindNull(at);
            } else if (row[c].is_number_integer()) {
              q.bind(at, row[c].get<std::int64_t>());
            } else {
              q.bind(at, row[c].get<std::string>());
            }
          }
          q.run();
          ++written;
        }
      }
      (*outcome)[table.name] = written;
    }
  }));
  if (*held && !replace) {
    throw std::runtime_error("the store already holds data: import refused (--replace empties it "
                             "first)");
  }
  return *outcome;
}

} // namespace zv::server::transfer
