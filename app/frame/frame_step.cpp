#include "frame_step.h"

#include <atomic>
#include <chrono>

#include "field_dump.h"
#include "field_guard.h"
#include "fluid_state.h"

float interior_density_sum() {
  // The order and the float accumulator are part of the reported value: another order or a
  // wider sum gives different bits.
  float total = 0.0f;
  for (int i = fluid.N; i >= 1; --i) {
    for (int j = 1; j <= fluid.N; ++j) total += fluid.dens[IX(i, j)];
  }
  return total;
}

namespace {
// Written by the step, which may run on its own thread (the window's --overlap), and read by
// the panel while it draws.
std::atomic<double> step_milliseconds = 0.0;
}  // namespace

double last_step_milliseconds() { return step_milliseconds.load(std::memory_order_relaxed); }

void frame_step(void (*advance_fluid)(), std::FILE* out) {
  if (fluid.run_simulation == 0 && fluid.step_once == 0) return;
  const auto start = std::chrono::steady_clock::now();
  advance_fluid();
  step_milliseconds.store(
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
      std::memory_order_relaxed);
  if (field_guard_on()) guard_fields();
  fluid.total_density = interior_density_sum();
  if (fluid.dump_fields != 0) print_dump(out);
  fluid.step_once = 0;
}
