#include "server/functions.h"

#include <cmath>
#include <optional>

namespace zv::server {

using nlohmann::json;

namespace {

std::optional<std::int64_t> wholeOf(const json& v) {
  if (v.is_number_integer()) {
    return v.get<std::int64_t>();
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.2e18) {
      return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
  }
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    try {
      std::size_t used = 0;
      long long n = std::stoll(s, &used);
      if (used == s.size()) {
        return n;
      }
    } catch (const std::exception&) {
    }
  }
  return std::nullopt;
}

std::optional<double> decimalOf(const json& v) {
  if (v.is_number()) {
    return v.get<double>();
  }
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    try {
      std::size_t used = 0;
      double d = std::stod(s, &used);
      if (used == s.size() && std::isfinite(d)) {
        return d;
      }
    } catch (const std::exception&) {
    }
  }
  return std::nullopt;
}

enum class Form { Whole, Decimal, Text };

json field(const json& data, const char* name, Form form) {
  const json& v = data.at(name);
  switch (form) {
  case Form::Whole:
    if (auto n = wholeOf(v)) {
      return *n;
    }
    throw HttpError(400, std::string("\"") + name + "\" must be a whole number");
  case Form::Decimal:
    if (auto d = decimalOf(v)) {
      return *d;
    }
    throw HttpError(400, std::string("\"") + name + "\" must be a number");
  case Form::Text:
    if (v.is_string()) {
      if (v.get_ref<const std::string&>().size() > 65536) {
        throw HttpError(400, std::string("\"") + name + "\" is too long");
      }
      return v;
    }
    throw HttpError(400, std::string("\"") + name + "\" must be text");
  }
  return {};
}

void checkKey(const std::string& key, const char* what) {
  if (std::string problem = tree::keyProblem(key); !problem.empty()) {
    throw HttpError(400, std::string("bad ") + what + ": " + problem);
  }
}

void commit(Instance& main, tree::Path base, std::vector<std::pair<tree::Path, json>> sets) {
  Instance::Write w;
  w.base = std::move(base);
  for (auto& [path, value] : sets) {
    w.sets.emplace_back(std::move(path), tree::canonical(value));
  }
  main.store().waitCommitted(main.write(w).seq);
}

struct RecordField {
  const char* payload;
  Form form;
  const char* recordKey; // nullptr: not stored in the record
};

const RecordField kRecordFields[] = {
    {"name", Form::Text, "name"},
    {"apples", Form::Whole, "apples"},
    {"greenApples", Form::Whole, "greenXApples"},
    {"cash", Form::Decimal, "cash"},
    {"money", Form::Whole, "money"},
    {"refID", Form::Text, "refID"},
    {"referredBy", Form::Text, "referredBy"},
    {"score", Form::Whole, "score"},
    {"games", Form::Whole, "games"},
    {"today", Form::Whole, "today"},
    {"rewardDayXY", Form::Whole, "rewardDayXY"},
    {"country", Form::Text, "country"},
    {"b_strike", Form::Whole, "b_strike"},
    {"watched", Form::Whole, "watched"},
    {"pendingCash", Form::Decimal, "pendingCash"},
    {"pendSurvey", Form::Decimal, "pendSurvey"},
    {"cashx_out", Form::Decimal, "cashx_out"},
    {"isSecure", Form::Text, "isSecure"},
};

json uploadData(FunctionContext& ctx, const std::string& uid, const json& data) {
  if (!data.contains("security")) {
    throw HttpError(400, "\"security\" is missing");
  }
  if (field(data, "security", Form::Whole).get<std::int64_t>() != ctx.security) {
    throw HttpError(403, "\"security\" does not match");
  }
  const tree::Path record = {"users", uid};
  std::vector<std::pair<tree::Path, json>> sets;
  for (const auto& f : kRecordFields) {
    if (data.contains(f.payload)) {
      sets.push_back({{"users", uid, f.recordKey}, field(data, f.payload, f.form)});
    }
  }
  if (data.contains("login_id")) {
    sets.push_back({{"users", uid, "login_id", "id"}, field(data, "login_id", Form::Text)});
  }
  const std::string childDate =
      data.contains("childDate") ? field(data, "childDate", Form::Text).get<std::string>() : "";
  const std::string date =
      data.contains("date") ? field(data, "date", Form::Text).get<std::string>() : "";
  if (!childDate.empty()) {
    checkKey(childDate, "childDate");
    json entry = {{"date", date},
                  {"info", data.contains("info") ? field(data, "info", Form::Text) : json("")}};
    sets.push_back({{"users", uid, "transactions", childDate}, entry});
  }
  if (data.contains("info2")) {
    const std::string request = field(data, "info2", Form::Text).get<std::string>();
    if (!request.empty()) {
      // Pay-out requests carry the player's pay-out address: kept where players cannot read.
      sets.push_back({{"payouts", uid, ctx.newKey()},
                      {{"request", request}, {"date", date}, {"childDate", childDate}}});
    }
  }
  if (sets.empty()) {
    throw HttpError(400, "no record fields in the payload");
  }
  sets.push_back({{"users", uid, "id"}, uid});
  if (auto account = ctx.accounts.byUid(uid)) {
    sets.push_back({{"users", uid, "photoUrl"}, account->photoUrl});
  }
  json current = ctx.main.read({"users", uid, "coins"}, {}).value;
  if (current.is_null()) {
    sets.push_back({{"users", uid, "coins"}, "no"});
  }
  commit(ctx.main, record, std::move(sets));
  return {{"saved", true}};
}

