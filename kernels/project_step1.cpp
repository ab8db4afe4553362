// The first projection step, the divergence and a cleared pressure: its per-cell program, its
// thread form and its fast form.
#include "cell_formulas.h"
#include "fast_form_support.h"
#include "kernel_lanes.h"
#include "kernels.h"
#include "obstacle_reflection.h"

namespace {

// A thread's update before its barrier: the divergence, reflected along i, and a cleared
// pressure.
inline void divergenceUpdate(int n, float h, const float* u, const float* v, float* p,
                             float* div, const int* boundary, const ThreadCell& c, bool onEdge) {
  if (isEdgeOrObstacleCell(onEdge, c, boundary)) {
    div[c.t] = 0.0f;
  } else {
    const float dval =
        divergence(h, u[cellIndex(n, c.i + 1, c.j)], u[cellIndex(n, c.i - 1, c.j)],
                   v[cellIndex(n, c.i, c.j + 1)], v[cellIndex(n, c.i, c.j - 1)]);
    div[c.t] = pointsAtObstacle(dval, n, c, Axis::I, boundary) ? -dval : dval;
  }
  p[c.t] = 0.0f;
}

}  // namespace

cudaDeviceThread gpuKernelProjectStep1(int N, float* u, float* v, float* p, float* div,
                                       int* boundary) {
  const ThreadCell c = threadCell(N);
  const bool onEdge = isEdgeCell(N, c);
  divergenceUpdate(N, gridSpacing(N), u, v, p, div, boundary, c, onEdge);
  co_await blockBarrier();
  if (onEdge) {
    fillEdgeCopy(N, div, c);
    fillEdgeCopy(N, p, c);
  }
}

// Blocks in turn, each its updates and then, after the barrier, its edge fill. The updates of
// an interior line's block run in vector lanes; an edge line's cells are all cleared.
void projectStep1Fast(const BlockRect& blocks, int N, const float* u, const float* v, float* p,
                      float* div, const int* boundary) {
  const float h = gridSpacing(N);
  forEachBlockIn(gridSpanOf(N, blocks), [&](int i0, int j) {
    const int end = i0 + threads_per_block;
    const bool edgeLine = j == 0 || j == N + 1;
    int i = edgeLine ? i0 : divergenceInLanes(N, h, u, v, p, div, boundary, j, i0, end);
    for (; i < end; ++i) {
      const ThreadCell c = cellAt(N, i, j);
      divergenceUpdate(N, h, u, v, p, div, boundary, c, isEdgeCell(N, c));
    }
    fillBlockEdges(N, div, p, i0, j);
  });
}
