// The second projection step, 20 in-place relaxation passes of the pressure: its per-cell
// program, its thread form and its fast form.
#include <algorithm>

#include "cell_formulas.h"
#include "fast_form_support.h"
#include "kernel_lanes.h"
#include "kernels.h"
#include "obstacle_reflection.h"

namespace {

// One relaxation pass of a pressure cell, reflected along j: `side` is the grid's line length.
inline void relaxPressureAt(float* p, const float* div, const int* boundary, int t, int side,
                            bool cleared) {
  if (cleared) {
    p[t] = 0.0f;
    return;
  }
  const float pval = relaxedPressure(div[t], p[t - 1], p[t + 1], p[t - side], p[t + side]);
  p[t] = pointsAtObstacle(pval, t - side, t + side, boundary) ? -pval : pval;
}

// The blocks of a launch or tile by diagonals of the block grid (bx + by constant), each
// diagonal by lines: a block reads the one to its left and the one below as finished, so the
// blocks of a diagonal are independent. The launch comes cut by diagonals (rowsOfDiagonals):
// the blocks of columns [firstColumn, endColumn) on diagonals [firstLine, endLine).
template <class Visit>
void forEachBlockDiagonal(int n, const BlockRect& blocks, Visit visit) {
  const int side = n + 2;
  const int lines = side;
  const int columns = side / threads_per_block;
  int firstColumn = static_cast<int>(blocks.firstColumn);
  int endColumn = static_cast<int>(blocks.endColumn);
  int firstDiagonal = static_cast<int>(blocks.firstLine);
  int endDiagonal = static_cast<int>(blocks.endLine);
  if (static_cast<int>(blocks.blocksPerLine) != columns) {  // the whole launch as one line
    firstColumn = firstDiagonal = 0;
    endColumn = columns;
    endDiagonal = columns + lines - 1;
  }
  for (int d = firstDiagonal; d < endDiagonal; ++d) {
    const int lowest = std::max(0, d - endColumn + 1);
    const int highest = std::min(lines - 1, d - firstColumn);
    for (int line = lowest; line <= highest; ++line) {
      visit((d - line) * threads_per_block, line, d);
    }
  }
}

// The 20 passes of the block whose first cell is `first`, on an interior line. Cell k of pass p
// waits only for cells k - 1 of pass p and k + 1 of pass p - 1: the cells with equal 2p + k run
// together, so that the processor overlaps their chains.
void relaxBlockOfInteriorLine(int n, float* p, const float* div, const int* boundary, int first) {
  const int side = n + 2;
  const int i0 = first % side;
  bool cleared[threads_per_block];
  for (int k = 0; k < threads_per_block; ++k) {
    cleared[k] = i0 + k == 0 || i0 + k == n + 1 || boundary[first + k] != 0;
  }
  for (int w = 0; w < 2 * (kRelaxationPasses - 1) + threads_per_block; ++w) {
    const int lowest = w >= threads_per_block ? (w - threads_per_block + 2) / 2 : 0;
    const int highest = std::min(kRelaxationPasses - 1, w / 2);
    for (int pass = highest; pass >= lowest; --pass) {
      const int k = w - 2 * pass;
      relaxPressureAt(p, div, boundary, first + k, side, cleared[k]);
    }
  }
}

}  // namespace

cudaDeviceThread gpuKernelProjectStep2(int N, float* p, float* div, int* boundary) {
  const ThreadCell c = threadCell(N);
  // The mask is read-only in every launch: the cell's class holds for all passes.
  const bool onEdge = isEdgeCell(N, c);
  const bool cleared = isEdgeOrObstacleCell(onEdge, c, boundary);
  for (int pass = 0; pass < kRelaxationPasses; ++pass) {
    relaxPressureAt(p, div, boundary, c.t, N + 2, cleared);
    co_await blockBarrier();
    if (onEdge) fillEdgeCopy(N, p, c);
  }
}

// A pressure block's thread k reads, in every pass, what thread k - 1 wrote in this pass and
// thread k + 1 in the last. An edge thread's fill between two passes is overwritten by its
// clear before any other thread runs, so of the fills only the one after the last pass stays.
// The blocks of a diagonal run together, in vector lanes where the processor has them.
void projectStep2Fast(const BlockRect& blocks, int N, float* p, const float* div,
                      const int* boundary) {
  constexpr int kMostBlocksAtOnce = 64;
  int firsts[kMostBlocksAtOnce] = {};
  int lines[kMostBlocksAtOnce] = {};
  int count = 0;
  const auto relaxGathered = [&] {
    int done = relaxPressureBlocksInLanes(N, p, div, boundary, firsts, count);
    for (; done < count; ++done) relaxBlockOfInteriorLine(N, p, div, boundary, firsts[done]);
    for (int k = 0; k < count; ++k) {
      fillBlockEdges(N, p, nullptr, firsts[k] - lines[k] * (N + 2), lines[k]);
    }
    count = 0;
  };
  int diagonal = 0;
  forEachBlockDiagonal(N, blocks, [&](int i0, int j, int d) {
    if (d != diagonal || count == kMostBlocksAtOnce) relaxGathered();
    diagonal = d;
    if (j == 0 || j == N + 1) {
      // Every cell of an edge line is cleared in every pass.
      for (int k = 0; k < threads_per_block; ++k) p[cellIndex(N, i0 + k, j)] = 0.0f;
      fillBlockEdges(N, p, nullptr, i0, j);
      return;
    }
    firsts[count] = cellIndex(N, i0, j);
    lines[count++] = j;
  });
  relaxGathered();
}
