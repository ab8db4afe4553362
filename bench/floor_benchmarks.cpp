// The limits the kernels are measured against: their arithmetic on independent cells in the
// first-level cache (a cell update's nanoseconds), and the memory's streaming rate for fields
// of a grid's size (a cell's nanoseconds to read some fields and write one).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

#include "arithmetic_floor.h"
#include "instruction_sets.h"

namespace {

template <double (*floorNs)(int)>
void BM_ArithmeticFloor(benchmark::State& state) {
  double ns = 0;
  for (auto _ : state) ns = floorNs(2000);
  state.counters["ns_per_cell_update"] = ns;
  state.SetLabel(laneInstructionSet());
}
BENCHMARK(BM_ArithmeticFloor<&pressureArithmeticFloorNs>)->Name("BM_PressureArithmeticFloor");
BENCHMARK(BM_ArithmeticFloor<&diffusionArithmeticFloorNs>)->Name("BM_DiffusionArithmeticFloor");

// Reads `kRead` fields and writes one, all of an n-grid (the argument), in whole vectors.
template <int kRead>
void BM_StreamingFloor(benchmark::State& state) {
  const auto side = static_cast<std::size_t>(state.range(0) + 2);
  const std::size_t cells = side * side;
  std::vector<std::vector<float>> inputs(kRead, std::vector<float>(cells, 1.0f));
  std::vector<float> output(cells, 0.0f);
  const float* in[kRead];
  for (int f = 0; f < kRead; ++f) in[f] = inputs[static_cast<std::size_t>(f)].data();
  float* __restrict out = output.data();
  for (auto _ : state) {
#pragma GCC ivdep
    for (std::size_t t = 0; t < cells; ++t) {
      float sum = in[0][t];
      for (int f = 1; f < kRead; ++f) sum += in[f][t];
      out[t] = sum;
    }
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_cell"] = benchmark::Counter(
      static_cast<double>(cells), benchmark::Counter::kIsIterationInvariantRate |
                                      benchmark::Counter::kInvert);
}
BENCHMARK(BM_StreamingFloor<2>)->Name("BM_StreamingFloor/fields_read:2")->ArgName("n")->Arg(510)->Arg(1022);
BENCHMARK(BM_StreamingFloor<4>)->Name("BM_StreamingFloor/fields_read:4")->ArgName("n")->Arg(510)->Arg(1022);
BENCHMARK(BM_StreamingFloor<6>)->Name("BM_StreamingFloor/fields_read:6")->ArgName("n")->Arg(510)->Arg(1022);

}  // namespace
