// Which instruction set the fast forms' vector code runs (kernel_lanes.h): the best that this
// build has code for and the processor runs, unless tests or benchmarks choose another.
#pragma once

#include <string>
#include <vector>

// The instruction sets this build has code for and the processor runs, best first.
std::vector<std::string> laneInstructionSets();

// The one in use.
std::string laneInstructionSet();

// Uses `name` from now on, for every kernel; an empty name goes back to the best. False,
// changing nothing, for a name not among laneInstructionSets().
bool useLaneInstructionSet(const std::string& name);
