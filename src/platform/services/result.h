#pragma once

// Result<T>: what every service call completes with.

#include <string>
#include <utility>

namespace zv::services {

// How a background call ended. Completions test cancelled and failed first.
enum class Status { Cancelled, Failed, Done };

struct Empty {};

template <class T> struct Result {
  Status status = Status::Failed;
  std::string error; // what went wrong, for Failed (and a reason for Cancelled)
  T value{};

  bool done() const { return status == Status::Done; }
  bool failed() const { return status == Status::Failed; }
  bool cancelled() const { return status == Status::Cancelled; }

  static Result ok(T v) { return Result{Status::Done, {}, std::move(v)}; }
  static Result fail(std::string message) { return Result{Status::Failed, std::move(message), {}}; }
  static Result cancel(std::string reason = "cancelled") {
    return Result{Status::Cancelled, std::move(reason), {}};
  }
};

} // namespace zv::services
