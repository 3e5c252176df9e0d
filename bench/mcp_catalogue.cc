// Mean time to build the MCP tool catalogue, which the server does afresh for every tools/list,
// and to build and write it as the compact text sent to the client.
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/json.h"
#include "mcp/catalogue.h"

namespace {

volatile std::size_t sink = 0;

template <typename Work>
double mean_microseconds(int rounds, Work work) {
  for (int i = 0; i < rounds / 10 + 1; ++i) work();  // warm the allocator and caches
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) work();
  const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / rounds;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 20000;
  if (rounds <= 0) {
    std::fprintf(stderr, "usage: bench_mcp_catalogue [rounds > 0]\n");
    return 2;
  }
  const double build = mean_microseconds(rounds, [] { sink = sink + vellamora::build_tool_definitions().size(); });
  const double build_and_write = mean_microseconds(
      rounds, [] { sink = sink + vellamora::json_compact(vellamora::build_tool_definitions()).size(); });
  std::printf("build_tool_definitions: %.2f us mean over %d builds\n", build, rounds);
  std::printf("build + json_compact:   %.2f us mean over %d builds (%zu bytes)\n", build_and_write, rounds,
              vellamora::json_compact(vellamora::build_tool_definitions()).size());
  return 0;
}
