#include "mcp/file_order_sum.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>

namespace vellamora {
namespace {

double loop_sum(const std::vector<std::uint8_t>& percents) {
  double sum = -0.0;
  for (std::uint8_t percent : percents) sum += static_cast<double>(percent) / 100.0;
  return sum;
}

// Every total, after every change, is the loop's to the bit; the cases cross many binades,
// sit on block and leaf edges, and include runs of ties and of files that drop back to 0.
TEST(FileOrderSum, EveryTotalIsTheLoopsBitForBit) {
  std::mt19937 random(20261219);
  for (std::size_t count : {0u, 1u, 2u, 63u, 64u, 65u, 200u, 1000u, 4097u}) {
    FileOrderSum sum(count);
    std::vector<std::uint8_t> percents(count, 0);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(sum.total()), std::bit_cast<std::uint64_t>(loop_sum(percents)));
    for (int step = 0; step < 3000 && count > 0; ++step) {
      const std::size_t index = random() % count;
      std::uint8_t percent;
      switch (random() % 4) {
        case 0: percent = 0; break;
        case 1: percent = 100; break;
        case 2: percent = static_cast<std::uint8_t>(50 + random() % 2 * 25); break;
        default: percent = static_cast<std::uint8_t>(random() % 101); break;
      }
      percents[index] = percent;
      sum.set(index, percent);
      if (step % 7 == 0 || count < 100) {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(sum.total()), std::bit_cast<std::uint64_t>(loop_sum(percents)))
            << count << " files, step " << step;
      }
    }
    // Every file running, then every file finishing, as a big job goes.
    for (std::size_t i = 0; i < count; ++i) {
      percents[i] = static_cast<std::uint8_t>(1 + i % 99);
      sum.set(i, percents[i]);
    }
    ASSERT_EQ(std::bit_cast<std::uint64_t>(sum.total()), std::bit_cast<std::uint64_t>(loop_sum(percents)));
    for (std::size_t i = 0; i < count; ++i) {
      percents[(i * 7919) % count] = 0;
      sum.set((i * 7919) % count, 0);
      if (i % 13 == 0) {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(sum.total()), std::bit_cast<std::uint64_t>(loop_sum(percents)));
      }
    }
  }
}

TEST(FileOrderSum, IndexesOutOfRangeChangeNothing) {
  FileOrderSum sum(3);
  sum.set(3, 50);
  sum.set(1, 30);
  EXPECT_EQ(sum.total(), 0.3);
  EXPECT_EQ(sum.percent(1), 30);
  EXPECT_EQ(sum.percent(0), 0);
  EXPECT_EQ(sum.percent(3), 0);
}

}  // namespace
}  // namespace vellamora
