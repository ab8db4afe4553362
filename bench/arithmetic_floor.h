// The kernels' arithmetic at the processor's best (arithmetic_floor.cpp): nanoseconds a cell
// update, over `repeats` passes of independent vectors in the first-level cache.
#pragma once

double pressureArithmeticFloorNs(int repeats);
double diffusionArithmeticFloorNs(int repeats);
