// Survey rewards credited by the survey service's side.

#include "server/survey_route.h"

#include "server/credits.h"

#include <sodium.h>

#include <cmath>

namespace zv::server::survey {

using nlohmann::json;

namespace {

// Gives a text that can stand as one part of a tree path: credit() puts both uid and surveyId into
// the path of its marker, so keyProblem() must pass them first.
std::string textField(const json& body, const char* name) {
  if (!body.contains(name) || !body[name].is_string() ||
      body[name].get_ref<const std::string&>().empty()) {
    throw HttpError(400, std::string("\"") + name + "\" must be a non-empty text");
  }
  const std::string value = body[name].get<std::string>();
  if (const std::string problem = tree::keyProblem(value); !problem.empty()) {
    throw HttpError(400, std::string("bad \"") + name + "\": " + problem);
  }
  return value;
}

} // namespace

bool keyMatches(const std::string& given, const std::string& key) {
  // An empty key matches nothing, not even an empty header. The sizes must agree before
  // sodium_memcmp runs, because it reads key.size() bytes from both sides.
  return !key.empty() && given.size() == key.size() &&
         sodium_memcmp(given.data(), key.data(), key.size()) == 0;
}

json credit(Instance& main, const json& body, std::int64_t now) {
  if (!body.is_object()) {
    throw HttpError(400, "the body must be {\"uid\", \"surveyId\", \"amount\"}");
  }
  const std::string uid = textField(body, "uid");
  const std::string surveyId = textField(body, "surveyId");
  if (!body.contains("amount") || !body["amount"].is_number() ||
      !std::isfinite(body["amount"].get<double>()) || body["amount"].get<double>() <= 0) {
    throw HttpError(400, "\"amount\" must be a number above 0");
  }
  // The path names both player and survey, so the same survey can still pay another player, while
  // a repeat for this one is answered with "already".
  return credits::credit(main, uid, body["amount"].get<double>(), credits::Kind::Survey, now,
                         tree::Path{"surveyCredits", uid, surveyId});
}

} // namespace zv::server::survey
