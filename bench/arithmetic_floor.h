// The kernels' arithmetic at the processor's best (arithmetic_floor.cpp): nanoseconds a cell
// update, over `repeats` passes of independent vectors in the first-level cache.
#pragma once

#include <cstddef>

double pressureArithmeticFloorNs(int repeats);
double diffusionArithmeticFloorNs(int repeats);

// out = the sum of `count` fields of `cells` floats, in whole vectors, as fast as memory goes;
// out may be the first field.
void streamFields(const float* const* in, int count, float* out, std::size_t cells);
