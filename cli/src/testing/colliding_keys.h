// Object keys that all have one std::hash<std::string_view> value under the 64-bit libstdc++
// (a fixed-seed MurmurHash2), computed as a hostile peer could compute them offline: each key
// is a fixed prefix, eight bytes that tell the keys apart, eight bytes that undo what those did
// to the hash state, and a fixed suffix. Every byte is ASCII, so the keys are valid JSON
// strings once escaped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vellamora::testing {

namespace colliding_keys_detail {

constexpr std::uint64_t kMul = 0xc6a4a7935bd1e995ULL;
constexpr std::uint64_t kSeed = 0xc70f6907ULL;

constexpr std::uint64_t shift_mix(std::uint64_t v) { return v ^ (v >> 47); }  // its own inverse

// The inverse of an odd number modulo 2^64, by Newton's iteration (each step doubles the bits).
constexpr std::uint64_t inverse(std::uint64_t a) {
  std::uint64_t x = a;
  for (int i = 0; i < 6; ++i) x *= 2 - a * x;
  return x;
}
static_assert(kMul * inverse(kMul) == 1);

// What one eight-byte block adds to the state, and the block that adds a given amount.
constexpr std::uint64_t mix(std::uint64_t block) { return shift_mix(block * kMul) * kMul; }
constexpr std::uint64_t unmix(std::uint64_t mixed) { return shift_mix(mixed * inverse(kMul)) * inverse(kMul); }

inline std::uint64_t load(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

}  // namespace colliding_keys_detail

// `count` distinct keys of `length` bytes each (at least 16).
inline std::vector<std::string> colliding_keys(std::size_t count, std::size_t length) {
  using namespace colliding_keys_detail;
  const std::size_t prefix = (length - 16) / 8 * 8;
  std::string key(length, 'k');
  std::uint64_t state = kSeed ^ (length * kMul);
  for (std::size_t at = 0; at < prefix; at += 8) state = (state ^ mix(load(key.data() + at))) * kMul;
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::vector<std::string> keys;
  keys.reserve(count);
  for (std::uint64_t n = 0; keys.size() < count; ++n) {
    for (int i = 0; i < 8; ++i) key[prefix + i] = kDigits[(n >> (6 * i)) & 63];
    // The second block brings the state to zero, whatever the first made of it.
    const std::uint64_t after_first = (state ^ mix(load(key.data() + prefix))) * kMul;
    const std::uint64_t second = unmix(after_first);
    if (second & 0x8080808080808080ULL) continue;  // not ASCII: try the next first block
    std::memcpy(key.data() + prefix + 8, &second, 8);
    keys.push_back(key);
  }
  return keys;
}

}  // namespace vellamora::testing
