#pragma once

// The survey service's own route: it credits a completed survey's reward to the player's
// "pendSurvey", once per survey, authenticated by the service's key (not a player's token).

#include "server/database.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace zv::server::survey {

// The header that carries the survey service's key (setting "surveyServiceKey").
inline constexpr const char* kKeyHeader = "X-Survey-Key";

// True when `given` is the service's key; compared in constant time.
bool keyMatches(const std::string& given, const std::string& key);

// Body {"uid", "surveyId", "amount" (number above 0)}: a survey credit marked under
// surveyCredits/<uid>/<surveyId>, so the same survey pays once. Answers as credits::credit does
// ({"uid", "already": true} for a survey credited before). Throws HttpError(400) for a bad body,
// 404 for an unknown uid.
nlohmann::json credit(Instance& main, const nlohmann::json& body, std::int64_t now);

} // namespace zv::server::survey
