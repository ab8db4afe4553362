// Fast forms: host code registered beside a kernel's entry thunk that gives exactly the results
// of running the kernel's threads in the reference order, NaN payloads included. A launch runs
// by its kernel's fast form when the form accepts it; otherwise thread by thread, the measure
// of every fast form. The runtime hands a form the argument record and the blocks to run.
#pragma once

#include <cstdint>

#include "cuda_runtime.h"

namespace runtime_fast {

// The blocks numbered line x blocksPerLine + column for every line in [firstLine, endLine) and
// column in [firstColumn, endColumn), to be run line by line, left to right. A whole launch is
// one rectangle; a launch with neighbour lines may also come as tiles, each run once the blocks
// before it in its line and at its place in the lines before have finished.
// For a form with rowsOfDiagonals, "lines" are the diagonals of the block grid instead (line +
// column constant, numbered by that sum): the tile holds the blocks of its columns on those
// diagonals. A block still finds the one to its left and the one below finished, as they lie
// on the diagonal before, in its own column or the tiles before.
struct BlockRect {
  std::uint64_t firstLine = 0;
  std::uint64_t endLine = 0;
  std::uint32_t firstColumn = 0;
  std::uint32_t endColumn = 0;
  std::uint32_t blocksPerLine = 0;
};

struct FastForm {
  // Whether the form was written for this launch: `threadsPerLine` is the declared neighbour
  // line (runtime_parallel::declareNeighbourLines), 0 if none.
  bool (*accepts)(const void* record, dim3 gridSize, dim3 blockSize,
                  std::uint32_t threadsPerLine) = nullptr;
  void (*run)(const void* record, const BlockRect& blocks) = nullptr;
  // Blocks of a line that a tile should hold side by side, for a form that runs the blocks of a
  // diagonal at once or streams long runs of cells; a line is still cut in two for two workers.
  std::uint32_t leastBlocksAcross = 1;
  // Whether tiles cut the block grid's diagonals rather than its lines (see BlockRect): for a
  // form that runs a diagonal's blocks at once, every tile's diagonals are then as long as the
  // tile is wide, where a rectangle's begin and end short.
  bool rowsOfDiagonals = false;
};

// Registers `form` for the kernel registered under `hostFunction`; it goes with that
// registration. cudaErrorInvalidDeviceFunction if there is none, cudaErrorInvalidValue for a
// form without both functions.
cudaError_t registerFastForm(const void* hostFunction, FastForm form);

}  // namespace runtime_fast
