/*
 * Scales a cell's shown velocity by ten cell sizes, in double, into a float drawing offset.
 */
#include "velocity_tip.h"

#include "fluid_state.h"
#include "shown_fluid.h"

VelocityTip velocity_tip(int c) {
  return {static_cast<float>(static_cast<double>(shown_fluid().u[c]) * fluid.cell_size * 10.0),
          static_cast<float>(static_cast<double>(shown_fluid().v[c]) * fluid.cell_size * 10.0)};
}
