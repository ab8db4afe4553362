// What the kernels' fast forms share: the launches they were written for, the cells a
// rectangle of blocks covers, the order they visit its blocks in, and the edge threads' fill
// after a block's barrier.
#pragma once

#include <cstdint>

#include "edge_fill.h"
#include "execution_model.h"
#include "fast_forms.h"

using runtime_fast::BlockRect;

// Whether a launch of `gridSize` x `blockSize` with neighbour lines `threadsPerLine` (0 if
// none) is one the fast forms were written for: one thread per cell of an n-grid, blocks of 32,
// lines that are whole blocks.
bool fastFormGeometry(int n, dim3 gridSize, dim3 blockSize, std::uint32_t threadsPerLine);

// Whether two fields of an n-grid share no cell.
bool disjointFields(int n, const void* a, const void* b);

// The cells a rectangle of blocks covers on an n-grid whose lines are whole blocks of 32.
struct GridSpan {
  int firstLine;
  int endLine;
  int firstI;  // cells [firstI, endI) of each line
  int endI;
};

inline GridSpan gridSpanOf(int n, const BlockRect& blocks) {
  const int side = n + 2;
  if (std::uint64_t{blocks.blocksPerLine} * threads_per_block == static_cast<std::uint64_t>(side)) {
    return {static_cast<int>(blocks.firstLine), static_cast<int>(blocks.endLine),
            static_cast<int>(blocks.firstColumn) * threads_per_block,
            static_cast<int>(blocks.endColumn) * threads_per_block};
  }
  return {0, side, 0, side};  // the whole launch as one line of blocks
}

// Visits the blocks of a span line by line, left to right, by their first cell (i0, j).
template <class Visit>
void forEachBlockIn(const GridSpan& span, Visit visit) {
  for (int j = span.firstLine; j < span.endLine; ++j) {
    for (int i0 = span.firstI; i0 < span.endI; i0 += threads_per_block) visit(i0, j);
  }
}

// The edge threads' copy fill of `x` and then `y` (if any) after the barrier of the block whose
// first cell is (i0, j), in thread order: every thread of an edge line, else the line's first
// and last cells.
inline void fillBlockEdges(int n, float* x, float* y, int i0, int j) {
  const auto fill = [&](int i) {
    const ThreadCell c = cellAt(n, i, j);
    fillEdgeCopy(n, x, c);
    if (y != nullptr) fillEdgeCopy(n, y, c);
  };
  if (j == 0 || j == n + 1) {
    for (int k = 0; k < threads_per_block; ++k) fill(i0 + k);
    return;
  }
  if (i0 == 0) fill(0);
  if (i0 + threads_per_block == n + 2) fill(n + 1);
}
