#include "step_settings.h"

#include "cuda_runtime.h"
#include "instruction_sets.h"

bool setStepWorkers(unsigned count) { return runtime_parallel::setWorkers(count); }

unsigned stepWorkers() { return runtime_parallel::workers(); }

std::string stepInstructionSet() { return laneInstructionSet(); }

void useDefaultStepWorkers() { runtime_parallel::setWorkers(runtime_parallel::defaultWorkers()); }

void chooseStartDevice() { (void)cudaSetDevice(2); }
