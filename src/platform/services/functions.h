#pragma once

// The callable functions and the dependency check interfaces.

#include "platform/services/database.h"
#include "platform/services/result.h"

#include <functional>
#include <string>

namespace zv::services {

using CallCallback = std::function<void(const Result<Json>&)>;

// Server functions called by name with a map of named values, as the signed-in player.
class Functions {
public:
  virtual ~Functions() = default;
  // Done carries what the function returned.
  virtual void call(const std::string& name, Json data, CallCallback done) = 0;
};

struct DependencyStatus {
  bool available = false;
  std::string status; // the service's own word for its state
};

// Whether the hosted services can be used at all.
class DependencyCheck {
public:
  virtual ~DependencyCheck() = default;
  virtual void check(std::function<void(const Result<DependencyStatus>&)> done) = 0;
};

} // namespace zv::services
