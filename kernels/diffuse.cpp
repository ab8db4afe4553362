// Diffusion by 20 in-place relaxation passes of the implicit equation: its per-cell program,
// its thread form and its fast form.
#include <algorithm>

#include "cell_formulas.h"
#include "fast_form_support.h"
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
  const int width = span.endI - span.firstI;
  for (int first = span.firstLine; first < span.endLine; first += kLaggedLines) {
    const int lines = std::min(kLaggedLines, span.endLine - first);
    for (int step = 0; step < width + lines - 1; ++step) {
      // Line `first + l` is at cell step - l of the span.
      const int lowest = std::max(0, step - width + 1);
      const int highest = std::min(lines - 1, step);
      for (int l = lowest; l <= highest; ++l) {
        const ThreadCell c = cellAt(N, span.firstI + step - l, first + l);
        diffusePass(N, b, x, x0, k, boundary, c, isEdgeCell(N, c));
      }
    }
  }
}
