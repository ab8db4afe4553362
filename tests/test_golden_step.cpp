// A fixed scenario of fifty steps whose final fields are pinned by a checksum on the default
// grid and on a coarser and a finer one: any change to the kernels, the launch order, the
// runtime's thread order or what the launch derives from N shows up here. The plain-loop step
// computes the same bits on each grid (test_direct_step.cpp), which is what vouches for the
// checksums of the other grids.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include "calc_fluid.h"
#include "field_checksum.h"
#include "launch_graph.h"
#include "parallel_launch.h"
#include "step_scenarios.h"

namespace {

void runGoldenScenario(int n) {
  resetFluid(n);
  placeGoldenObstacles(fluid);
  for (int step = 0; step < kGoldenSteps; ++step) {
    addGoldenSources(fluid, step);
    gpuCalcFluid();
  }
}

struct GoldenCase {
  int n;
  std::uint64_t checksum;
};
const GoldenCase kGoldenCases[] = {
    {kDefaultGridInterior, 0x159b3949a8bdf06eull},
    {62, 0xf9c03909ab10befdull},
    {254, 0x429cc37805a6b5d8ull},
};

TEST(GoldenStep, FiftyStepsOfAFixedScenarioKeepTheirChecksumOnEachGrid) {
  for (const auto& [n, checksum] : kGoldenCases) {
    SCOPED_TRACE(n);
    runGoldenScenario(n);
    double total = 0.0;
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) total += fluid.dens[IX(i, j)];
    }
    EXPECT_GT(total, 1.0) << "the scenario moves density";
    const std::uint64_t stepped = stepped_fields_checksum(fluid);
    EXPECT_EQ(stepped, checksum) << std::hex << "checksum 0x" << stepped;
  }
}

// The browser build has one thread, where launches run in turn, graph or not.
#ifdef __EMSCRIPTEN__
constexpr unsigned kWorkerCounts[] = {1};
#else
constexpr unsigned kWorkerCounts[] = {1, 2, 3, 4};
#endif

// Launches side by side change no bit, on any number of workers.
TEST(GoldenStep, TheLaunchGraphKeepsEveryChecksum) {
  runtime_graph::useLaunchGraph(true);
  for (const auto& [n, checksum] : kGoldenCases) {
    for (const unsigned workers : kWorkerCounts) {
      SCOPED_TRACE(testing::Message() << "n " << n << ", " << workers << " workers");
      runtime_parallel::setWorkers(workers);
      runGoldenScenario(n);
      EXPECT_EQ(stepped_fields_checksum(fluid), checksum);
    }
  }
  runtime_graph::useLaunchGraph(false);
  runtime_parallel::setWorkers(runtime_parallel::defaultWorkers());
}

}  // namespace
