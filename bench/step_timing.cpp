// The step's time on the golden state, one worker, by instruction set: "best", the set the
// program chooses, and "portable", the last set, whose fast forms run their scalar code. The
// same program runs natively and, built by emscripten, under node, where only the scalar fast
// forms are built (make bench-web prints both).
#include <cstdio>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "calc_fluid.h"
#include "instruction_sets.h"
#include "parallel_launch.h"

namespace {

// Steps timed after three unmeasured ones: enough for a stable median at either grid.
int samplesFor(int n) { return n <= 126 ? 60 : 12; }

void timeStep(int n, const std::string& set) {
  const std::vector<std::string> sets = laneInstructionSets();
  useLaneInstructionSet(set == "portable" ? sets.back() : "");
  loadGoldenState(fluid, n);
  for (int warm = 0; warm < 3; ++warm) gpuCalcFluid();
  std::vector<double> samples;
  for (int k = 0; k < samplesFor(n); ++k) samples.push_back(millisecondsOf(gpuCalcFluid));
  std::printf("step N=%-4d %-14s %8.3f ms (median of %zu)\n", n, laneInstructionSet().c_str(),
              median(samples), samples.size());
  useLaneInstructionSet("");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> sets(argv + 1, argv + argc);
  if (sets.empty()) sets = {"best"};
  runtime_parallel::setWorkers(1);
  for (const int n : {126, 510}) {
    for (const std::string& set : sets) timeStep(n, set);
  }
  return 0;
}
