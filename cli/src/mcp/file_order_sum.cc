#include "mcp/file_order_sum.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace vellamora {
namespace {

constexpr std::int64_t kBinadeWidth = std::int64_t{1} << 52;  // multiples of u in one binade
constexpr std::int64_t kInvalid = -1;

// percent / 100.0 for every percent.
const std::array<double, 101> kFractions = [] {
  std::array<double, 101> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<double>(i) / 100.0;
  return table;
}();

double fraction(std::uint8_t percent) { return kFractions[percent]; }

// The exponent of a positive normal double.
int binary_exponent(double value) {
  return static_cast<int>((std::bit_cast<std::uint64_t>(value) >> 52) & 0x7ff) - 1023;
}

// 2^n as a double, for the exponents a sum of fractions can have.
double power_of_two(int n) { return std::bit_cast<double>(static_cast<std::uint64_t>(n + 1023) << 52); }

// How many u adding `term` to a multiple of u of this parity adds, in the binade whose u is
// 2^(e-52); kInvalid when that alone would leave the binade.
std::int64_t units_added(double term, int e, int parity) {
  const double scaled = term * power_of_two(52 - e);  // exact: a power of two
  if (scaled >= static_cast<double>(kBinadeWidth)) return kInvalid;
  const double whole = std::floor(scaled);
  const double rest = scaled - whole;
  std::int64_t units = static_cast<std::int64_t>(whole);
  if (rest > 0.5 || (rest == 0.5 && ((parity + units) & 1))) ++units;
  return units;
}

}  // namespace

FileOrderSum::FileOrderSum(std::size_t count) : percents_(count, 0) {
  const std::size_t blocks = std::max<std::size_t>(1, (count + kBlock - 1) / kBlock);
  while (leaves_ < blocks) leaves_ *= 2;
  // A nonzero sum is at least 0.01 (binade -7) and at most the file count.
  min_binade_ = -7;
  binades_ = std::ilogb(static_cast<double>(std::max<std::size_t>(count, 1))) + 2 - min_binade_;
  version_.assign(2 * leaves_, 1);
  running_.assign(2 * leaves_, 0);
  offsets_.assign(2 * leaves_ * static_cast<std::size_t>(binades_), Offsets{});
}

std::size_t FileOrderSum::first_file(std::size_t node) const {
  while (node < leaves_) node *= 2;
  return (node - leaves_) * kBlock;
}

std::size_t FileOrderSum::end_file(std::size_t node) const {
  std::size_t last = node;
  while (last < leaves_) last = last * 2 + 1;
  return std::min(percents_.size(), (last - leaves_ + 1) * kBlock);
}

void FileOrderSum::set(std::size_t index, std::uint8_t percent) {
  if (index >= percents_.size()) return;
  const std::uint8_t before = percents_[index];
  if (before == percent) return;
  percents_[index] = percent;
  const int change = (percent > 0) - (before > 0);
  for (std::size_t node = leaves_ + index / kBlock; node >= 1; node /= 2) {
    ++version_[node];
    running_[node] = static_cast<std::uint32_t>(static_cast<std::int64_t>(running_[node]) + change);
  }
}

std::pair<std::int64_t, std::int64_t> FileOrderSum::offsets(std::size_t node, int binade) {
  Offsets& cached = offsets_[node * static_cast<std::size_t>(binades_) + static_cast<std::size_t>(binade)];
  if (cached.stamp == version_[node]) return {cached.by_parity[0], cached.by_parity[1]};
  const int e = binade + min_binade_;
  for (int parity = 0; parity < 2; ++parity) {
    std::int64_t total = 0;
    if (node >= leaves_) {
      const std::size_t end = end_file(node);
      for (std::size_t i = first_file(node); i < end && total != kInvalid; ++i) {
        if (percents_[i] == 0) continue;
        const std::int64_t units = units_added(fraction(percents_[i]), e, static_cast<int>((parity + total) & 1));
        total = units == kInvalid || total + units >= kBinadeWidth ? kInvalid : total + units;
      }
    } else {
      const std::int64_t left = parity ? offsets(2 * node, binade).second : offsets(2 * node, binade).first;
      if (left == kInvalid) {
        total = kInvalid;
      } else {
        auto right = offsets(2 * node + 1, binade);
        const std::int64_t then = ((parity + left) & 1) ? right.second : right.first;
        total = then == kInvalid || left + then >= kBinadeWidth ? kInvalid : left + then;
      }
    }
    cached.by_parity[parity] = total;
  }
  cached.stamp = version_[node];
  return {cached.by_parity[0], cached.by_parity[1]};
}

double FileOrderSum::walk(std::size_t node, double sum) {
  if (running_[node] == 0) return sum;
  if (sum > 0) {
    const int e = binary_exponent(sum);
    const int binade = e - min_binade_;
    if (binade >= 0 && binade < binades_) {
      const auto units = static_cast<std::int64_t>(sum * power_of_two(52 - e));
      auto by_parity = offsets(node, binade);
      const std::int64_t added = (units & 1) ? by_parity.second : by_parity.first;
      // Strictly inside the binade, so no step of the run could have rounded on another grid.
      if (added != kInvalid && units + added < 2 * kBinadeWidth - 1) {
        return static_cast<double>(units + added) * power_of_two(e - 52);
      }
    }
  }
  if (node >= leaves_) {
    const std::size_t end = end_file(node);
    for (std::size_t i = first_file(node); i < end; ++i) {
      if (percents_[i] != 0) sum += fraction(percents_[i]);
    }
    return sum;
  }
  return walk(2 * node + 1, walk(2 * node, sum));
}

double FileOrderSum::total() {
  // Files at 0 are left out of the walk; the loop's first one would have turned -0.0 into 0.0.
  const double sum = walk(1, -0.0);
  return percents_.empty() ? sum : sum + 0.0;
}

}  // namespace vellamora
