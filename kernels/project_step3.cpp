// The third projection step, the velocity less the pressure gradient: its per-cell program,
// its thread form and its fast form.
#include "cell_formulas.h"
#include "fast_form_support.h"
#include "kernel_lanes.h"
#include "kernels.h"
#include "obstacle_reflection.h"

namespace {

// A thread's update before its barrier: the velocity less the pressure gradient, each gradient
// reflected by the obstacles across its axis.
inline void gradientUpdate(int n, float h, float* u, float* v, const float* p,
                           const int* boundary, const ThreadCell& c, bool onEdge) {
  if (isEdgeOrObstacleCell(onEdge, c, boundary)) {
    u[c.t] = 0.0f;
    v[c.t] = 0.0f;
    return;
  }
  const float gi =
      halfDifferenceOver(p[cellIndex(n, c.i + 1, c.j)], p[cellIndex(n, c.i - 1, c.j)], h);
  u[c.t] = correctedVelocity(u[c.t], gi, pointsAtObstacle(gi, n, c, Axis::J, boundary));
  const float gj =
      halfDifferenceOver(p[cellIndex(n, c.i, c.j + 1)], p[cellIndex(n, c.i, c.j - 1)], h);
  v[c.t] = correctedVelocity(v[c.t], gj, pointsAtObstacle(gj, n, c, Axis::I, boundary));
}

}  // namespace

cudaDeviceThread gpuKernelProjectStep3(int N, float* u, float* v, float* p, int* boundary) {
  const ThreadCell c = threadCell(N);
  const bool onEdge = isEdgeCell(N, c);
  gradientUpdate(N, gridSpacing(N), u, v, p, boundary, c, onEdge);
  co_await blockBarrier();
  if (onEdge) {
    fillEdgeCopy(N, u, c);
    fillEdgeCopy(N, v, c);
  }
}

// Blocks in turn, as for the first step: updates, in vector lanes on interior lines, then the
// edge fill after the barrier. On an interior line the fill copies cells of the line's own
// first and last blocks, so the line's blocks update all at once, in one run of lanes.
void projectStep3Fast(const BlockRect& blocks, int N, float* u, float* v, const float* p,
                      const int* boundary) {
  const float h = gridSpacing(N);
  const auto update = [&](int first, int end, int j) {
    for (int i = first; i < end; ++i) {
      const ThreadCell c = cellAt(N, i, j);
      gradientUpdate(N, h, u, v, p, boundary, c, isEdgeCell(N, c));
    }
  };
  const GridSpan span = gridSpanOf(N, blocks);
  for (int j = span.firstLine; j < span.endLine; ++j) {
    if (j == 0 || j == N + 1) {
      for (int i0 = span.firstI; i0 < span.endI; i0 += threads_per_block) {
        update(i0, i0 + threads_per_block, j);
        fillBlockEdges(N, u, v, i0, j);
      }
      continue;
    }
    update(gradientInLanes(N, h, u, v, p, boundary, j, span.firstI, span.endI), span.endI, j);
    fillBlockEdges(N, u, v, span.firstI, j);
    if (span.endI - threads_per_block != span.firstI) {
      fillBlockEdges(N, u, v, span.endI - threads_per_block, j);
    }
  }
}
