// Semi-Lagrangian advection: its per-cell program, its thread form and its fast form.
#include <algorithm>

#include "cell_formulas.h"
#include "fast_form_support.h"
#include "kernel_lanes.h"
#include "kernels.h"
#include "obstacle_reflection.h"

namespace {

// The departure coordinate along one axis, clamped into [0.5, n + 0.5]; the strict tests let
// a NaN through unchanged.
inline float departure(int cell, float velocity, float dt0, int n) {
  float position = unclampedDeparture(ScalarLanes{}, cell, velocity, dt0);
  if (position < 0.5) position = 0.5f;
  if (position > n + 0.5) position = static_cast<float>(n + 0.5);
  return position;
}

inline float advectionStep(int n, float dt) {
  return static_cast<float>(static_cast<double>(n) * dt);
}

// An advection thread's whole program.
inline void advectCell(int n, int b, float* d, const float* d0, const float* u, const float* v,
                       float dt0, const int* boundary, const ThreadCell& c) {
  const float pos_i = departure(c.i, u[c.t], dt0, n);
  const float pos_j = departure(c.j, v[c.t], dt0, n);
  const int i0 = deviceFloatToInt(pos_i);
  const int i1 = i0 + 1;
  const int j0 = deviceFloatToInt(pos_j);
  const int j1 = j0 + 1;
  const float wi1 = upperWeight(ScalarLanes{}, pos_i, i0);
  const float wi0 = lowerWeight(ScalarLanes{}, wi1);
  const float wj1 = upperWeight(ScalarLanes{}, pos_j, j0);
  const float wj0 = lowerWeight(ScalarLanes{}, wj1);

  const bool onEdge = isEdgeCell(n, c);
  if (isEdgeOrObstacleCell(onEdge, c, boundary)) {
    d[c.t] = 0.0f;
  } else {
    const float val = interpolated(d0[cellIndex(n, i0, j0)], d0[cellIndex(n, i0, j1)],
                                   d0[cellIndex(n, i1, j0)], d0[cellIndex(n, i1, j1)], wi0, wi1,
                                   wj0, wj1);
    // Variant 1 reflects off obstacles along j, variant 2 along i; others never reflect.
    const bool reflected = (b == 1 && pointsAtObstacle(val, n, c, Axis::J, boundary)) ||
                           (b == 2 && pointsAtObstacle(val, n, c, Axis::I, boundary));
    d[c.t] = reflected ? -val : val;
  }
  if (onEdge) fillEdge(n, b, d, c);
}

}  // namespace

void gpuKernelAdvect(int N, int b, float* d, float* d0, float* u, float* v, float dt,
                     int* boundary) {
  advectCell(N, b, d, d0, u, v, advectionStep(N, dt), boundary, threadCell(N));
}

// A cell's update reads only buffers nobody writes in the launch; its edge fill reads what
// the threads before it wrote. So each line runs in thread order, its cells off the edge all
// at once in vector lanes between its two edge cells.
void advectFast(const BlockRect& blocks, int N, int b, float* d, const float* d0,
                const float* u, const float* v, float dt, const int* boundary) {
  const GridSpan span = gridSpanOf(N, blocks);
  const float dt0 = advectionStep(N, dt);
  const auto inThreadOrder = [&](int i, int j) {
    advectCell(N, b, d, d0, u, v, dt0, boundary, cellAt(N, i, j));
  };
  for (int j = span.firstLine; j < span.endLine; ++j) {
    if (j == 0 || j == N + 1) {
      for (int i = span.firstI; i < span.endI; ++i) inThreadOrder(i, j);
      continue;
    }
    if (span.firstI == 0) inThreadOrder(0, j);
    const int end = std::min(span.endI, N + 1);
    int i = advectInLanes(N, b, d, d0, u, v, dt0, boundary, j, std::max(span.firstI, 1), end);
    for (; i < end; ++i) inThreadOrder(i, j);
    if (span.endI == N + 2) inThreadOrder(N + 1, j);
  }
}
