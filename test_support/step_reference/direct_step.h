// The arithmetic of one simulation step written as plain loops in the launches' reference
// order, apart from the kernels and with no runtime underneath: an independent check of the
// launched step's bits (a test holds it to them) and a yardstick for the benchmarks.
#pragma once

struct FluidState;

void directCalcFluid(FluidState& state);
