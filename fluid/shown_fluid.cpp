#include "shown_fluid.h"

namespace {
// Never destroyed: a step's failure may end the program on the step's thread while the
// window still draws from the copy.
FluidState& fluid_copy = *new FluidState;
const FluidState* shown = &fluid;
}  // namespace

const FluidState& shown_fluid() { return *shown; }

void show_copy_of_fluid() {
  // Assignment keeps the copy's buffers, so only a grid change allocates.
  fluid_copy = fluid;
  shown = &fluid_copy;
}

void show_live_fluid() { shown = &fluid; }
