// A count of bytes held against a limit, for what many callers may hold together: the long
// lines of every connection to the app, the MCP calls in progress. It counts; it allocates
// nothing and knows no allocation of its own.
#pragma once

#include <cstddef>

namespace vellamora {

class ByteBudget {
 public:
  explicit ByteBudget(std::size_t limit) : limit_(limit) {}
  ByteBudget(const ByteBudget&) = delete;
  ByteBudget& operator=(const ByteBudget&) = delete;

  // Whether `more` bytes may be held beside what is held.
  bool may_hold(std::size_t more) const { return more <= limit_ - held_; }
  // Takes `bytes` when they fit; false (nothing taken) when they do not.
  bool try_take(std::size_t bytes) {
    if (!may_hold(bytes)) return false;
    held_ += bytes;
    return true;
  }
  void take(std::size_t bytes) { held_ += bytes; }
  void give_back(std::size_t bytes) { held_ -= bytes; }
  std::size_t held() const { return held_; }
  std::size_t limit() const { return limit_; }

 private:
  std::size_t limit_;
  std::size_t held_ = 0;
};

// Bytes taken from a budget, given back when it is destroyed.
class ByteCharge {
 public:
  ByteCharge() = default;
  ByteCharge(ByteBudget& budget, std::size_t bytes) : budget_(&budget), bytes_(bytes) {}
  ByteCharge(ByteCharge&& other) noexcept : budget_(other.budget_), bytes_(other.bytes_) { other.budget_ = nullptr; }
  ByteCharge& operator=(ByteCharge&& other) noexcept {
    if (this != &other) {
      release();
      budget_ = other.budget_;
      bytes_ = other.bytes_;
      other.budget_ = nullptr;
    }
    return *this;
  }
  ByteCharge(const ByteCharge&) = delete;
  ByteCharge& operator=(const ByteCharge&) = delete;
  ~ByteCharge() { release(); }

 private:
  void release() {
    if (budget_) budget_->give_back(bytes_);
    budget_ = nullptr;
  }
  ByteBudget* budget_ = nullptr;
  std::size_t bytes_ = 0;
};

}  // namespace vellamora
