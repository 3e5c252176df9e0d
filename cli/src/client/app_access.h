// A caller's share of the app beside its clock: the turn each of its connections waits for
// before it opens the pipe, and the budget its long reply lines are charged to. The MCP
// server's calls bring one, so that many calls neither crowd the app nor fill memory; the
// command line brings none and has the app to itself.
#pragma once

#include <cstddef>

#include <asio/awaitable.hpp>

#include "base/byte_budget.h"

namespace vellamora {

class AppAccess {
 public:
  virtual ~AppAccess() = default;
  // Waits for a turn for one connection. False when the caller was cancelled meanwhile: it
  // then opens nothing and holds no turn.
  virtual asio::awaitable<bool> take_turn() = 0;
  // Gives back the turn of a connection that has closed, or never opened.
  virtual void give_back_turn() = 0;
  // What long lines from the app may hold together, across every connection charged to it:
  // the per-line cap alone still lets a few connections whose app sends never-ending lines
  // fill memory. Charged by what is allocated.
  virtual ByteBudget& line_budget() = 0;
};

// Holds a turn taken from an AppAccess until it is destroyed, whatever path ends the
// connection.
class AppTurn {
 public:
  AppTurn() = default;
  explicit AppTurn(AppAccess* access) : access_(access) {}
  AppTurn(AppTurn&& other) noexcept : access_(other.access_) { other.access_ = nullptr; }
  AppTurn& operator=(AppTurn&& other) noexcept {
    if (this != &other) {
      release();
      access_ = other.access_;
      other.access_ = nullptr;
    }
    return *this;
  }
  AppTurn(const AppTurn&) = delete;
  AppTurn& operator=(const AppTurn&) = delete;
  ~AppTurn() { release(); }

 private:
  void release() {
    if (access_) access_->give_back_turn();
    access_ = nullptr;
  }
  AppAccess* access_ = nullptr;
};

}  // namespace vellamora
