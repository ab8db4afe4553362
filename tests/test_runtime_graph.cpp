// The launch graph with kernels of its own: launches whose buffers conflict never overlap and
// give the results of the plain order; independent ones run side by side, each with its own
// record; copies, frees, refused launches and launches the graph cannot place wait for all
// before them. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "cuda_runtime.h"
#include "fast_forms.h"
#include "launch_graph.h"
#include "parallel_launch.h"
#include "runtime_testing.h"

namespace {

using namespace std::chrono_literals;

constexpr int kCells = 64;

dim3 threadIndex(0, 0, 0);
dim3 blockIndex(0, 0, 0);
dim3 blockSize(0, 0, 0);
dim3 gridSize(0, 0, 0);
int warpSize = 0;

// Arguments: slot 0 the launch's tag, 1 the buffer it writes, 2 the one it reads (null reads
// zeros), 3 how long it holds, in ms, for another launch to start beside it.
struct MixArguments {
  int tag;
  float* out;
  const float* in;
  int holdMs;
};

MixArguments argumentsOf(const void* record) {
  MixArguments a;
  std::uint32_t out, in;
  std::memcpy(&a.tag, record, 4);
  std::memcpy(&out, static_cast<const char*>(record) + 4, 4);
  std::memcpy(&in, static_cast<const char*>(record) + 8, 4);
  std::memcpy(&a.holdMs, static_cast<const char*>(record) + 12, 4);
  a.out = reinterpret_cast<float*>(std::uintptr_t{out});
  a.in = reinterpret_cast<const float*>(std::uintptr_t{in});
  return a;
}

float mixed(float out, const float* in, int cell, int tag) {
  return out * 2.0f + (in != nullptr ? in[cell] : 0.0f) + static_cast<float>(tag);
}

// What ran when: "+tag" as a launch starts, "-tag" as it ends.
std::mutex logMutex;
std::vector<std::string> eventLog;
std::atomic<int> launchesStarted{0};

void note(char what, int tag) {
  const std::lock_guard lock(logMutex);
  eventLog.push_back(what + std::to_string(tag));
}

std::vector<std::string> events() {
  const std::lock_guard lock(logMutex);
  return eventLog;
}

// Whether `first` is in the log before `second` (both present).
bool before(const std::string& first, const std::string& second) {
  const std::vector<std::string> log = events();
  const auto a = std::find(log.begin(), log.end(), first);
  const auto b = std::find(log.begin(), log.end(), second);
  return a != log.end() && b != log.end() && a < b;
}

bool logged(const std::string& event) {
  const std::vector<std::string> log = events();
  return std::find(log.begin(), log.end(), event) != log.end();
}

void mixBlocks(const void* record, const runtime_fast::BlockRect&) {
  // Logged before it counts: a launch holding for this one sees it started only once its start
  // is in the log, ahead of the holder's end.
  note('+', argumentsOf(record).tag);
  const int startedBefore = launchesStarted.fetch_add(1);
  const auto deadline = std::chrono::steady_clock::now() + argumentsOf(record).holdMs * 1ms;
  const auto alone = [&] { return launchesStarted.load() == startedBefore + 1; };
  while (alone() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  // Read after the hold: a launch set up meanwhile must not have changed this one's record.
  const MixArguments a = argumentsOf(record);
  for (int cell = 0; cell < kCells; ++cell) a.out[cell] = mixed(a.out[cell], a.in, cell, a.tag);
  note('-', a.tag);
}

// The thread form: one thread per cell.
void mixEntry(const void* record) {
  const MixArguments a = argumentsOf(record);
  const int cell = static_cast<int>(threadIndex.x);
  if (cell == 0) {
    note('+', a.tag);
    launchesStarted.fetch_add(1);
  }
  a.out[cell] = mixed(a.out[cell], a.in, cell, a.tag);
  if (cell == kCells - 1) note('-', a.tag);
}

bool acceptsAll(const void*, dim3, dim3, std::uint32_t) { return true; }

void mixStub() {}
void unmappedStub() {}  // the same kernel, its memory never registered
void neverRegisteredStub() {}

const void* id(void (*stub)()) { return reinterpret_cast<const void*>(stub); }

class RuntimeGraph : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module = __cudaRegisterFatBinary(nullptr);
    for (auto stub : {&mixStub, &unmappedStub}) {
      ASSERT_EQ(__cudaRegisterFunction(module, id(stub), &mixEntry, "mix", -1, &threadIndex,
                                       &blockIndex, &blockSize, &gridSize, &warpSize),
                cudaSuccess);
      ASSERT_EQ(runtime_fast::registerFastForm(id(stub), {&acceptsAll, &mixBlocks}), cudaSuccess);
    }
    ASSERT_EQ(runtime_graph::registerMemoryAccess(id(&mixStub), {0b110, 0b010}), cudaSuccess);
  }
  static void TearDownTestSuite() { __cudaUnregisterFatBinary(module); }

