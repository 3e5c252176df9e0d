#include "base/pacer.h"

#include <optional>
#include <utility>

#include "base/spawn.h"

namespace vellamora {

// Shared with the timer task, which may outlive the pacer by up to one interval.
struct Pacer::State {
  asio::any_io_executor executor;
  Clock* clock = nullptr;
  Clock::duration interval{};
  std::function<bool()> write;
  std::optional<Clock::time_point> last_write;
  bool held = false;
  bool timer_running = false;
  bool alive = true;

  Clock::duration left(Clock::time_point now) const {
    if (!last_write) return Clock::duration::zero();
    return *last_write + interval - now;
  }

  void write_held(Clock::time_point now) {
    held = false;
    if (write()) last_write = now;
  }
};

namespace {

asio::awaitable<void> write_when_due(std::shared_ptr<Pacer::State> state) {
  struct Ended {
    Pacer::State& state;
    ~Ended() { state.timer_running = false; }
  } ended{*state};
  // A flush meanwhile may have moved the interval on: sleep again for what is left.
  while (state->alive && state->held) {
    const Clock::time_point now = state->clock->now();
    if (state->left(now) <= Clock::duration::zero()) {
      state->write_held(now);
      break;
    }
    co_await state->clock->sleep(state->left(now));
  }
}

}  // namespace

Pacer::Pacer(PaceSettings settings, std::function<bool()> write) : state_(std::make_shared<State>()) {
  state_->executor = std::move(settings.executor);
  state_->clock = settings.clock ? settings.clock : &steady_clock();
  state_->interval = settings.interval;
  state_->write = std::move(write);
}

Pacer::~Pacer() {
  state_->alive = false;
  state_->held = false;
  state_->write = nullptr;  // lets go of what it refers to
}

void Pacer::changed() {
  State& state = *state_;
  if (state.interval <= Clock::duration::zero()) {
    state.write();
    return;
  }
  state.held = true;
  // Its timer writes it when due: no need to look at the clock for every change meanwhile.
  if (state.timer_running) return;
  const Clock::time_point now = state.clock->now();
  if (state.left(now) <= Clock::duration::zero()) {
    state.write_held(now);
    return;
  }
  if (state.timer_running) return;
  state.timer_running = true;
  try {
    // A failing sleep leaves the change held for the next change, the flush or the drop.
    spawn_detached(state.executor, write_when_due(state_), [](const TaskFailure&) {});
  } catch (...) {
    state.timer_running = false;
    throw;
  }
}

void Pacer::flush() {
  State& state = *state_;
  if (state.held) state.write_held(state.clock->now());
}

void Pacer::drop() { state_->held = false; }

bool Pacer::holding() const { return state_->held; }

}  // namespace vellamora