json uploadTournaments(FunctionContext& ctx, const std::string& uid, const json& data) {
  for (const char* name : {"id", "stat", "plays"}) {
    if (!data.contains(name)) {
      throw HttpError(400, std::string("\"") + name + "\" is missing");
    }
  }
  const std::string id = field(data, "id", Form::Text).get<std::string>();
  checkKey(id, "tournament id");
  json entry = {{"id", id},
                {"status", field(data, "stat", Form::Text)},
                {"plays", field(data, "plays", Form::Whole)}};
  if (data.contains("date")) {
    entry["date"] = field(data, "date", Form::Text);
  }
  commit(ctx.main, {"users", uid, "tournaments"}, {{{"users", uid, "tournaments", id}, entry}});
  return {{"saved", true}};
}

json uploadInvites(FunctionContext& ctx, const std::string& uid, const json& data) {
  if (!data.contains("json")) {
    throw HttpError(400, "\"json\" is missing");
  }
  const std::string text = field(data, "json", Form::Text).get<std::string>();
  json invites;
  try {
    invites = tree::parseBody(text);
  } catch (const std::invalid_argument& e) {
    throw HttpError(400, std::string("\"json\": ") + e.what());
  }
  if (!invites.is_object()) {
    throw HttpError(400, "\"json\" must hold an object");
  }
  std::vector<std::pair<tree::Path, json>> sets;
  for (const auto& [inviteeId, entry] : invites.items()) {
    if (!entry.is_object() || entry.value("id", json()) != json(inviteeId)) {
      throw HttpError(400, "invite \"" + inviteeId + "\" must be {\"id\": \"" + inviteeId + "\"}");
    }
    sets.push_back({{"users", uid, "invites", inviteeId}, {{"id", inviteeId}}});
  }
  if (!sets.empty()) {
    commit(ctx.main, {"users", uid, "invites"}, std::move(sets));
  }
  return {{"saved", true}, {"count", sets.size()}};
}

json migrateData(FunctionContext& ctx, const std::string& uid, const json& data) {
  if (!data.contains("id")) {
    throw HttpError(400, "\"id\" is missing");
  }
  if (field(data, "id", Form::Text).get<std::string>() != uid) {
    throw HttpError(403, "\"id\" is not the caller's uid");
  }
  json legacy = ctx.main.read({"legacy", uid}, {}).value;
  json record = ctx.main.read({"users", uid}, {}).value;
  std::vector<std::pair<tree::Path, json>> sets;
  bool migrated = false;
  if (legacy.is_object()) {
    // The record's own values are newer than anything the old node holds.
    for (const auto& [key, value] : legacy.items()) {
      if (!record.is_object() || !record.contains(key)) {
        sets.push_back({{"users", uid, key}, value});
      }
    }
    sets.push_back({{"legacy", uid}, json()});
    migrated = true;
  }
  sets.push_back({{"users", uid, "id"}, uid});
  sets.push_back({{"users", uid, "isSecure"}, "true"});
  commit(ctx.main, {"users", uid}, std::move(sets));
  return {{"migrated", migrated}};
}

} // namespace

json callFunction(FunctionContext& ctx, const std::string& name, const std::string& uid,
                  const json& data) {
  using Fn = json (*)(FunctionContext&, const std::string&, const json&);
  Fn fn = nullptr;
  if (name == "uploadData") {
    fn = uploadData;
  } else if (name == "uploadTournaments") {
    fn = uploadTournaments;
  } else if (name == "uploadInvites") {
    fn = uploadInvites;
  } else if (name == "migrateData") {
    fn = migrateData;
  } else {
    throw HttpError(404, "no function named \"" + name + "\"");
  }
  if (!data.is_object()) {
    throw HttpError(400, "\"data\" must be an object");
  }
  if (data.contains("security") && name != "uploadData") {
    auto given = wholeOf(data["security"]);
    if (!given || *given != ctx.security) {
      throw HttpError(403, "\"security\" does not match");
    }
  }
  return fn(ctx, uid, data);
}

} // namespace zv::server