  void SetUp() override {
    runtime_graph::useLaunchGraph(true);
    runtime_parallel::setWorkers(2);
    allocate();
  }
  void TearDown() override {
    release();
    runtime_graph::useLaunchGraph(false);
    runtime_parallel::setWorkers(runtime_parallel::defaultWorkers());
  }

  // Three buffers of the same cells, and a fresh log.
  void allocate() {
    eventLog.clear();
    for (float*& buffer : buffers) {
      ASSERT_EQ(cudaMalloc(reinterpret_cast<void**>(&buffer), kCells * sizeof(float)),
                cudaSuccess);
      for (int cell = 0; cell < kCells; ++cell) host[cell] = static_cast<float>(cell % 7);
      ASSERT_EQ(cudaMemcpy(buffer, host, sizeof host, cudaMemcpyHostToDevice), cudaSuccess);
    }
  }
  void release() {
    for (float*& buffer : buffers) cudaFree(std::exchange(buffer, nullptr));
    runtime_testing::useFastForms(true);
  }

  static cudaError_t launch(MixArguments a, const void* stub = id(&mixStub)) {
    EXPECT_EQ(cudaConfigureCall(dim3(1), dim3(kCells)), cudaSuccess);
    const auto address = [](const void* p) {
      return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
    };
    const std::uint32_t slots[] = {static_cast<std::uint32_t>(a.tag), address(a.out),
                                   address(a.in), static_cast<std::uint32_t>(a.holdMs)};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(cudaSetupArgument(&slots[k], 4, 4 * k), cudaSuccess);
    return cudaLaunch(stub);
  }

  std::vector<float> download(const float* buffer) {
    std::vector<float> cells(kCells);
    EXPECT_EQ(cudaMemcpy(cells.data(), buffer, kCells * sizeof(float), cudaMemcpyDeviceToHost),
              cudaSuccess);
    return cells;
  }

  static inline void** module = nullptr;
  float* buffers[3] = {};
  float host[kCells] = {};
};

