// The step gives the same bits whatever the number of worker threads: random fields, sources
// and obstacles, stepped with one worker and with several from the same state, compared after
// each step, on the default grid (4 blocks a line) and on a finer one (8 blocks a line, so
// that 8 workers all take part).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "calc_fluid.h"
#include "launch_graph.h"
#include "parallel_launch.h"
#include "runtime_testing.h"
#include "step_scenarios.h"
#include "step_settings.h"

namespace {

class Workers {
 public:
  explicit Workers(unsigned count, bool graph = false) {
    runtime_parallel::setWorkers(count);
    runtime_graph::useLaunchGraph(graph);
  }
  ~Workers() {
    runtime_graph::useLaunchGraph(false);
    runtime_parallel::setWorkers(runtime_parallel::defaultWorkers());
  }
};

// Velocities and densities of every sign and size a session reaches, sources in a few
// cells, and obstacles painted and erased at random, as a user would.
void stirAtRandom(std::mt19937& random, FluidState& s, bool fillEverything) {
  std::uniform_real_distribution<float> value(-4.0f, 4.0f);
  std::uniform_int_distribution<int> cell(0, grid_cells(s.N) - 1);
  if (fillEverything) {
    for (const auto& named : kSteppedFields) {
      for (float& x : s.*named.field) x = value(random);
    }
  }
  for (int n = 0; n < 20; ++n) {
    s.dens_prev[cell(random)] += 100.0f * value(random);
    s.u_prev[cell(random)] += value(random);
    s.v_prev[cell(random)] += value(random);
    s.boundary[cell(random)] ^= 1;
  }
}

template <typename Cell>
bool sameBits(const std::vector<Cell>& a, const std::vector<Cell>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Cell)) == 0;
}

bool sameBits(const FluidState& a, const FluidState& b) {
  for (const auto& named : kSteppedFields) {
    if (!sameBits(a.*named.field, b.*named.field)) return false;
  }
  return sameBits(a.boundary, b.boundary);
}

// Tiles sized by the work, where the runtime may also keep a launch on one thread, and tiles
// of a fixed height, every launch shared: one line (the most hand-offs) and five (rows that cut
// the grid unevenly); on the default grid and on a finer one, whose lines hold 8 blocks.
TEST(ParallelStep, EveryWorkerCountGivesTheReferenceBitsAfterEveryStep) {
  const struct {
    int n;
    std::vector<unsigned> counts;
    unsigned seed;
    std::uint32_t tileLines;  // 0: sized by the work
    int steps;
    bool graph = false;  // launches side by side
  } cases[] = {
      {kDefaultGridInterior, {2, 4}, 1, 0, 25},
      {kDefaultGridInterior, {2, 4}, 2, 1, 25},
      {kDefaultGridInterior, {2, 4}, 3, 5, 25},
      {254, {2, 4, 8}, 4, 0, 10},
      {kDefaultGridInterior, {2, 3, 4}, 5, 0, 25, true},
      {kDefaultGridInterior, {2, 3, 4}, 6, 1, 25, true},
      {254, {2, 3, 4}, 7, 0, 10, true},
  };
  auto before = std::make_unique<FluidState>();
  auto reference = std::make_unique<FluidState>();
  for (const auto& [n, counts, seed, tileLines, steps, graph] : cases) {
    SCOPED_TRACE(testing::Message() << "n " << n << ", seed " << seed << ", tiles of "
                                    << tileLines << " lines" << (graph ? ", graph" : ""));
    runtime_testing::setTileLines(tileLines);
    const std::uint64_t sharedBefore = runtime_testing::sharedLaunches();
    std::uint64_t attempted = 0;
    std::mt19937 random(seed);
    resetFluid(n);
    stirAtRandom(random, fluid, true);
    for (int step = 0; step < steps; ++step) {
      if (step % 5 == 0) stirAtRandom(random, fluid, false);
      *before = fluid;
      {
        const Workers one(1);
        gpuCalcFluid();
      }
      *reference = fluid;
      for (const unsigned count : counts) {
        fluid = *before;
        const Workers workers(count, graph);
        gpuCalcFluid();
        attempted += 15;
        ASSERT_TRUE(sameBits(fluid, *reference)) << count << " workers, step " << step;
      }
    }
    // Beside another launch, a launch keeps to one thread.
    if (tileLines != 0 && !graph) {
      EXPECT_EQ(runtime_testing::sharedLaunches() - sharedBefore, attempted);
    }
  }
  runtime_testing::setTileLines(0);
}

// Every launch of the step is one its kernel's fast form takes, on every grid the program
// offers (N + 2 a multiple of 32, from 30 to 1022; a sample with both ends, the default and
// sides that are no power of two) and with any number of workers; a grid the forms were not
// written for runs every launch thread by thread.
TEST(ParallelStep, EveryLaunchOfTheStepRunsByItsFastForm) {
  for (const int n : {30, 62, 94, 126, 158, 254, 510, 1022}) {
    for (const unsigned count : {1u, 2u, 3u, 4u}) {
      SCOPED_TRACE(testing::Message() << "n " << n << ", " << count << " workers");
      resetFluid(n);
      const Workers workers(count);
      const std::uint64_t before = runtime_testing::fastFormLaunches();
      gpuCalcFluid();
      EXPECT_EQ(runtime_testing::fastFormLaunches() - before, 15u);
    }
  }
  resetFluid(40);
  const std::uint64_t before = runtime_testing::fastFormLaunches();
  gpuCalcFluid();
  EXPECT_EQ(runtime_testing::fastFormLaunches(), before);
  resetFluid();
}

// The default is chosen again at each step's start, so a grid changed since takes its own; a
// count the user set holds on every grid.
TEST(ParallelStep, TheDefaultWorkersFollowTheGridAndACountSetHolds) {
  useDefaultStepWorkers();
  for (const int n : {126, 510, 1022, 62}) {
    SCOPED_TRACE(testing::Message() << "n " << n);
    resetFluid(n);
    gpuCalcFluid();
    EXPECT_EQ(runtime_parallel::workers(), defaultStepWorkers(n));
    EXPECT_EQ(stepWorkers(), defaultStepWorkers(n));
  }
  ASSERT_TRUE(setStepWorkers(3));
  for (const int n : {510, 126}) {
    resetFluid(n);
    gpuCalcFluid();
    EXPECT_EQ(runtime_parallel::workers(), 3u);
  }
  runtime_parallel::setWorkers(runtime_parallel::defaultWorkers());
  resetFluid();
}

}  // namespace
