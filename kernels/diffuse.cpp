// Diffusion by 20 in-place relaxation passes of the implicit equation: its per-cell program,
// its thread form and its fast form.
#include <algorithm>

#include "cell_formulas.h"
#include "fast_form_support.h"
#include "kernel_lanes.h"
#include "kernels.h"

namespace {

struct DiffusionConstants {
  float a;
  float divisor;
};

inline DiffusionConstants diffusionConstants(int n, float rate, float dt) {
  const float a = diffusionRate(dt, rate, n);
  return {a, diffusionDivisor(a)};
}

// One of a diffusion thread's passes: cleared (edge or obstacle) cells become 0, others the
// relaxed value; then the edge fill.
inline void diffusePass(int n, int b, float* x, const float* x0, DiffusionConstants k,
                        const int* boundary, const ThreadCell& c, bool onEdge) {
  if (isEdgeOrObstacleCell(onEdge, c, boundary)) {
    x[c.t] = 0.0f;
  } else {
    x[c.t] = diffused(x0[c.t], k.a, k.divisor, x[cellIndex(n, c.i - 1, c.j)],
                      x[cellIndex(n, c.i + 1, c.j)], x[cellIndex(n, c.i, c.j - 1)],
                      x[cellIndex(n, c.i, c.j + 1)]);
  }
  if (onEdge) fillEdge(n, b, x, c);
}

// A cell reads its left and lower neighbours new and its right and upper ones as the launch
// found them, so line j + 1 may run one cell behind line j. Lines run side by side this way
// give the processor independent chains of arithmetic to overlap.
constexpr int kLaggedLines = 8;

// Lines [firstLine, endLine), cells [firstI, endI) of each, in that order.
void diffuseLagged(int n, int b, float* x, const float* x0, DiffusionConstants k,
                   const int* boundary, int firstLine, int endLine, int firstI, int endI) {
  const int width = endI - firstI;
  for (int first = firstLine; first < endLine; first += kLaggedLines) {
    const int lines = std::min(kLaggedLines, endLine - first);
    for (int step = 0; step < width + lines - 1; ++step) {
      // Line `first + l` is at cell step - l.
      const int lowest = std::max(0, step - width + 1);
      const int highest = std::min(lines - 1, step);
      for (int l = lowest; l <= highest; ++l) {
        const ThreadCell c = cellAt(n, firstI + step - l, first + l);
        diffusePass(n, b, x, x0, k, boundary, c, isEdgeCell(n, c));
      }
    }
  }
}

}  // namespace

void gpuKernelDiffuse(int N, int b, float* x, float* x0, float rate, float dt, int* boundary) {
  const DiffusionConstants k = diffusionConstants(N, rate, dt);
  // Neither the thread's indices (no barrier) nor the mask (nobody writes it) change during
  // the launch, so the cell is classified once.
  const ThreadCell c = threadCell(N);
  const bool onEdge = isEdgeCell(N, c);
  for (int pass = 0; pass < kRelaxationPasses; ++pass) {
    diffusePass(N, b, x, x0, k, boundary, c, onEdge);
  }
}

// In the reference order a diffusion thread's neighbours have either finished or not begun
// while it runs, so its 20 passes store one value: one pass gives the same bits.
void diffuseFast(const BlockRect& blocks, int N, int b, float* x, const float* x0, float rate,
                 float dt, const int* boundary) {
  const DiffusionConstants k = diffusionConstants(N, rate, dt);
  const GridSpan span = gridSpanOf(N, blocks);
  const auto edgeColumn = [&](int i, int firstLine, int endLine) {
    for (int j = firstLine; j < endLine; ++j) {
      diffusePass(N, b, x, x0, k, boundary, cellAt(N, i, j), true);
    }
  };
  // Any order that keeps each cell after its left and lower neighbours and before its right and
  // upper ones gives the same bits. An edge cell off the corners reads only its inward
  // neighbour, as found on the left and bottom edges and new on the right and top ones: so the
  // bottom line, the left edge, the interior (vector lanes where whole groups of lines fit, the
  // scalar lagged lines for the rest), the right edge and the top line, in turn.
  const int firstInterior = std::max(span.firstLine, 1);
  const int endInterior = std::min(span.endLine, N + 1);
  const int iLo = std::max(span.firstI, 1);
  const int iHi = std::min(span.endI, N + 1);
  if (span.firstLine == 0) diffuseLagged(N, b, x, x0, k, boundary, 0, 1, span.firstI, span.endI);
  if (span.firstI == 0) edgeColumn(0, firstInterior, endInterior);
  int j = firstInterior;
  while (j < endInterior) {
    const int lines = diffuseLinesInLanes(N, x, x0, boundary, k.a, k.divisor, j, endInterior - j,
                                          iLo, iHi);
    if (lines == 0) break;
    j += lines;
  }
  diffuseLagged(N, b, x, x0, k, boundary, j, endInterior, iLo, iHi);
  if (span.endI == N + 2) edgeColumn(N + 1, firstInterior, endInterior);
  if (span.endLine == N + 2) {
    diffuseLagged(N, b, x, x0, k, boundary, N + 1, N + 2, span.firstI, span.endI);
  }
}
