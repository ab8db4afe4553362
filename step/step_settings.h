// What the program may choose of the step before it runs: how many host threads share each
// step, and the device picked at start. The front end reaches the solver through here only.
#pragma once

#include <string>

#include "parallel_launch.h"

// The most host threads one step may run on.
inline constexpr unsigned kMostStepWorkers = runtime_parallel::kMaxWorkers;

// Runs every later step on `count` host threads, the calling one included. Returns false,
// changing nothing, for a count outside 1..kMostStepWorkers.
bool setStepWorkers(unsigned count);

// The host threads each step runs on: the count set, or the default's for the grid of `fluid`.
unsigned stepWorkers();

// The name of the vector instruction set the kernels' fast forms run on ("AVX2", ...).
std::string stepInstructionSet();

// Runs every later step on the default for its grid (defaultStepWorkers), chosen again at each
// step's start, so that a grid change takes its own.
void useDefaultStepWorkers();

// The default for a grid of N interior cells a side: one worker per core (each launch taking no
// more of them than a grid line has blocks of 32 cells), less the drawing's core beside the
// drawing; but one on a machine of two cores for grids below 510, where a second worker was
// measured to cost more than it gives.
unsigned defaultStepWorkers(int N);

// At a step's start: the default's workers for the grid of `fluid`, when the default is chosen.
void applyDefaultStepWorkers();

// Whether steps run beside the window's drawing (its frames overlapped): the default then
// leaves one core to the drawing.
void setStepsBesideDrawing(bool beside);

// The device choice made once at start. Device 2 does not exist on every machine; the step
// runs on the current device regardless, so the result is ignored.
void chooseStartDevice();
