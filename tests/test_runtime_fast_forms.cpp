// Fast forms as the runtime runs them: in place of the threads for the launches they accept and
// never when tests ask for threads; with neighbour lines, shared among workers in tiles that
// together run every block once, each after the blocks it reads, for the reference order's
// bits. Threads themselves run on the launching thread only.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "cuda_runtime.h"
#include "fast_forms.h"
#include "parallel_launch.h"
#include "runtime_testing.h"

namespace {

// 24 blocks of 8 x 2 threads; lines of 64 threads are 4 blocks, so there are 6 lines.
constexpr dim3 kGrid(4, 6, 1);
constexpr dim3 kBlock(8, 2, 1);
constexpr int kBlockThreads = 16;
constexpr int kBlocksPerLine = 4;
constexpr int kLine = kBlocksPerLine * kBlockThreads;
constexpr int kBlocks = 24;
constexpr int kThreads = kBlocks * kBlockThreads;
constexpr int kPasses = 3;
constexpr int kAccepted = 7;  // the record's first slot in launches the fast form takes

dim3 threadIndex(0, 0, 0);
dim3 blockIndex(0, 0, 0);
dim3 blockSize(0, 0, 0);
dim3 gridSize(0, 0, 0);
int warpSize = 0;

float cells[kThreads];
std::thread::id blockRanOn[kBlocks];
std::array<std::atomic<int>, kBlocks> timesRun{};
std::atomic<int> outOfOrder{0};
std::atomic<int> threadsRun{0};
bool acceptLaunches = true;

// One pass of thread g, in place: mixes its cell with its neighbours in the line and at its
// place in the lines before and after, so the result depends on who ran first.
void relaxCell(int g) {
  const int place = g % kLine;
  float sum = cells[g];
  if (place > 0) sum = sum * 0.7f + cells[g - 1];
  if (place < kLine - 1) sum = sum * 0.9f - cells[g + 1];
  if (g >= kLine) sum = sum * 0.3f + cells[g - kLine];
  if (g + kLine < kThreads) sum = sum * 1.1f - cells[g + kLine];
  cells[g] = sum / 3.0f;
}

// The thread form: a barrier between passes.
cudaDeviceThread relaxThread() {
  const int block = static_cast<int>(blockIndex.x + kGrid.x * blockIndex.y);
  const int g = block * kBlockThreads + static_cast<int>(threadIndex.x + kBlock.x * threadIndex.y);
  if (g % kBlockThreads == 0) blockRanOn[block] = std::this_thread::get_id();
  threadsRun.fetch_add(1);
  for (int pass = 0; pass < kPasses; ++pass) {
    relaxCell(g);
    co_await __cudaSynchronizeThreads(nullptr, nullptr);
  }
}
void relaxEntry(const void*) { relaxThread(); }
void relaxStub() {}
void relaxByDiagonalsStub() {}
const void* stubId(bool diagonals = false) {
  return diagonals ? reinterpret_cast<const void*>(&relaxByDiagonalsStub)
                   : reinterpret_cast<const void*>(&relaxStub);
}

// The fast form, whatever lines are declared: blocks as the reference order runs them, noting
// who ran each and whether the blocks it reads had run.
bool accepts(const void* record, dim3 grid, dim3 block, std::uint32_t) {
  int marker;
  std::memcpy(&marker, record, sizeof marker);
  return acceptLaunches && marker == kAccepted && grid.x == kGrid.x && grid.y == kGrid.y &&
         block.x == kBlock.x && block.y == kBlock.y;
}
void relaxBlock(int b) {
  const bool leftDone = b % kBlocksPerLine == 0 || timesRun[b - 1].load() == 1;
  const bool belowDone = b < kBlocksPerLine || timesRun[b - kBlocksPerLine].load() == 1;
  if (!leftDone || !belowDone) outOfOrder.fetch_add(1);
  blockRanOn[b] = std::this_thread::get_id();
  for (int pass = 0; pass < kPasses; ++pass) {
    for (int t = 0; t < kBlockThreads; ++t) relaxCell(b * kBlockThreads + t);
  }
  timesRun[b].fetch_add(1);
  // Gives the core away, so that with more workers than cores each gets to run tiles.
  std::this_thread::yield();
}
void relaxBlocks(const void*, const runtime_fast::BlockRect& rect) {
  for (std::uint64_t line = rect.firstLine; line < rect.endLine; ++line) {
    for (std::uint32_t column = rect.firstColumn; column < rect.endColumn; ++column) {
      relaxBlock(static_cast<int>(line * rect.blocksPerLine + column));
    }
  }
}
// The same for tiles that cut the block grid's diagonals: a block's cells read no block of its
// own diagonal, so the order of diagonals gives the same bits.
void relaxDiagonals(const void* record, const runtime_fast::BlockRect& rect) {
  if (rect.blocksPerLine != kBlocksPerLine) return relaxBlocks(record, rect);  // one line
  for (std::uint64_t d = rect.firstLine; d < rect.endLine; ++d) {
    for (std::uint32_t column = rect.firstColumn; column < rect.endColumn; ++column) {
      if (d >= column && d - column < kBlocks / kBlocksPerLine) {
        relaxBlock(static_cast<int>((d - column) * kBlocksPerLine + column));
      }
    }
  }
}

struct Launch {
  unsigned workers;
  std::uint32_t line;  // 0: nothing declared
  int marker = kAccepted;
  bool fastFormsOn = true;
  bool diagonals = false;  // the kernel whose tiles cut diagonals
};

struct Outcome {
  cudaError_t status;
  std::vector<float> cells;
  std::size_t hostThreads;
  int threadsRun;
  std::uint64_t fastFormLaunches;
  std::uint64_t sharedLaunches;
  bool everyBlockOnceInOrder;
};

class RuntimeFastForms : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module = __cudaRegisterFatBinary(nullptr);
    ASSERT_EQ(__cudaRegisterFunction(module, stubId(), &relaxEntry, "relax", -1, &threadIndex,
                                     &blockIndex, &blockSize, &gridSize, &warpSize),
              cudaSuccess);
    ASSERT_EQ(runtime_fast::registerFastForm(stubId(), {&accepts, &relaxBlocks}), cudaSuccess);
    ASSERT_EQ(__cudaRegisterFunction(module, stubId(true), &relaxEntry, "relaxByDiagonals", -1,
                                     &threadIndex, &blockIndex, &blockSize, &gridSize, &warpSize),
              cudaSuccess);
    ASSERT_EQ(runtime_fast::registerFastForm(stubId(true), {&accepts, &relaxDiagonals, 1, true}),
              cudaSuccess);
    // These launches hold microseconds of work: shared only if told to.
    runtime_testing::setTileLines(1);
  }
  static void TearDownTestSuite() {
    __cudaUnregisterFatBinary(module);
    runtime_testing::setTileLines(0);
    runtime_testing::useFastForms(true);
    runtime_parallel::setWorkers(runtime_parallel::defaultWorkers());
  }
  void SetUp() override { acceptLaunches = true; }

  static Outcome run(const Launch& launch) {
    for (int g = 0; g < kThreads; ++g) cells[g] = static_cast<float>((g * 37) % 101) - 50.0f;
    std::fill(std::begin(blockRanOn), std::end(blockRanOn), std::thread::id());
    for (auto& times : timesRun) times = 0;
    outOfOrder = 0;
    threadsRun = 0;
    runtime_testing::useFastForms(launch.fastFormsOn);
    runtime_parallel::setWorkers(launch.workers);
    const std::uint64_t fastBefore = runtime_testing::fastFormLaunches();
    const std::uint64_t sharedBefore = runtime_testing::sharedLaunches();
    EXPECT_EQ(cudaConfigureCall(kGrid, kBlock), cudaSuccess);
    if (launch.line != 0) {
      EXPECT_EQ(runtime_parallel::declareNeighbourLines(launch.line), cudaSuccess);
    }
    EXPECT_EQ(cudaSetupArgument(&launch.marker, 4, 0), cudaSuccess);
    const cudaError_t status = cudaLaunch(stubId(launch.diagonals));
    bool onceInOrder = outOfOrder.load() == 0;
    for (const auto& times : timesRun) onceInOrder = onceInOrder && times.load() == 1;
    return {status,
            {std::begin(cells), std::end(cells)},
            std::set<std::thread::id>(std::begin(blockRanOn), std::end(blockRanOn)).size(),
            threadsRun.load(),
            runtime_testing::fastFormLaunches() - fastBefore,
            runtime_testing::sharedLaunches() - sharedBefore,
            onceInOrder};
  }

  // A launch does not wait for workers: one that is still waking, or waiting for a core, joins
  // a later launch. Launches until one ran on `hostThreads` threads, or until a deadline far
  // beyond any wake-up. Each must give `reference`'s bits and use no more threads than wanted.
  static Outcome runUntilOn(const Launch& launch, std::size_t hostThreads,
                            const std::vector<float>& reference) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    Outcome outcome = run(launch);
    while (outcome.hostThreads != hostThreads && std::chrono::steady_clock::now() < deadline) {
      EXPECT_EQ(std::memcmp(outcome.cells.data(), reference.data(), sizeof cells), 0);
      EXPECT_LE(outcome.hostThreads, hostThreads);
      runtime_parallel::wakeWorkers();
      std::this_thread::yield();
      outcome = run(launch);
    }
    return outcome;
  }

  static inline void** module = nullptr;
};

