// Adding a source, x += s * dt in every cell: its thread form and its fast form. A thread
// touches its own cell only, so any order of the cells gives the reference order's bits.
#include "cell_formulas.h"
#include "fast_form_support.h"
#include "kernel_lanes.h"
#include "kernels.h"

namespace {

inline void addSourceAt(float* x, const float* s, float dt, int k) {
  x[k] = sourceAdded(x[k], s[k], dt);
}

}  // namespace

void gpuKernelAdd_Source(int N, float* x, float* s, float dt) {
  const int cells = (N + 2) * (N + 2);
  addSourceAt(x, s, dt, threadCell(N).t % cells);
}

void addSourceFast(const BlockRect& blocks, int N, float* x, const float* s, float dt) {
  const GridSpan span = gridSpanOf(N, blocks);
  for (int j = span.firstLine; j < span.endLine; ++j) {
    const int end = cellIndex(N, span.endI, j);
    for (int k = addSourceInLanes(x, s, dt, cellIndex(N, span.firstI, j), end); k < end; ++k) {
      addSourceAt(x, s, dt, k);
    }
  }
}
