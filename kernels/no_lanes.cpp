// The build without vector lanes (VELMAR_LANES off: a target Highway has no lanes for, such as
// the browser's): every entry leaves all its cells to the kernels' scalar fast forms, as the
// portable instruction sets do.
#include "instruction_sets.h"
#include "kernel_lanes.h"

int addSourceInLanes(float*, const float*, float, int first, int) { return first; }

int advectInLanes(int, int, float*, const float*, const float*, const float*, float, const int*,
                  int, int first, int) {
  return first;
}

int diffuseLinesInLanes(int, float*, const float*, const int*, float, float, int, int, int, int) {
  return 0;
}

int divergenceInLanes(int, float, const float*, const float*, float*, float*, const int*, int,
                      int first, int) {
  return first;
}

int gradientInLanes(int, float, float*, float*, const float*, const int*, int, int first, int) {
  return first;
}

int relaxPressureBlocksInLanes(int, float*, const float*, const int*, const int*, int) {
  return 0;
}

namespace {
constexpr const char* kNoLanes = "none (scalar)";
}  // namespace

std::vector<std::string> laneInstructionSets() { return {kNoLanes}; }

std::string laneInstructionSet() { return kNoLanes; }

bool useLaneInstructionSet(const std::string& name) { return name.empty() || name == kNoLanes; }
