// The limits the kernels are measured against: their arithmetic on independent cells in the
// first-level cache (a cell update's nanoseconds), and the memory's streaming rate for fields
// of a grid's size (a cell's nanoseconds to read some fields and write one).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <vector>

#include "arithmetic_floor.h"
#include "instruction_sets.h"

namespace {

// The arithmetic on one thread and on two at once (the second core's share): each thread's
// nanoseconds a cell update, by the best instruction set (0) or the next below it (1).
template <double (*floorNs)(int)>
void BM_ArithmeticFloor(benchmark::State& state) {
  const std::vector<std::string> sets = laneInstructionSets();
  const auto set = static_cast<std::size_t>(state.range(0));
  if (state.thread_index() == 0 && set < sets.size()) useLaneInstructionSet(sets[set]);
  double ns = 0;
  for (auto _ : state) ns = floorNs(2000);
  state.counters["ns_per_cell_update"] = benchmark::Counter(ns, benchmark::Counter::kAvgThreads);
  if (state.thread_index() == 0) {
    state.SetLabel(laneInstructionSet());
    useLaneInstructionSet("");
  }
}
BENCHMARK(BM_ArithmeticFloor<&pressureArithmeticFloorNs>)
    ->Name("BM_PressureArithmeticFloor")->ArgName("set")->Arg(0)->Arg(1)->Threads(1)->Threads(2);
BENCHMARK(BM_ArithmeticFloor<&diffusionArithmeticFloorNs>)
    ->Name("BM_DiffusionArithmeticFloor")->ArgName("set")->Arg(0)->Arg(1)->Threads(1)->Threads(2);

// Reads `kTouched` fields of an n-grid (the argument) and writes their sum over the first, in
// whole vectors: the streaming kernels' traffic (add source touches 2 fields, the gradient 4,
// the divergence and advection 5) at the rate the caches and memory give.
template <int kTouched>
void BM_StreamingFloor(benchmark::State& state) {
  const auto side = static_cast<std::size_t>(state.range(0) + 2);
  const std::size_t cells = side * side;
  std::vector<std::vector<float>> fields(kTouched, std::vector<float>(cells, 1.0f));
  const float* in[kTouched];
  for (int f = 0; f < kTouched; ++f) in[f] = fields[static_cast<std::size_t>(f)].data();
  for (auto _ : state) {
    streamFields(in, kTouched, fields[0].data(), cells);
    benchmark::DoNotOptimize(fields[0].data());
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_cell"] = benchmark::Counter(
      static_cast<double>(cells), benchmark::Counter::kIsIterationInvariantRate |
                                      benchmark::Counter::kInvert);
}
BENCHMARK(BM_StreamingFloor<2>)->Name("BM_StreamingFloor/fields:2")->ArgName("n")->Arg(510)->Arg(1022);
BENCHMARK(BM_StreamingFloor<4>)->Name("BM_StreamingFloor/fields:4")->ArgName("n")->Arg(510)->Arg(1022);
BENCHMARK(BM_StreamingFloor<5>)->Name("BM_StreamingFloor/fields:5")->ArgName("n")->Arg(510)->Arg(1022);

}  // namespace