// Both read the third buffer and write their own: the first holds until the second has
// started beside it, and computes with its own tag though the second's record was set up since.
TEST_F(RuntimeGraph, IndependentLaunchesRunSideBySideEachWithItsOwnRecord) {
  float* const x = buffers[0];
  float* const y = buffers[1];
  const float* const z = buffers[2];
  ASSERT_EQ(launch({1, x, z, 60'000}), cudaSuccess);
  ASSERT_EQ(launch({2, y, z, 0}), cudaSuccess);
  const std::vector<float> xs = download(x);
  const std::vector<float> ys = download(y);
  EXPECT_TRUE(before("+2", "-1"));
  for (int cell = 0; cell < kCells; ++cell) {
    ASSERT_EQ(xs[cell], mixed(host[cell], host, cell, 1)) << cell;
    ASSERT_EQ(ys[cell], mixed(host[cell], host, cell, 2)) << cell;
  }
}

// The first launch holds a while for a second beside it, which must wait all the same; the
// results are those of the plain order.
TEST_F(RuntimeGraph, LaunchesThatShareABufferWrittenByEitherNeverOverlap) {
  const struct {
    const char* name;
    int first[2];   // buffers written and read
    int second[2];
  } cases[] = {
      {"both write one", {0, 2}, {0, 1}},
      {"the second reads what the first writes", {0, 2}, {1, 0}},
      {"the second writes what the first reads", {0, 2}, {2, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    release();
    allocate();
    std::vector<float> expected[3];
    for (auto& cells : expected) cells.assign(host, host + kCells);
    for (const auto& [tag, written, read] :
         {std::tuple{1, c.first[0], c.first[1]}, std::tuple{2, c.second[0], c.second[1]}}) {
      const std::vector<float> in = expected[read];
      for (int cell = 0; cell < kCells; ++cell) {
        expected[written][cell] = mixed(expected[written][cell], in.data(), cell, tag);
      }
      ASSERT_EQ(launch({tag, buffers[written], buffers[read], tag == 1 ? 50 : 0}), cudaSuccess);
    }
    for (int k = 0; k < 3; ++k) EXPECT_EQ(download(buffers[k]), expected[k]) << "buffer " << k;
    EXPECT_TRUE(before("-1", "+2"));
  }
}

// Each call comes while a launch holds (at most 50 ms, for another to start beside it); by the
// time the call returns, that launch has ended, and a launch the call makes started after it.
TEST_F(RuntimeGraph, CallsTheGraphCannotPlaceWaitForEveryLaunchBeforeThem) {
  const struct {
    const char* name;
    void (*call)(float* const (&buffers)[3]);
  } cases[] = {
      {"copy to the host",
       [](float* const (&b)[3]) {
         float cells[kCells];
         EXPECT_EQ(cudaMemcpy(cells, b[1], sizeof cells, cudaMemcpyDeviceToHost), cudaSuccess);
       }},
      {"copy to the device",
       [](float* const (&b)[3]) {
         const float cells[kCells] = {};
         EXPECT_EQ(cudaMemcpy(b[1], cells, sizeof cells, cudaMemcpyHostToDevice), cudaSuccess);
       }},
      {"free", [](float* const (&b)[3]) { EXPECT_EQ(cudaFree(b[1]), cudaSuccess); }},
      {"a refused launch",
       [](float* const (&b)[3]) {
         EXPECT_EQ(launch({2, b[1], b[2], 0}, id(&neverRegisteredStub)),
                   cudaErrorInvalidDeviceFunction);
       }},
      {"a launch run thread by thread",
       [](float* const (&b)[3]) {
         runtime_testing::useFastForms(false);
         EXPECT_EQ(launch({2, b[1], b[2], 0}), cudaSuccess);
       }},
      {"a launch whose kernel's memory is not registered",
       [](float* const (&b)[3]) {
         EXPECT_EQ(launch({2, b[1], b[2], 0}, id(&unmappedStub)), cudaSuccess);
       }},
      {"a launch reading memory the runtime did not allocate",
       [](float* const (&b)[3]) { EXPECT_EQ(launch({2, b[1], nullptr, 0}), cudaSuccess); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    release();
    allocate();
    ASSERT_EQ(launch({1, buffers[0], buffers[2], 50}), cudaSuccess);
    c.call(buffers);
    EXPECT_TRUE(logged("-1"));
    if (logged("+2")) {
      EXPECT_TRUE(before("-1", "+2"));
    }
    if (std::string(c.name) == "free") buffers[1] = nullptr;
  }
}

// The plain order, where there is no second worker (the browser's build): a launch has ended
// when cudaLaunch returns.
TEST_F(RuntimeGraph, WithOneWorkerEveryLaunchEndsBeforeItsCallReturns) {
  runtime_parallel::setWorkers(1);
  ASSERT_EQ(launch({1, buffers[0], buffers[2], 50}), cudaSuccess);
  EXPECT_TRUE(logged("-1"));
}

TEST_F(RuntimeGraph, MemoryRegistrationsRefuseUnknownKernelsAndWritesThroughNonPointers) {
  EXPECT_EQ(runtime_graph::registerMemoryAccess(id(&neverRegisteredStub), {0b10, 0b10}),
            cudaErrorInvalidDeviceFunction);
  EXPECT_EQ(runtime_graph::registerMemoryAccess(id(&unmappedStub), {0b10, 0b100}),
            cudaErrorInvalidValue);
}

}  // namespace
