// One simulation step on the device: upload the host fields, run the fifteen launches of the
// density and velocity steps, download the results.
#pragma once

// Advances the fields of `fluid` by one time step. A failed device allocation, copy or free
// prints its line on standard output and exits with status 1.
void gpuCalcFluid();

// How a failed device call ends the program once its line is printed: std::exit by default. A
// caller that runs steps on a thread of its own may have the thread that owns the program exit
// instead. `exitWith` must not return; should it return, std::exit ends the program.
using StepFailureExit = void (*)(int status);
void setStepFailureExit(StepFailureExit exitWith);
