// The fast forms' vector code, one file per kernel (<kernel>_lanes.cpp), compiled once per
// instruction set; the best the processor has is used (instruction_sets.h). Each entry does
// what it can in whole vectors and returns where it stopped: the rest is the kernel's own
// scalar per-cell program, in the kernel's file. On the portable sets (no vector unit of the
// processor's own) they do nothing.
#pragma once

// x += s * dt for cells [first, end) of x and s; each cell reads only its own. Returns the first
// cell it left alone.
int addSourceInLanes(float* x, const float* s, float dt, int first, int end);

// Advection of cells (first, j) to (end - 1, j), all off the edge. A cell's update reads only
// buffers that nobody writes in the launch, so the cells may run at once. Returns the first
// cell it left alone.
int advectInLanes(int n, int b, float* d, const float* d0, const float* u, const float* v,
                  float dt0, const int* boundary, int j, int first, int end);

// The diffusion of cells [iLo, iHi) of interior lines j0, j0 + 1, ... with `a` and its divisor,
// each line one cell behind the one below: the cells left of iLo and line j0 - 1 final, those
// at iHi and above the lines as the launch found them. Returns how many lines it diffused, a
// multiple of the vector's lanes at most `lines`, 0 for a divisor past 2^126.
int diffuseLinesInLanes(int n, float* x, const float* x0, const int* boundary, float a,
                        float divisor, int j0, int lines, int iLo, int iHi);

// The first and third projection steps' updates of cells (first, j) to (end - 1, j) of an
// interior line: before its barrier a thread reads only buffers that nobody writes in the
// launch, besides its own cells, so the cells of a line may run at once. The edge fill after
// the barrier is the caller's. Each returns the first cell it left alone.
int divergenceInLanes(int n, float h, const float* u, const float* v, float* p, float* div,
                      const int* boundary, int j, int first, int end);
int gradientInLanes(int n, float h, float* u, float* v, const float* p, const int* boundary,
                    int j, int first, int end);

// The 20 pressure passes of the blocks whose first cells are `firsts` (`count` of them, each
// 32 cells of an interior line, independent of one another: blocks of one diagonal of the
// block grid), one block a lane; the edge fill after the last pass is the caller's. Returns
// how many of the blocks it relaxed: all or none.
int relaxPressureBlocksInLanes(int n, float* p, const float* div, const int* boundary,
                               const int* firsts, int count);