TEST_F(RuntimeFastForms, RunInPlaceOfTheThreadsOnlyWhenTheyAcceptAndTestsAllow) {
  const Outcome reference = run({1, 0, kAccepted, false});
  ASSERT_EQ(reference.status, cudaSuccess);
  ASSERT_EQ(reference.threadsRun, kThreads);
  ASSERT_EQ(reference.fastFormLaunches, 0u);
  const struct {
    const char* what;
    int marker;
    bool accepting;
    bool fastFormsOn;
    bool fast;
  } cases[] = {
      {"accepted", kAccepted, true, true, true},
      {"another record", 8, true, true, false},
      {"refused", kAccepted, false, true, false},
      {"thread by thread asked for", kAccepted, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    acceptLaunches = c.accepting;
    const Outcome outcome = run({1, 0, c.marker, c.fastFormsOn});
    EXPECT_EQ(outcome.status, cudaSuccess);
    EXPECT_EQ(outcome.fastFormLaunches, c.fast ? 1u : 0u);
    EXPECT_EQ(outcome.threadsRun, c.fast ? 0 : kThreads);
    if (c.fast) {
      EXPECT_TRUE(outcome.everyBlockOnceInOrder);
    }
    EXPECT_EQ(std::memcmp(outcome.cells.data(), reference.cells.data(), sizeof cells), 0);
  }
}

TEST_F(RuntimeFastForms, NeighbourLinesShareThemOnAsManyWorkersAsTheLinesAllow) {
  const Outcome reference = run({1, 0, kAccepted, false});
  const struct {
    Launch launch;
    std::size_t hostThreads;
  } cases[] = {
      {{2, kLine}, 2},
      {{3, kLine}, 3},  // runs of 1, 1 and 2 blocks
      {{4, kLine}, 4},
      {{9, kLine}, 4},  // never more workers than blocks in a line
      {{2, 0}, 1},      // nothing declared
      {{2, 40}, 1},     // lines that cut blocks
      {{2, 16}, 1},     // a line of one block leaves nothing to share
      {{2, kLine, kAccepted, false}, 1},  // threads run on the launching thread only
      {{2, kLine, kAccepted, true, true}, 2},  // tiles of diagonals
      {{4, kLine, kAccepted, true, true}, 4},
      {{2, 0, kAccepted, true, true}, 1},
  };
  for (const auto& [launch, hostThreads] : cases) {
    SCOPED_TRACE(testing::Message() << launch.workers << " workers, lines of " << launch.line
                                    << (launch.fastFormsOn ? "" : ", thread by thread")
                                    << (launch.diagonals ? ", by diagonals" : ""));
    const Outcome outcome = runUntilOn(launch, hostThreads, reference.cells);
    EXPECT_EQ(outcome.status, cudaSuccess);
    EXPECT_EQ(outcome.hostThreads, hostThreads);
    EXPECT_EQ(outcome.fastFormLaunches, launch.fastFormsOn ? 1u : 0u);
    if (launch.fastFormsOn) {
      EXPECT_TRUE(outcome.everyBlockOnceInOrder);
    }
    EXPECT_EQ(outcome.sharedLaunches, hostThreads > 1 ? 1u : 0u);
    EXPECT_EQ(std::memcmp(outcome.cells.data(), reference.cells.data(), sizeof cells), 0);
  }
}

// Any host thread may launch, one at a time, and the workers serve whichever does.
TEST_F(RuntimeFastForms, LaunchesFromAnotherHostThreadShareTheSameWorkers) {
  const Outcome reference = run({1, kLine});
  ASSERT_EQ(runUntilOn({2, kLine}, 2, reference.cells).hostThreads, 2u);
  Outcome fromOtherThread{};
  std::thread([&] { fromOtherThread = runUntilOn({2, kLine}, 2, reference.cells); }).join();
  EXPECT_EQ(fromOtherThread.status, cudaSuccess);
  EXPECT_EQ(fromOtherThread.hostThreads, 2u);
  EXPECT_EQ(fromOtherThread.cells, reference.cells);
  EXPECT_EQ(runUntilOn({2, kLine}, 2, reference.cells).cells, reference.cells);
}

// A child process has none of its parent's worker threads: it must start its own rather than
// wait for threads that are gone.
TEST_F(RuntimeFastForms, AForkedChildSharesThemOnWorkersOfItsOwn) {
  const Outcome reference = run({1, kLine});
  ASSERT_EQ(runUntilOn({2, kLine}, 2, reference.cells).hostThreads, 2u);
  EXPECT_EXIT(
      {
        const Outcome child = runUntilOn({2, kLine}, 2, reference.cells);
        std::exit(child.hostThreads == 2 && child.cells == reference.cells ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(RuntimeFastForms, DeclarationNeedsAConfiguredLaunchAndALine) {
  EXPECT_EQ(runtime_parallel::declareNeighbourLines(kLine), cudaErrorMissingConfiguration);
  ASSERT_EQ(cudaConfigureCall(kGrid, kBlock), cudaSuccess);
  EXPECT_EQ(runtime_parallel::declareNeighbourLines(0), cudaErrorInvalidValue);
  EXPECT_FALSE(runtime_parallel::setWorkers(0));
  EXPECT_FALSE(runtime_parallel::setWorkers(runtime_parallel::kMaxWorkers + 1));
  EXPECT_GE(runtime_parallel::defaultWorkers(), 1u);
  EXPECT_LE(runtime_parallel::defaultWorkers(), runtime_parallel::kMaxWorkers);
}

TEST(FastFormRegistration, NeedsARegisteredKernelAndBothFunctions) {
  EXPECT_EQ(runtime_fast::registerFastForm(stubId(), {&accepts, &relaxBlocks}),
            cudaErrorInvalidDeviceFunction);
  void** module = __cudaRegisterFatBinary(nullptr);
  ASSERT_EQ(__cudaRegisterFunction(module, stubId(), &relaxEntry, "relax", -1, nullptr, nullptr,
                                   nullptr, nullptr, nullptr),
            cudaSuccess);
  EXPECT_EQ(runtime_fast::registerFastForm(stubId(), {&accepts, nullptr}), cudaErrorInvalidValue);
  EXPECT_EQ(runtime_fast::registerFastForm(stubId(), {nullptr, &relaxBlocks}),
            cudaErrorInvalidValue);
  __cudaUnregisterFatBinary(module);
}

}  // namespace
