#pragma once

// Step routines (coroutines) and what they can wait for.

#include <coroutine>
#include <exception>
#include <utility>

namespace zv {

// A step routine: a coroutine that waits for simulated seconds or for the
// next frame. Started by Behaviour::startRoutine, which runs it at once up to
// its first wait.
class Routine {
public:
  struct promise_type {
    double wakeAt = 0;
    bool waitFrame = false;
    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      reset();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { reset(); }

  bool done() const { return !handle_ || handle_.done(); }
  // Resumes when its wait is over at game time `now`; false once finished.
  bool step(double now, bool newFrame);

private:
  void reset() {
    if (handle_) {
      handle_.destroy();
      handle_ = {};
    }
  }
  Handle handle_;
};

double routineClock();

struct WaitSeconds {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    h.promise().wakeAt = routineClock() + seconds;
    h.promise().waitFrame = false;
  }
  void await_resume() const noexcept {}
};

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept { h.promise().waitFrame = true; }
  void await_resume() const noexcept {}
};

inline bool Routine::step(double now, bool newFrame) {
  if (done()) {
    return false;
  }
  auto& p = handle_.promise();
  const bool due = p.waitFrame ? newFrame : now + 1e-9 >= p.wakeAt;
  if (due) {
    p.waitFrame = false;
    handle_.resume();
  }
  return !handle_.done();
}

} // namespace zv
