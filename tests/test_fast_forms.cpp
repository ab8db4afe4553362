// The kernels' fast forms give the bits of running every thread in the reference order: each
// kernel on random fields with non-finite values, obstacles and mask entries on edge cells,
// whole steps, every instruction set the processor has, 1 to 4 workers with tiles of one
// line, and launches the forms were not written for. Each comparison counts the launches the
// fast forms took, so that it never compares threads with threads.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "calc_fluid.h"
#include "cuda_runtime.h"
#include "execution_model.h"
#include "instruction_sets.h"
#include "launch_graph.h"
#include "launch_stubs.h"
#include "parallel_launch.h"
#include "runtime_testing.h"
#include "step_scenarios.h"

namespace {

// Fast forms on or off, some workers and tiles of some lines, an instruction set and the launch
// graph on or off, for the life of one case.
class RunWith {
 public:
  RunWith(bool fast, unsigned workers, std::uint32_t tileLines, const std::string& lanes = "",
          bool graph = false) {
    runtime_graph::useLaunchGraph(graph);
    runtime_testing::useFastForms(fast);
    runtime_parallel::setWorkers(workers);
    runtime_testing::setTileLines(tileLines);
    useLaneInstructionSet(lanes);
  }
  ~RunWith() {
    runtime_graph::useLaunchGraph(false);
    runtime_testing::useFastForms(true);
    runtime_parallel::setWorkers(runtime_parallel::defaultWorkers());
    runtime_testing::setTileLines(0);
    useLaneInstructionSet("");
  }
};

// Values of every kind: mostly ordinary ones of either sign; NaNs of either sign and any
// payload often enough that formulas meet two at once, whose result depends on which operand
// is whose; infinities, subnormals, values near the smallest normal float (whose sums and
// quotients round into the subnormals, ties included) and any bit pattern at all.
float anyValue(std::mt19937& random) {
  const auto bits = static_cast<std::uint32_t>(random());
  const auto more = static_cast<std::uint32_t>(random());
  switch (bits % 32) {
    case 0:
    case 1:
      return std::bit_cast<float>((bits & 0x8000'0000u) | 0x7fc0'0000u | (more & 0x3f'ffffu));
    case 2:
      return std::bit_cast<float>((bits & 0x8000'0000u) | 0x7f80'0000u);
    case 3:
      return std::bit_cast<float>(more & 0x807f'ffffu);
    case 4:
      return std::bit_cast<float>(more);
    case 5:
    case 6:
    case 7:
    case 8:
      return std::bit_cast<float>((bits & 0x8000'0000u) | (more & 0x03ff'ffffu));
    default:
      return std::uniform_real_distribution<float>(-8.0f, 8.0f)(random);
  }
}

// Seven device buffers of an n-grid: five float fields and one mask in slots 0..5, and a copy
// of the same for the second run. Freed on destruction.
class Fields {
 public:
  static constexpr int kFloats = 6;
  static constexpr int kQuietLines = 9;

  Fields(int n, unsigned seed) : n_(n), cells_(grid_cells(n)) {
    std::mt19937 random(seed);
    host_.resize(kFloats + 1, std::vector<std::uint32_t>(cells_));
    for (int f = 0; f < kFloats; ++f) {
      for (auto& cell : host_[f]) cell = std::bit_cast<std::uint32_t>(anyValue(random));
      // The lowest lines quiet, zeros of either sign, as decaying fields hold: there only the
      // sign of a zero tells results apart, and obstacles must not flip it.
      for (std::size_t t = 0; t < std::size_t(n + 2) * kQuietLines; ++t) {
        host_[f][t] = random() % 2 == 0 ? 0u : 0x8000'0000u;
      }
    }
    // Obstacles here and there, also on edge cells, where only neighbours read them.
    for (auto& cell : host_[kFloats]) cell = random() % 6 == 0 ? random() % 3 + 1 : 0;
    for (void*& buffer : device_) {
      EXPECT_EQ(cudaMalloc(&buffer, cells_ * 4), cudaSuccess);
    }
    upload();
  }
  ~Fields() {
    for (void* buffer : device_) cudaFree(buffer);
  }
  Fields(const Fields&) = delete;
  Fields& operator=(const Fields&) = delete;

  // Field f's cells from `values`, on the host and the device.
  void set(int f, const std::vector<float>& values) {
    for (std::size_t t = 0; t < cells_; ++t) host_[f][t] = std::bit_cast<std::uint32_t>(values[t]);
    upload();
  }
  void upload() {
    for (int f = 0; f <= kFloats; ++f) {
      cudaMemcpy(device_[f], host_[f].data(), cells_ * 4, cudaMemcpyHostToDevice);
    }
  }
  std::vector<std::uint32_t> download() const {
    std::vector<std::uint32_t> all(cells_ * (kFloats + 1));
    for (int f = 0; f <= kFloats; ++f) {
      cudaMemcpy(all.data() + f * cells_, device_[f], cells_ * 4, cudaMemcpyDeviceToHost);
    }
    return all;
  }
  float* field(int f) const { return static_cast<float*>(device_[f]); }
  int* mask() const { return static_cast<int*>(device_[kFloats]); }
  int n() const { return n_; }

 private:
  int n_;
  std::size_t cells_;
  std::vector<std::vector<std::uint32_t>> host_;
  void* device_[kFloats + 1] = {};
};

using Launch = std::function<void(const Fields&)>;

struct KernelCase {
  const char* name;
  Launch launch;
  bool fast = true;  // whether the fast form takes the launch
};

// Every kernel, with each edge-fill variant and buffers in the roles the step gives them.
std::vector<KernelCase> kernelCases() {
  return {
      {"add source", [](const Fields& f) { gpuLaunchAdd_Source(f.n(), f.field(0), f.field(1), 0.2f); }},
      {"diffuse, copy fill", [](const Fields& f) { gpuLaunchDiffuse(f.n(), 0, f.field(0), f.field(1), 0.5f, 0.2f, f.mask()); }},
      {"diffuse, zero fill", [](const Fields& f) { gpuLaunchDiffuse(f.n(), 1, f.field(0), f.field(1), 0.5f, 0.2f, f.mask()); }},
      {"diffuse at rate 0", [](const Fields& f) { gpuLaunchDiffuse(f.n(), 0, f.field(0), f.field(1), 0.0f, 0.2f, f.mask()); }},
      {"diffuse, divisor past 2^126", [](const Fields& f) { gpuLaunchDiffuse(f.n(), 0, f.field(0), f.field(1), 1e36f, 10.0f, f.mask()); }},
      // The vector lanes multiply by the divisor's reciprocal: a divisor of another size.
      {"diffuse, divisor just under 2^126", [](const Fields& f) { gpuLaunchDiffuse(f.n(), 1, f.field(0), f.field(1), 1e31f, 1.0f, f.mask()); }},
      {"advect, copy fill", [](const Fields& f) { gpuLaunchAdvect(f.n(), 0, f.field(0), f.field(1), f.field(2), f.field(3), 0.2f, f.mask()); }},
      {"advect, reflect along j", [](const Fields& f) { gpuLaunchAdvect(f.n(), 1, f.field(0), f.field(1), f.field(2), f.field(3), 0.2f, f.mask()); }},
      {"advect, reflect along i", [](const Fields& f) { gpuLaunchAdvect(f.n(), 2, f.field(0), f.field(1), f.field(1), f.field(3), 0.2f, f.mask()); }},
      {"advect, other variant", [](const Fields& f) { gpuLaunchAdvect(f.n(), 3, f.field(0), f.field(1), f.field(2), f.field(1), 0.2f, f.mask()); }},
      {"divergence", [](const Fields& f) { gpuLaunchProjectStep1(f.n(), f.field(0), f.field(1), f.field(2), f.field(3), f.mask()); }},
      {"pressure", [](const Fields& f) { gpuLaunchProjectStep2(f.n(), f.field(2), f.field(3), f.mask()); }},
      {"gradient", [](const Fields& f) { gpuLaunchProjectStep3(f.n(), f.field(0), f.field(1), f.field(2), f.mask()); }},
      // A written buffer that is also another argument: the launch runs thread by thread.
      {"add source onto itself", [](const Fields& f) { gpuLaunchAdd_Source(f.n(), f.field(0), f.field(0), 0.2f); }, false},
      {"diffuse in place", [](const Fields& f) { gpuLaunchDiffuse(f.n(), 0, f.field(0), f.field(0), 0.5f, 0.2f, f.mask()); }, false},
      {"pressure on its divergence", [](const Fields& f) { gpuLaunchProjectStep2(f.n(), f.field(2), f.field(2), f.mask()); }, false},
      {"gradient into one velocity", [](const Fields& f) { gpuLaunchProjectStep3(f.n(), f.field(0), f.field(0), f.field(2), f.mask()); }, false},
  };
}

// Launches as the step does; returns how many launches the fast forms took (0 or 1).
std::uint64_t launchOn(const Fields& f, const Launch& launch) {
  const std::uint64_t before = runtime_testing::fastFormLaunches();
  EXPECT_EQ(cudaConfigureCall(dim3(blocksPerLaunch(f.n())), dim3(threads_per_block)), cudaSuccess);
  runtime_parallel::declareNeighbourLines(static_cast<std::uint32_t>(f.n() + 2));
  launch(f);
  return runtime_testing::fastFormLaunches() - before;
}

// The first cell whose bits differ, for the failure message.
std::string firstDifference(const std::vector<std::uint32_t>& a,
                            const std::vector<std::uint32_t>& b, int n) {
  const std::size_t cells = grid_cells(n);
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (a[k] == b[k]) continue;
    const std::size_t t = k % cells;
    char bits[64];
    std::snprintf(bits, sizeof bits, ": %08x, not %08x", a[k], b[k]);
    return "field " + std::to_string(k / cells) + ", cell (" + std::to_string(t % (n + 2)) +
           ", " + std::to_string(t / (n + 2)) + ")" + bits;
  }
  return "none";
}

// The kernel's launch on `f` thread by thread, then by its fast form on every instruction set
// the processor has: the same bits.
void expectTheThreadsBits(Fields& f, const KernelCase& kernel, unsigned workers,
                          std::uint32_t tileLines) {
  {
    const RunWith threadByThread(false, 1, 0);
    ASSERT_EQ(launchOn(f, kernel.launch), 0u);
  }
  const std::vector<std::uint32_t> reference = f.download();
  for (const std::string& lanes : laneInstructionSets()) {
    f.upload();
    const RunWith fast(true, workers, tileLines, lanes);
    EXPECT_EQ(launchOn(f, kernel.launch), kernel.fast ? 1u : 0u) << lanes;
    const std::vector<std::uint32_t> got = f.download();
    ASSERT_TRUE(got == reference) << lanes << ": first difference at "
                                  << firstDifference(got, reference, f.n());
  }
}

TEST(FastForms, EveryKernelGivesTheBitsOfTheThreadByThreadRunner) {
  const struct {
    int n;
    unsigned workers;
    std::uint32_t tileLines;
  } grids[] = {{30, 1, 0}, {62, 2, 1}, {126, 1, 0}, {126, 3, 1}, {254, 4, 5}, {510, 2, 0}};
  unsigned seed = 1;
  for (const auto& [n, workers, tileLines] : grids) {
    for (const KernelCase& kernel : kernelCases()) {
      SCOPED_TRACE(testing::Message() << kernel.name << ", n " << n << ", " << workers
                                      << " workers, tiles of " << tileLines << " lines");
      Fields f(n, ++seed);
      expectTheThreadsBits(f, kernel, workers, tileLines);
    }
  }
}

// A vector of advected cells whose corners lie side by side loads them; any lane apart, a NaN
// or a clamp at the edge sends it to gathers. Flows of both kinds and their borders, in cells
// a velocity carries cell (i, j) back along i and j, over values of every kind.
TEST(FastForms, AdvectionReadsCornersSideBySideOrApartAsTheThreads) {
  constexpr int kGrid = 126;
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const struct {
    const char* name;
    float (*cellsAlongI)(int i, int j);
    float (*cellsAlongJ)(int i, int j);
  } flows[] = {
      {"still", [](int, int) { return 0.0f; }, [](int, int) { return 0.0f; }},
      {"whole cells", [](int, int) { return 1.0f; }, [](int, int) { return -2.0f; }},
      {"a drift", [](int, int) { return 2.25f; }, [](int, int) { return -1.5f; }},
      {"one lane in eight a cell further",
       [](int i, int) { return i % 8 == 5 ? 1.5f : 0.5f; }, [](int, int) { return 0.25f; }},
      {"lanes a line apart", [](int, int) { return 0.25f; },
       [](int i, int) { return 0.5f + 0.125f * static_cast<float>(i % 8); }},
      {"a far drift, clamped at the edges", [](int, int) { return 40.5f; },
       [](int, int) { return -30.25f; }},
      {"NaN and infinite here and there",
       [](int i, int j) { return (i + j) % 7 == 0 ? kNaN : 0.75f; },
       [](int i, int j) { return (i * j) % 11 == 0 ? -kInf : 0.125f; }},
  };
  const KernelCase advect = {"advect, reflect along j", [](const Fields& f) {
    gpuLaunchAdvect(f.n(), 1, f.field(0), f.field(1), f.field(2), f.field(3), 1.0f, f.mask());
  }};
  unsigned seed = 100;
  for (const auto& flow : flows) {
    SCOPED_TRACE(flow.name);
    Fields f(kGrid, ++seed);
    std::vector<float> u(grid_cells(kGrid)), v(grid_cells(kGrid));
    for (int j = 0; j < kGrid + 2; ++j) {
      for (int i = 0; i < kGrid + 2; ++i) {
        // dt 1 carries a cell back N times its velocity.
        u[i + (kGrid + 2) * j] = flow.cellsAlongI(i, j) / kGrid;
        v[i + (kGrid + 2) * j] = flow.cellsAlongJ(i, j) / kGrid;
      }
    }
    f.set(2, u);
    f.set(3, v);
    expectTheThreadsBits(f, advect, 1, 0);
  }
}

// A diffusion whose divisor is 98 (a = 24.25) on subnormal sources: an exact quotient can then
// be a midpoint between two subnormal floats (147 x 2^-149 / 98 is 1.5 x 2^-149), which rounds to
// even, and which a product by the divisor's reciprocal misses.
TEST(FastForms, DiffusionQuotientsBetweenSubnormalsRoundAsTheDivision) {
  constexpr int kGrid = 126;
  const std::size_t cells = grid_cells(kGrid);
  std::vector<float> sources(cells);
  for (std::size_t t = 0; t < cells; ++t) {
    sources[t] = std::bit_cast<float>(static_cast<std::uint32_t>(t % 4093 * 49 % 8191 + 1));
  }
  void* x = nullptr;
  void* x0 = nullptr;
  void* mask = nullptr;
  ASSERT_EQ(cudaMalloc(&x, cells * 4), cudaSuccess);
  ASSERT_EQ(cudaMalloc(&x0, cells * 4), cudaSuccess);
  ASSERT_EQ(cudaMalloc(&mask, cells * 4), cudaSuccess);
  cudaMemcpy(x0, sources.data(), cells * 4, cudaMemcpyHostToDevice);
  const auto diffuse = [&](bool fast, const std::string& lanes) {
    const RunWith run(fast, 1, 0, lanes);
    const std::vector<float> zeros(cells, 0.0f);
    cudaMemcpy(x, zeros.data(), cells * 4, cudaMemcpyHostToDevice);
    cudaMemcpy(mask, zeros.data(), cells * 4, cudaMemcpyHostToDevice);
    const std::uint64_t before = runtime_testing::fastFormLaunches();
    EXPECT_EQ(cudaConfigureCall(dim3(blocksPerLaunch(kGrid)), dim3(threads_per_block)), cudaSuccess);
    gpuLaunchDiffuse(kGrid, 0, static_cast<float*>(x), static_cast<float*>(x0),
                     0.0015274628531187773f, 1.0f, static_cast<int*>(mask));
    EXPECT_EQ(runtime_testing::fastFormLaunches() - before, fast ? 1u : 0u);
    std::vector<std::uint32_t> bits(cells);
    cudaMemcpy(bits.data(), x, cells * 4, cudaMemcpyDeviceToHost);
    return bits;
  };
  const std::vector<std::uint32_t> reference = diffuse(false, "");
  for (const std::string& lanes : laneInstructionSets()) {
    EXPECT_TRUE(diffuse(true, lanes) == reference) << lanes;
  }
  for (void* buffer : {x, x0, mask}) cudaFree(buffer);
}

// Velocities, densities and sources of every size and sign, obstacles painted at random.
void stirAtRandom(std::mt19937& random, FluidState& s) {
  std::uniform_int_distribution<int> cell(0, grid_cells(s.N) - 1);
  for (const auto& named : kSteppedFields) {
    for (float& x : s.*named.field) x = std::uniform_real_distribution<float>(-4.0f, 4.0f)(random);
  }
  for (int k = 0; k < grid_cells(s.N) / 20; ++k) s.boundary[cell(random)] ^= 1;
  s.dens_prev[cell(random)] = std::numeric_limits<float>::infinity();
  s.u_prev[cell(random)] = std::bit_cast<float>(0x7fc01234u);  // a NaN with a payload
}

TEST(FastForms, WholeStepsGiveTheBitsOfTheThreadByThreadRunner) {
  const struct {
    int n;
    int steps;
  } grids[] = {{30, 4}, {62, 4}, {126, 3}, {254, 2}, {510, 1}};
  auto start = std::make_unique<FluidState>();
  auto reference = std::make_unique<FluidState>();
  for (const auto& [n, steps] : grids) {
    std::mt19937 random(static_cast<unsigned>(n));
    resetFluid(n);
    stirAtRandom(random, fluid);
    *start = fluid;
    {
      const RunWith threadByThread(false, 1, 0);
      const std::uint64_t fastBefore = runtime_testing::fastFormLaunches();
      for (int step = 0; step < steps; ++step) gpuCalcFluid();
      ASSERT_EQ(runtime_testing::fastFormLaunches(), fastBefore);
    }
    *reference = fluid;
    for (const std::string& lanes : laneInstructionSets()) {
      // Without the launch graph and with it, where launches run side by side: the graph
      // orders launches whatever their instruction set, so it runs with the first one only.
      for (const auto& [workers, graph] : {std::pair{1u, false}, {2u, false}, {4u, false},
                                           {1u, true}, {2u, true}, {3u, true}, {4u, true}}) {
        if (graph && lanes != laneInstructionSets().front()) continue;
        SCOPED_TRACE(testing::Message() << "n " << n << ", " << lanes << ", " << workers
                                        << " workers" << (graph ? ", graph" : ""));
        fluid = *start;
        const RunWith fast(true, workers, 0, lanes, graph);
        const std::uint64_t fastBefore = runtime_testing::fastFormLaunches();
        for (int step = 0; step < steps; ++step) gpuCalcFluid();
        EXPECT_EQ(runtime_testing::fastFormLaunches() - fastBefore, 15u * steps);
        for (const auto& named : kSteppedFields) {
          ASSERT_EQ(std::memcmp((fluid.*named.field).data(), ((*reference).*named.field).data(),
                                (fluid.*named.field).size() * sizeof(float)),
                    0)
              << named.name;
        }
      }
    }
  }
}

TEST(FastForms, EveryInstructionSetTheProcessorHasCanBeChosen) {
  const std::vector<std::string> sets = laneInstructionSets();
  ASSERT_FALSE(sets.empty());
  for (const std::string& name : sets) {
    ASSERT_TRUE(useLaneInstructionSet(name));
    EXPECT_EQ(laneInstructionSet(), name);
  }
  EXPECT_FALSE(useLaneInstructionSet("no such set"));
  ASSERT_TRUE(useLaneInstructionSet(""));
  EXPECT_EQ(laneInstructionSet(), sets.front());
}

}  // namespace
