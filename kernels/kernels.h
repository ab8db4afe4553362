// The six per-cell solver kernels, each in two forms written in one file of its own.
//
// The thread form (gpuKernel...) runs once per thread of a launch of one thread per cell
// ((N+2)^2 / 32 blocks of 32) and updates the thread's own cell; it is launched through the
// runtime, never called directly. The fast form (...Fast) runs a rectangle of blocks at once
// and leaves their cells exactly as running the threads in the reference order would (blocks
// in turn; inside a block, threads 0..31 each to their next barrier or their end, in turn),
// NaN payloads included, given that the blocks before them are done. The runtime runs it in
// place of the threads for the launches it accepts (fast_form_support.h): a whole launch as
// one rectangle, a launch shared among workers a tile at a time. A fast form writes only
// through its non-const pointers, and relies on those buffers sharing no cell with any other.
//
// Arithmetic: every expression is evaluated in double precision and rounded to float only
// where it is stored.
#pragma once

#include "cuda_runtime.h"
#include "fast_forms.h"

// x += s * dt in every cell.
void gpuKernelAdd_Source(int N, float* x, float* s, float dt);
void addSourceFast(const runtime_fast::BlockRect& blocks, int N, float* x, const float* s,
                   float dt);

// 20 in-place relaxation passes of implicit diffusion; b == 0 selects the copy edge fill.
void gpuKernelDiffuse(int N, int b, float* x, float* x0, float rate, float dt, int* boundary);
void diffuseFast(const runtime_fast::BlockRect& blocks, int N, int b, float* x, const float* x0,
                 float rate, float dt, const int* boundary);

// Semi-Lagrangian advection of d0 into d along (u, v); b selects edge fill and reflection.
void gpuKernelAdvect(int N, int b, float* d, float* d0, float* u, float* v, float dt,
                     int* boundary);
void advectFast(const runtime_fast::BlockRect& blocks, int N, int b, float* d, const float* d0,
                const float* u, const float* v, float dt, const int* boundary);

// Projection: divergence and cleared pressure; pressure relaxation; gradient subtraction.
// These wait at block barriers, so their thread forms are coroutines that the runtime runs
// phase by phase.
cudaDeviceThread gpuKernelProjectStep1(int N, float* u, float* v, float* p, float* div,
                                       int* boundary);
void projectStep1Fast(const runtime_fast::BlockRect& blocks, int N, const float* u,
                      const float* v, float* p, float* div, const int* boundary);

cudaDeviceThread gpuKernelProjectStep2(int N, float* p, float* div, int* boundary);
void projectStep2Fast(const runtime_fast::BlockRect& blocks, int N, float* p, const float* div,
                      const int* boundary);

cudaDeviceThread gpuKernelProjectStep3(int N, float* u, float* v, float* p, int* boundary);
void projectStep3Fast(const runtime_fast::BlockRect& blocks, int N, float* u, float* v,
                      const float* p, const int* boundary);
