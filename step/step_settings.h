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

// The host threads each step runs on now.
unsigned stepWorkers();

// The name of the vector instruction set the kernels' fast forms run on ("AVX2", ...).
std::string stepInstructionSet();

// Runs every later step on the runtime's default: one worker per core, each launch taking no
// more of them than a grid line has blocks of 32 cells.
void useDefaultStepWorkers();

// The device choice made once at start. Device 2 does not exist on every machine; the step
// runs on the current device regardless, so the result is ignored.
void chooseStartDevice();
