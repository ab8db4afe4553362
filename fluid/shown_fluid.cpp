#include "shown_fluid.h"

namespace {
// Never destroyed: a step's failure may end the program on the step's thread while the
// window still draws from the copy.
FluidState& fluid_copy = *new FluidState;
const FluidState* shown = &fluid;
}  // namespace

const FluidState& shown_fluid() { return *shown; }

void show_copy_of_fluid() {
  // Nothing shown reads the three previous fields, so the copy leaves them out: four fields a
  // frame instead of seven. They step aside (moves, no copy) while everything else is assigned,
  // which keeps the copy's buffers, so only a grid change allocates.
  std::vector<float> u_prev, v_prev, dens_prev;
  u_prev.swap(fluid.u_prev);
  v_prev.swap(fluid.v_prev);
  dens_prev.swap(fluid.dens_prev);
  fluid_copy = fluid;
  fluid.u_prev.swap(u_prev);
  fluid.v_prev.swap(v_prev);
  fluid.dens_prev.swap(dens_prev);
  shown = &fluid_copy;
}

void show_live_fluid() { shown = &fluid; }
