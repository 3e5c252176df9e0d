// The sum of one percent per file, each as a fraction (percent / 100.0), added in file order in
// double arithmetic: the value a loop over every file gives, bit for bit, but kept up to date
// in logarithmic time as percents change, so a job of many running files costs no loop over
// all of them per event.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vellamora {

class FileOrderSum {
 public:
  explicit FileOrderSum(std::size_t count = 0);
  // 0 to 100; a file that counts no more (finished) is set to 0.
  void set(std::size_t index, std::uint8_t percent);
  // What `set` last gave it (0 out of range).
  std::uint8_t percent(std::size_t index) const { return index < percents_.size() ? percents_[index] : 0; }
  // -0.0 plus every fraction in file order.
  double total();

 private:
  // Within one binade [2^e, 2^(e+1)) doubles are the multiples of u = 2^(e-52), and adding a
  // fraction to a multiple of u adds a whole number of u that depends only on the fraction and
  // on the parity of the multiple (ties go to even). So a run of files acts on a sum in that
  // binade as "add so many u", one count per parity: that is what a node keeps per binade, or
  // -1 when the run would leave the binade (then it is walked file by file).
  struct Offsets {
    std::int64_t by_parity[2] = {-1, -1};
    std::uint32_t stamp = 0;  // the node's version these were made for
  };
  static constexpr std::size_t kBlock = 32;  // files of one leaf

  std::pair<std::int64_t, std::int64_t> offsets(std::size_t node, int binade);
  double walk(std::size_t node, double sum);
  std::size_t first_file(std::size_t node) const;
  std::size_t end_file(std::size_t node) const;

  std::vector<std::uint8_t> percents_;
  std::size_t leaves_ = 1;  // leaf count, a power of two
  int min_binade_ = 0;
  int binades_ = 0;
  std::vector<std::uint32_t> version_;   // per node, raised by every change below it
  std::vector<std::uint32_t> running_;   // per node, files with a percent above 0
  std::vector<Offsets> offsets_;         // per node and binade
};

}  // namespace vellamora
