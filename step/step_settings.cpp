#include "step_settings.h"

#include "cuda_runtime.h"

bool setStepWorkers(unsigned count) { return runtime_parallel::setWorkers(count); }

void useDefaultStepWorkers() { runtime_parallel::setWorkers(runtime_parallel::defaultWorkers()); }

void chooseStartDevice() { (void)cudaSetDevice(2); }
